// Builds without an HTTP library: the check ends as failed, and the effect controls offer
// "Check for update", whose click opens the download page.
#include "shell/TavrinUpdateCheck.h"

void UpdateTransferInit() {}

void UpdateTransferCleanup() {}

bool FetchUpdateReply(const std::string&, const std::string&, std::string& reply, const std::atomic<bool>&) {
    reply.clear();
    return false;
}

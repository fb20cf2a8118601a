#include "shell/TavrinUpdateCheck.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include "UpdateReply.h"
#include "foundation/OX_Environment.h"

namespace {

// The version-check service and the product's number in its path.
constexpr char kVersionCheckService[] = "https://www.daubrix.com";
constexpr char kVersionCheckPath[] = "/aeapi/product/versioncheck/product_id/";
constexpr char kProductNumber[] = "1";
constexpr char kVersionKey[] = "version";

}  // namespace

// Process-wide, as the host loads the effect once: the version read, the check's state and its thread.
tavrin::VersionInfo pluginVersionInfo;
std::atomic<int32_t> pluginUpdaterResult{tavrin::kUpdaterIdle};
std::unique_ptr<std::thread> pluginUpdaterThread;

namespace {

std::atomic<bool> updateCheckCancelled{false};
bool updateTransferReady = false;

void JoinUpdateThread() {
    if (pluginUpdaterThread && pluginUpdaterThread->joinable()) pluginUpdaterThread->join();
    pluginUpdaterThread.reset();
}

}  // namespace

std::string UpdateCheckAddress() {
    std::string service = kVersionCheckService;
    // Set to the empty text, the check is off (the headless host sets it so, to stay off the network).
    if (const std::optional<std::string> setting = OX_GetEnvironment(kUpdateCheckAddressVariable)) {
        if (setting->empty()) return {};
        service = *setting;
    }
    return service + kVersionCheckPath + kProductNumber + "/";
}

int getAppVersionFromServer(std::string url, std::string key, tavrin::VersionInfo* info,
                            std::atomic<int32_t>* result) {
    *result = tavrin::kUpdaterRunning;
    bool read = false;
    // Nothing may leave the thread's body: an exception there would end the host's process. Whatever
    // fails (no memory, a system call), the check has failed.
    try {
        std::string reply;
        tavrin::VersionInfo version;
        read = FetchUpdateReply(url, getProxy(), reply, updateCheckCancelled) &&
               tavrin::ReadVersionReply(reply, key, version);
        if (read) *info = version;
    } catch (...) {
        read = false;
    }
    *result = read ? tavrin::kUpdaterFound : tavrin::kUpdaterFailed;
    return 0;
}

void StartUpdateCheck(const std::string& url) {
    if (url.empty() || pluginUpdaterThread) return;
    UpdateTransferInit();
    updateTransferReady = true;
    updateCheckCancelled = false;
    pluginUpdaterResult = tavrin::kUpdaterRunning;
    // A thread that cannot start (the system has none left, or no memory for it) fails the check, not
    // the effect's load.
    try {
        pluginUpdaterThread = std::make_unique<std::thread>(
            getAppVersionFromServer, url, std::string(kVersionKey), &pluginVersionInfo, &pluginUpdaterResult);
    } catch (...) {
        pluginUpdaterResult = tavrin::kUpdaterFailed;
    }
}

void StopUpdateCheck() {
    updateCheckCancelled = true;
    JoinUpdateThread();
    if (updateTransferReady) UpdateTransferCleanup();
    updateTransferReady = false;
}

tavrin::UpdateNoticeStep TakeUpdateNotice(std::string& label) {
    const int32_t seen = pluginUpdaterResult;
    // The version is read only from a thread that has ended.
    if (seen == tavrin::kUpdaterFound || seen == tavrin::kUpdaterFailed) JoinUpdateThread();
    int32_t result = seen;
    const tavrin::UpdateNoticeStep step = tavrin::AdvanceUpdateNotice(result, pluginVersionInfo, label);
    // One exchange, and only from the state read: the request thread may have ended since, and its
    // result must not be overwritten by the "running" read before it.
    int32_t expected = seen;
    pluginUpdaterResult.compare_exchange_strong(expected, result);
    return step;
}

// The update check's transfer through libcurl.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "UpdateReply.h"
#include "shell/TavrinUpdateCheck.h"

namespace {

// Bounds of one check: it must end on its own even when the service stalls or misbehaves.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kMaxRedirects = 3;
constexpr char kAllowedProtocols[] = "http,https";
// A redirect never leaves https: a reply sent on over plain http could be written by anyone on the way.
constexpr char kRedirectProtocols[] = "https";

struct Transfer {
    std::string* reply;
    const std::atomic<bool>* cancel;
};

// The write callback: appends what came; a reply past the limit (or none to append to) ends the transfer.
size_t writer(char* data, size_t size, size_t count, void* target) {
    auto* reply = static_cast<std::string*>(target);
    if (reply == nullptr) return 0;
    const size_t bytes = size * count;
    if (bytes > tavrin::kUpdateReplyLimit - std::min(reply->size(), tavrin::kUpdateReplyLimit)) return 0;
    reply->append(data, bytes);
    return bytes;
}

// Called at least once a second while the transfer runs: a nonzero answer aborts it.
int Progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

class EasyHandle {
  public:
    EasyHandle() : m_handle(curl_easy_init()) {}
    ~EasyHandle() {
        if (m_handle != nullptr) curl_easy_cleanup(m_handle);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* Get() const { return m_handle; }

  private:
    CURL* m_handle;
};

void SetOptions(CURL* curl, const std::string& url, const std::string& proxy, std::string& reply,
                const std::atomic<bool>& cancel) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kUpdateTransferTotalSeconds);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Signals belong to the host; the resolver's time-out must not raise one in its process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    // A cancelled transfer does not wait for its name lookup: a resolver that never answers would hold
    // global setdown (and the host's unload) for as long. The lookup ends on its own thread, later.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
}

// A name lookup left running after a cancel runs in libcurl: libcurl stays loaded until the process
// ends, so that unloading the effect never takes the code from under that thread.
void KeepCurlLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&curl_easy_init), &info) == 0 || info.dli_fname == nullptr) return;
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

void UpdateTransferInit() {
    KeepCurlLoaded();
    curl_global_init(CURL_GLOBAL_ALL);
}

void UpdateTransferCleanup() {
    curl_global_cleanup();
}

bool FetchUpdateReply(const std::string& url, const std::string& proxy, std::string& reply,
                      const std::atomic<bool>& cancel) {
    reply.clear();
    EasyHandle curl;
    if (curl.Get() == nullptr) return false;
    SetOptions(curl.Get(), url, proxy, reply, cancel);
    return curl_easy_perform(curl.Get()) == CURLE_OK;
}

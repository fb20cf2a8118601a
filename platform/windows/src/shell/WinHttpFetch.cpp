// The update check's transfer on Windows through WinHTTP: bounded in time, redirects and size, and
// cancellable between reads, like the libcurl body. It runs on a thread of its own, so that a cancel
// returns at once even while a receive is blocked.
// clang-format off
// Before windows.h, whose macros would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "UpdateReply.h"
#include "platform/OX_WideText.h"

namespace {

// Bounds of one check: it must end on its own even when the service stalls or misbehaves.
constexpr int kConnectTimeoutMs = 10000;
// A version reply is a few hundred bytes: a service silent this long has stalled.
constexpr int kReceiveTimeoutMs = 10000;
// The whole transfer is bounded too: a service that keeps sending a byte now and then is never silent
// long enough for the receive time-out.
constexpr auto kTotalTimeout = std::chrono::seconds(kUpdateTransferTotalSeconds);
constexpr DWORD kMaxRedirects = 3;
constexpr DWORD kFirstRedirectStatus = 300;
constexpr DWORD kFirstFailingStatus = 400;
constexpr wchar_t kAgent[] = L"Daubrix";
// How often a running transfer looks at the cancel flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandle() {
        if (m_handle != nullptr) WinHttpCloseHandle(m_handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const { return m_handle; }

  private:
    HINTERNET m_handle;
};

// Closes the request when `cancel` turns true while the transfer runs: a blocked send or read then
// fails at once instead of waiting for the network's time-out (closing from another thread is how a
// synchronous WinHTTP call is cancelled). The request handle is closed exactly once, here.
class CancelWatch {
  public:
    CancelWatch(HINTERNET request, const std::atomic<bool>& cancel)
        : m_request(request), m_thread([this, &cancel] { Watch(cancel); }) {}
    ~CancelWatch() {
        m_done = true;
        m_thread.join();
        std::lock_guard<std::mutex> lock(m_closing);
        if (m_request != nullptr) WinHttpCloseHandle(m_request);
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

  private:
    void Watch(const std::atomic<bool>& cancel) {
        while (!m_done) {
            if (cancel.load()) {
                std::lock_guard<std::mutex> lock(m_closing);
                WinHttpCloseHandle(m_request);
                m_request = nullptr;
                return;
            }
            std::this_thread::sleep_for(kCancelPoll);
        }
    }
    HINTERNET m_request;
    std::mutex m_closing;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The parts of an http or https address; false for any other scheme or an address that does not parse.
struct Address {
    std::wstring host;
    std::wstring path;
    INTERNET_PORT port = 0;
    bool secure = false;
};

bool Crack(const std::string& url, Address& address) {
    const std::wstring wide = Utf8ToWide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
    if (wide.empty() || !WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    address.port = parts.nPort;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return true;
}

HINTERNET OpenSession(const std::string& proxy) {
    const std::wstring named = Utf8ToWide(proxy);
    HINTERNET session = named.empty() ? WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                                      : WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, named.c_str(),
                                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session != nullptr) {
        WinHttpSetTimeouts(session, kConnectTimeoutMs, kConnectTimeoutMs, kReceiveTimeoutMs,
                           kReceiveTimeoutMs);
    }
    return session;
}

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return status;
}

// The Location header of a redirect; empty when there is none.
std::string LocationOf(HINTERNET request) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
    if (bytes == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::wstring location(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(),
                             &bytes, WINHTTP_NO_HEADER_INDEX))
        return {};
    location.resize(bytes / sizeof(wchar_t));
    return WideToNarrow(location);
}

// A redirect's Location may leave out the scheme, or the scheme and the host: it is read against the
// address that answered, as libcurl reads it. Empty when the two cannot be combined.
std::string ResolveLocation(const std::string& base, const std::string& location) {
    const std::wstring wideBase = Utf8ToWide(base);
    const std::wstring wideLocation = Utf8ToWide(location);
    if (wideBase.empty() || wideLocation.empty()) return {};
    wchar_t probe[1] = {};
    DWORD units = 1;
    const HRESULT sized = UrlCombineW(wideBase.c_str(), wideLocation.c_str(), probe, &units, 0);
    if (sized != E_POINTER && sized != S_OK) return {};
    std::wstring combined(size_t(units) + 1, L'\0');
    units = DWORD(combined.size());
    if (UrlCombineW(wideBase.c_str(), wideLocation.c_str(), combined.data(), &units, 0) != S_OK) return {};
    combined.resize(units);
    return WideToNarrow(combined);
}

// Reads the body; false on a read error, a body past the reply limit or a cancel.
bool ReadBody(HINTERNET request, std::string& reply, const std::atomic<bool>& cancel) {
    char chunk[4096];
    for (;;) {
        if (cancel.load()) return false;
        DWORD got = 0;
        if (!WinHttpReadData(request, chunk, sizeof(chunk), &got)) return false;
        if (got == 0) return true;
        if (got > tavrin::kUpdateReplyLimit - std::min(reply.size(), tavrin::kUpdateReplyLimit)) return false;
        reply.append(chunk, got);
    }
}

}  // namespace

void UpdateTransferInit() {}

void UpdateTransferCleanup() {}

namespace {

// One request. A redirect answers true with `location` set and no reply; any other success reads the
// reply. Redirects are followed here, not by WinHTTP, so that their number and schemes stay bounded.
bool FetchOnce(HINTERNET session, const Address& address, std::string& reply, std::string& location,
               const std::atomic<bool>& cancel) {
    const InternetHandle connection(WinHttpConnect(session, address.host.c_str(), address.port, 0));
    if (connection.Get() == nullptr) return false;
    HINTERNET request =
        WinHttpOpenRequest(connection.Get(), L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return false;
    const CancelWatch watch(request, cancel);
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof(noRedirects));
    if (cancel.load() ||
        !WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
        return false;
    const DWORD status = StatusOf(request);
    if (status >= kFirstRedirectStatus && status < kFirstFailingStatus) {
        location = LocationOf(request);
        return !location.empty();
    }
    return status != 0 && status < kFirstFailingStatus && ReadBody(request, reply, cancel);
}

bool FetchFollowingRedirects(const std::string& url, const std::string& proxy, std::string& reply,
                             const std::atomic<bool>& cancel) {
    reply.clear();
    const InternetHandle session(OpenSession(proxy));
    if (session.Get() == nullptr) return false;
    std::string next = url;
    for (DWORD hop = 0; hop <= kMaxRedirects; ++hop) {
        Address address;
        std::string location;
        if (!Crack(next, address)) break;
        // A redirect leads to https only: anyone on the way could have written it.
        if (hop > 0 && !address.secure) break;
        if (!FetchOnce(session.Get(), address, reply, location, cancel)) break;
        if (location.empty()) return true;
        next = ResolveLocation(next, location);
    }
    reply.clear();
    return false;
}

// One transfer on a thread of its own, shared by the caller and the thread until both let go.
struct FetchJob {
    std::string url, proxy, reply;
    std::atomic<bool> cancel{false};
    bool fetched = false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~FetchJob() {
        if (done != nullptr) CloseHandle(done);
    }
};

void RunFetchJob(std::shared_ptr<FetchJob> job) {
    job->fetched = FetchFollowingRedirects(job->url, job->proxy, job->reply, job->cancel);
    SetEvent(job->done);
}

// What the transfer's thread starts with: its job, and a reference to this module.
struct FetchStart {
    HMODULE self;
    std::shared_ptr<FetchJob> job;
};

// The transfer's thread holds a reference to this module and gives it back as it ends: a transfer that
// a cancel could not interrupt (wine's WinHTTP finishes a blocked receive first) outlives the check
// without the host unloading the code it runs.
DWORD WINAPI FetchThread(void* argument) {
    HMODULE self = nullptr;
    {
        const std::unique_ptr<FetchStart> start(static_cast<FetchStart*>(argument));
        self = start->self;
        RunFetchJob(std::move(start->job));
    }
    FreeLibraryAndExitThread(self, 0);
}

// The reference is taken before the thread starts: taken by the thread itself, an unload right after the
// start could free the code the thread is about to run.
bool StartFetchThread(const std::shared_ptr<FetchJob>& job) {
    auto start = std::make_unique<FetchStart>(FetchStart{nullptr, job});
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&FetchThread),
                            &start->self))
        return false;
    HANDLE thread = CreateThread(nullptr, 0, FetchThread, start.get(), 0, nullptr);
    if (thread == nullptr) {
        FreeLibrary(start->self);
        return false;
    }
    start.release();
    CloseHandle(thread);
    return true;
}

}  // namespace

// A cancel, or the end of the total time, returns at once: the transfer is told to stop and left to end
// on its own thread.
bool FetchUpdateReply(const std::string& url, const std::string& proxy, std::string& reply,
                      const std::atomic<bool>& cancel) {
    reply.clear();
    const auto job = std::make_shared<FetchJob>();
    job->url = url;
    job->proxy = proxy;
    const auto deadline = std::chrono::steady_clock::now() + kTotalTimeout;
    if (job->done == nullptr || !StartFetchThread(job)) return false;
    while (WaitForSingleObject(job->done, DWORD(kCancelPoll.count())) == WAIT_TIMEOUT) {
        if (!cancel.load() && std::chrono::steady_clock::now() < deadline) continue;
        job->cancel = true;
        return false;
    }
    reply = job->reply;
    return job->fetched;
}

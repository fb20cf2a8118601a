// The update check of the real Daubrix.so against a version-check service that the test itself runs on
// 127.0.0.1: fast, redirecting, failing, huge and stalling replies. A newer version is announced in the
// effect controls; a failed check offers "Check for update"; global setdown never waits on the network.
#include <gtest/gtest.h>

// Before the socket headers, whose NO_DATA macro would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "aehost/EffectLifecycle.h"
#include "shell/TavrinGlobalData.h"

#ifdef _WIN32
#include <optional>

#include "aehost/HostPlatform.h"
#include "win/HeldThreadStarts.h"
#else
#include "SessionForTest.h"
#include "ThreadStarts.h"
#include "UnansweredResolver.h"
#include "macos/Proxies.h"
#endif

namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// Winsock under the POSIX names the service uses.
using Socket = SOCKET;
using socklen_t = int;
constexpr int MSG_NOSIGNAL = 0;
int close(Socket socket) {
    return closesocket(socket);
}
int poll(pollfd* fds, unsigned count, int timeout) {
    return WSAPoll(fds, count, timeout);
}
// The process block too: the C runtime drops a variable set to the empty text, which the check reads as set.
void SetEnvironment(const char* name, const char* value) {
    _putenv_s(name, value);
    SetEnvironmentVariableA(name, value);
}
void UnsetEnvironment(const char* name) {
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
}
// Sockets need Winsock started for the process; it stays started until the test program ends.
const bool kWinsockStarted = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using Socket = int;
void SetEnvironment(const char* name, const char* value) {
    setenv(name, value, 1);
}
void UnsetEnvironment(const char* name) {
    unsetenv(name);
}
#endif

constexpr char kServicePath[] = "/aeapi/product/versioncheck/product_id/1/";
// Bounds a failure only: a check that never ends fails the test instead of hanging it.
constexpr int kMaxPolls = 3000;
constexpr auto kPollPause = 10ms;
constexpr int kMaxConnections = 16;
// Only a hang reaches these: an unload blocked on a lookup, a check that never ends.
constexpr auto kHangLimit = std::chrono::seconds(60);
constexpr int kMaxLongPolls = 12000;
// An unload that waited for the lookup would return when the check's own 10 s connect time-out gave the
// lookup up: the bound lies well below that, and far above the fraction of a second a prompt unload takes.
constexpr auto kUnloadLimit = std::chrono::seconds(5);
// Trickled headers take about 30 s: far longer than a prompt unload, far shorter than the test's limit.
constexpr std::size_t kTrickleBytes = 200;
constexpr auto kTricklePause = 100ms;

std::string VersionBody(const std::string& version) {
    return R"({"product":"Daubrix","downloads":{"mac":"x.zip","version":")" + version + R"("}})";
}

std::string HttpReply(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// A version-check service on 127.0.0.1 serving at most kMaxConnections requests. The route is the first
// path segment: /fast/… answers the version, /redirect/… sends to /fast/…, /relative/… and /hostless/…
// send there by an address without scheme and host or without scheme (each read against the request's
// own), /chainN/… (N from 1 to 9) sends to /chain(N-1)/… and /chain1/… to /fast/…,
// /error/… answers 500, /close/… hangs up, /huge/… sends more than any version reply needs, /stall/…
// sends its headers and then nothing until the server ends, /trickle/… sends its headers a byte at a
// time, never silent long enough for the client's receive time-out, then its version.
class VersionService {
  public:
    explicit VersionService(std::string version) : m_version(std::move(version)) {
        m_listen = Socket(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 4) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no local service");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~VersionService() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Address(const std::string& route) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + route;
    }
    int Requests() const { return m_requests; }
    bool Trickling() const { return m_trickling; }
    /// Whether a request came as to a proxy.
    bool Proxied() const { return m_proxied; }
    bool TrickleSent() const { return m_trickleSent; }

  private:
    // Waits for the socket to be readable; false once the server ends.
    bool Readable(Socket fd) const {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void Serve() {
        for (int served = 0; served < kMaxConnections && Readable(m_listen); ++served) {
            const Socket client = accept(m_listen, nullptr, nullptr);
            if (client == Socket(-1)) continue;
            Answer(client);
            close(client);
        }
    }
    std::string ReadRequest(Socket client) const {
        std::string request;
        char bytes[1024];
        while (request.find("\r\n\r\n") == std::string::npos && Readable(client)) {
            const auto got = recv(client, bytes, sizeof bytes, 0);
            if (got <= 0) break;
            request.append(bytes, std::size_t(got));
        }
        return request;
    }
    void Send(Socket client, const std::string& bytes) const {
        send(client, bytes.data(), int(bytes.size()), MSG_NOSIGNAL);
    }
    void Answer(Socket client) {
        std::string request = ReadRequest(client);
        ++m_requests;
        // A request through a proxy names the whole address ("GET http://host/route/…").
        constexpr std::string_view kProxyForm = "GET http://";
        if (request.starts_with(kProxyForm)) {
            m_proxied = true;
            request.erase(4, request.find('/', kProxyForm.size()) - 4);
        }
        const std::size_t start = request.find(' ') + 2;
        const std::string route = request.substr(start, request.find('/', start) - start);
        if (route == "fast") {
            Send(client, HttpReply("200 OK", "", VersionBody(m_version)));
        } else if (route == "redirect") {
            Send(client, HttpReply("302 Found", "Location: " + Address("fast") + kServicePath + "\r\n", ""));
        } else if (route == "relative") {
            Send(client, HttpReply("302 Found", "Location: /fast" + std::string(kServicePath) + "\r\n", ""));
        } else if (route == "hostless") {
            const std::string hostless = Address("fast").substr(std::string("http:").size());
            Send(client, HttpReply("302 Found", "Location: " + hostless + kServicePath + "\r\n", ""));
        } else if (route.starts_with("chain") && route.size() == 6) {
            const char hops = route[5];
            const std::string next = hops > '1' ? "chain" + std::string(1, char(hops - 1)) : "fast";
            Send(client, HttpReply("302 Found", "Location: " + Address(next) + kServicePath + "\r\n", ""));
        } else if (route == "error") {
            Send(client, HttpReply("500 Internal Server Error", "", VersionBody(m_version)));
        } else if (route == "huge") {
            Send(client, HttpReply("200 OK", "", std::string(300 * 1024, ' ') + VersionBody(m_version)));
        } else if (route == "stall") {
            Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"downloads\":");
            Readable(client);  // until the client gives up or the server ends
        } else if (route == "trickle") {
            Trickle(client);
        } else if (route == "endless") {
            Endless(client);
        }
    }
    // Headers, then a byte of body now and then, for as long as the client listens: never silent long
    // enough for a receive time-out, never done.
    void Endless(Socket client) {
        Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"downloads\":");
        while (!m_stop && send(client, " ", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(kTricklePause);
    }
    // The headers a byte at a time, then the body at once. The last header byte is counted as sent before
    // it goes: a client that waited for the headers cannot have them before the count shows it.
    void Trickle(Socket client) {
        const std::string reply = HttpReply(
            "200 OK", "X-Padding: " + std::string(kTrickleBytes, '.') + "\r\n", VersionBody(m_version));
        const std::size_t headers = reply.find("\r\n\r\n") + 4;
        m_trickling = true;
        for (std::size_t i = 0; i < headers; ++i) {
            if (m_stop) return;
            if (i + 1 == headers) m_trickleSent = true;
            Send(client, reply.substr(i, 1));
            std::this_thread::sleep_for(kTricklePause);
        }
        Send(client, reply.substr(headers));
    }

    std::string m_version;
    Socket m_listen = Socket(-1);
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_trickling{false};
    std::atomic<bool> m_trickleSent{false};
    std::atomic<bool> m_proxied{false};
    std::thread m_thread;
};

class UpdateCheckTest : public aehost::AeHostTest {
  protected:
    void TearDown() override {
        UnsetEnvironment("DAUBRIX_UPDATE_CHECK_URL");
        AeHostTest::TearDown();
    }
    // The effect loaded with the check pointed at `address`, on one instance.
    void Load(const std::string& address) {
        SetEnvironment("DAUBRIX_UPDATE_CHECK_URL", address.c_str());
        m_host.GetParamUtils().ClearUpdates();
        m_instance = ApplyDaubrixOnNewLayer(m_effect);
        ASSERT_NE(m_instance, nullptr);
    }
    void Unload() { EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE); }
    // Shown: made visible and its user interface updated (twice, its twirl closed and opened).
    bool NoticeShown() {
        int updates = 0;
        for (const auto& update : m_host.GetParamUtils().Updates()) updates += update.index == kNotice;
        return updates == 2 && (m_instance->params[kNotice].flags & AEGP_DynStreamFlag_HIDDEN) == 0;
    }
    // Parameter-UI updates until the notice shows (the check runs on a thread of its own).
    bool WaitForNotice(int maxPolls = kMaxPolls) {
        for (int poll = 0; poll < maxPolls; ++poll) {
            EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
            if (NoticeShown()) return true;
            std::this_thread::sleep_for(kPollPause);
        }
        return false;
    }
    std::string Label() {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
        const std::string label = global->updateLabel;
        handles.host_unlock_handle(m_effect->globalData);
        return label;
    }

    static constexpr std::size_t kNotice = tavrin::kParamNewVersionNotification;
    aehost::EffectModule* m_effect = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
};

TEST_F(UpdateCheckTest, ANewerVersionIsAnnouncedInTheEffectControls) {
    VersionService service("2.1.3");
    Load(service.Address("fast"));
    EXPECT_TRUE(WaitForNotice());
    EXPECT_EQ(Label(), "New version (2.1.3) available, click here to download");
    Unload();
}

// Guards the answer that anyone on the way could write: a redirect leads to https only, never to plain
// http, whether its address is whole, without scheme and host, or without scheme. The check fails
// without asking the address it was sent to.
TEST_F(UpdateCheckTest, ARedirectToPlainHttpIsNotFollowed) {
    for (const char* route : {"redirect", "relative", "hostless", "chain3"}) {
        VersionService service("2.1.3");
        Load(service.Address(route));
        EXPECT_TRUE(WaitForNotice()) << route;
        EXPECT_EQ(Label(), "Check for update") << route;
        Unload();
        EXPECT_EQ(service.Requests(), 1) << route;
        if (HasFailure()) return;
    }
}

// Every failure ends the check the same way: the notice offers to check by hand. A reply too large for a
// version is a failure too.
TEST_F(UpdateCheckTest, AFailedCheckOffersToCheckForUpdate) {
    VersionService service("9.9.9");
    for (const char* route : {"error", "close", "huge", "nothing-here"}) {
        Load(service.Address(route));
        EXPECT_TRUE(WaitForNotice()) << route;
        EXPECT_EQ(Label(), "Check for update") << route;
        Unload();
        if (HasFailure()) return;
    }
    EXPECT_GE(service.Requests(), 4);
}

// A service that stalls after its first bytes: unloading the effect ends the check instead of waiting
// for the network. Until then nothing is shown.
TEST_F(UpdateCheckTest, GlobalSetdownDoesNotWaitForAStalledService) {
    VersionService service("9.9.9");
    Load(service.Address("stall"));
    for (int poll = 0; poll < kMaxPolls && service.Requests() == 0; ++poll)
        std::this_thread::sleep_for(kPollPause);
    ASSERT_EQ(service.Requests(), 1);
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_FALSE(NoticeShown()) << "the check is still running";
    Unload();
}

// A service that never falls silent for the receive time-out: unloading the effect cancels the pending
// request rather than wait for the reply to end.
TEST_F(UpdateCheckTest, GlobalSetdownCancelsARequestThatKeepsTrickling) {
    VersionService service("9.9.9");
    Load(service.Address("trickle"));
    for (int poll = 0; poll < kMaxPolls && !service.Trickling(); ++poll)
        std::this_thread::sleep_for(kPollPause);
    ASSERT_TRUE(service.Trickling());
    Unload();
    EXPECT_FALSE(service.TrickleSent()) << "the unload waited for the reply's headers";
}

// The parameter-UI update's poll against the request thread's last write, round after round: the result
// written is never overwritten by the "running" that a poll read just before it. (Through the host the
// window between the poll's read and its write is too narrow to be met reliably.)
TEST(UpdateCheckState, APollNeverWritesRunningBackOverAResult) {
    constexpr int kRounds = 500;
    std::atomic<int> armed{0}, written{0};
    std::thread request([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (armed.load() != round) {
            }
            pluginUpdaterResult = tavrin::kUpdaterFailed;
            written = round;
        }
    });
    int lost = 0;
    std::string label;
    for (int round = 1; round <= kRounds; ++round) {
        pluginUpdaterResult = tavrin::kUpdaterRunning;
        armed = round;
        // Polls until one has run wholly after the request's write.
        for (bool after = false; !after;) {
            after = written.load() == round;
            TakeUpdateNotice(label);
        }
        lost += pluginUpdaterResult != tavrin::kUpdaterHandled;
    }
    request.join();
    pluginUpdaterResult = tavrin::kUpdaterIdle;
    EXPECT_EQ(lost, 0) << "results lost in " << kRounds << " rounds";
}

// A service that never finishes its reply yet is never silent: the transfer's total time-out ends the
// check, which then offers "Check for update".
TEST_F(UpdateCheckTest, AReplyThatNeverEndsFailsTheCheck) {
    VersionService service("9.9.9");
    Load(service.Address("endless"));
    EXPECT_TRUE(WaitForNotice(kMaxLongPolls)) << "the check never ended";
    EXPECT_EQ(Label(), "Check for update");
    Unload();
}

#ifndef _WIN32
// The system's HTTP proxy carries the check when it is switched on: the service, standing in for the
// proxy, is asked for the whole address of a host that is never looked up. Switched off, the check goes
// to the service directly.
TEST_F(UpdateCheckTest, TheSystemProxyCarriesTheCheckWhenSwitchedOn) {
    for (const bool on : {true, false}) {
        SessionForTest session;
        VersionService service("2.1.3");
        const std::string port = service.Address("").substr(std::string("http://127.0.0.1:").size());
        const macos::ProxySettings proxies{
            {macos::kProxiesHTTPEnable, macos::ProxySetting::Number(on)},
            {macos::kProxiesHTTPProxy, macos::ProxySetting::Text("127.0.0.1")},
            {macos::kProxiesHTTPPort, macos::ProxySetting::Number(std::stoll(port))}};
        ASSERT_TRUE(macos::SetProxies(proxies));
        Load(on ? "http://" + std::string(kUnansweredHost) + "/fast" : service.Address("fast"));
        EXPECT_TRUE(WaitForNotice()) << (on ? "on" : "off");
        EXPECT_EQ(Label(), "New version (2.1.3) available, click here to download") << (on ? "on" : "off");
        EXPECT_EQ(service.Proxied(), on);
        Unload();
        if (HasFailure()) return;
    }
}

// A name lookup that never answers: unloading the effect cancels the check and returns, leaving the
// lookup to end on its own.
TEST_F(UpdateCheckTest, GlobalSetdownDoesNotWaitForANameLookup) {
    Load("http://" + std::string(kUnansweredHost) + "/");
    ASSERT_TRUE(WaitForUnansweredLookup(kHangLimit)) << "the check never looked the name up";
    std::mutex mutex;
    std::condition_variable changed;
    bool unloaded = false;
    std::thread unload([&] {
        Unload();
        std::lock_guard<std::mutex> lock(mutex);
        unloaded = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kUnloadLimit, [&] { return unloaded; }))
            << "global setdown waited for the name lookup";
    }
    ReleaseUnansweredLookups();
    unload.join();
}

// A request thread that cannot start, and one that meets an exception (its every allocation refused):
// either way the effect loads and the notice offers to check by hand; no request was made.
TEST_F(UpdateCheckTest, AThreadThatCannotStartOrRunFailsOnlyTheCheck) {
    if (!testthreads::StartsCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns thread starts";
    VersionService service("2.1.3");
    const std::pair<const char*, void (*)()> faults[] = {{"cannot start", testthreads::RefuseNextStart},
                                                         {"throws", testthreads::StarveNextThread}};
    for (const auto& [fault, arm] : faults) {
        arm();
        Load(service.Address("fast"));
        if (HasFatalFailure()) return;
        EXPECT_FALSE(testthreads::FaultPending()) << fault;
        EXPECT_TRUE(WaitForNotice()) << fault;
        EXPECT_EQ(Label(), "Check for update") << fault;
        Unload();
        if (HasFailure()) return;
    }
    EXPECT_EQ(service.Requests(), 0);
}
#endif

#ifdef _WIN32
// Daubrix.dll in a host of its own: global setup starts a check against `address` with the transfer's
// thread start held (or refused); global setdown follows once that start was made, and the host's end
// unloads the module. Returns the module's file name, empty on failure.
std::wstring CheckInAHostOfItsOwn(const std::string& address, bool refuse,
                                  std::optional<testthreads::HeldThreadStarts>& starts) {
    SetEnvironment(kUpdateCheckAddressVariable, address.c_str());
    wchar_t name[MAX_PATH] = {};
    {
        aehost::AeHost host;
        aehost::EffectModule& effect = host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
        HMODULE module = nullptr;
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(effect.EntryPoint())), &module);
        starts.emplace(module);
        if (!starts->Installed()) {
            ADD_FAILURE() << "the module starts no thread of its own";
            return {};
        }
        refuse ? starts->RefuseNextStart() : starts->HoldNextStart();
        aehost::EffectCall call;
        EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
        EXPECT_TRUE(starts->WaitForStart(kHangLimit)) << "the check started no transfer";
        EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETDOWN, call), PF_Err_NONE);
        GetModuleFileNameW(module, name, MAX_PATH);
    }
    UnsetEnvironment(kUpdateCheckAddressVariable);
    return name;
}

// The transfer's thread, held until the host has unloaded the module, still finds its code: its
// reference to the module was taken before it started, and goes when it ends.
TEST(UpdateCheckTransfer, AnUnloadRightAfterTheStartLeavesTheTransferItsCode) {
    VersionService service("9.9.9");
    std::optional<testthreads::HeldThreadStarts> starts;
    const std::wstring module = CheckInAHostOfItsOwn(service.Address("fast"), false, starts);
    ASSERT_FALSE(module.empty());
    const HANDLE held = starts->HeldThread();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(GetModuleHandleW(module.c_str()), nullptr) << "the transfer holds the module";
    ResumeThread(held);
    ASSERT_EQ(WaitForSingleObject(held, DWORD(std::chrono::milliseconds(kHangLimit).count())), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(held, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetModuleHandleW(module.c_str()), nullptr) << "the transfer gave its hold back";
}

// A transfer whose thread cannot start fails at once and gives its reference to the module back.
TEST(UpdateCheckTransfer, ATransferThatCannotStartGivesTheModuleBack) {
    VersionService service("9.9.9");
    std::optional<testthreads::HeldThreadStarts> starts;
    const std::wstring module = CheckInAHostOfItsOwn(service.Address("fast"), true, starts);
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(GetModuleHandleW(module.c_str()), nullptr);
    EXPECT_EQ(service.Requests(), 0);
}
#endif

TEST_F(UpdateCheckTest, AnEmptySettingMakesNoRequest) {
    VersionService service("9.9.9");
    Load("");
    EXPECT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
    EXPECT_FALSE(NoticeShown());
    Unload();
    EXPECT_EQ(service.Requests(), 0);
}

}  // namespace

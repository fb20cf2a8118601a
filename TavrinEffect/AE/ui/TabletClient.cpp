#include "TabletClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "PenRecordState.h"
#include "TabletServerData.h"
#include "macos/Workspace.h"

namespace {

// Pause between two looks for a server that is still starting.
constexpr auto kRetryPause = std::chrono::milliseconds(5);

std::string ServerAppPath(const GraphicPenApiData& api) {
    return std::string(api.serverAppPath, strnlen(api.serverAppPath, sizeof(api.serverAppPath)));
}

OXLD_TabletServerData ReadOrThrow(const TabletSharedRecord& record) {
    OXLD_TabletServerData data;
    if (!ReadTabletRecord(record, data)) throw TabletRecordError("the tablet record stays mid-write");
    return data;
}

// A server time when connected; 0 when not connected or when the record cannot be read.
double ServerTime(const GraphicPenApiData& api, PenTime (*read)(const TabletSharedRecord&)) {
    if (!api.connected || api.serverData == nullptr) return 0;
    try {
        return static_cast<double>(read(*api.serverData));
    } catch (const TabletRecordError&) {
        return 0;
    }
}

// One look for the server: true with the connection, proxy and mapping in place.
bool TryConnect(GraphicPenApiData& api, bool joining) {
    auto connection = macos::Connection::Lookup(kTabletConnectionName);
    if (!connection) return false;
    auto proxy = connection->RootProxy();
    auto mapping = TabletRecordMapping::Open(TabletSharedMemoryName());
    try {
        if (joining) proxy->Call(kAddRetainerSelector);  // a server launched now already counts us
    } catch (const macos::ConnectionError&) {
        return false;  // it went away between the look-up and the call
    }
    api.connection = std::move(connection);
    api.proxy = std::move(proxy);
    api.mapping = std::move(mapping);
    api.serverData = &api.mapping->Record();
    api.connected = true;
    return true;
}

// The servers a client waits for: the one it launched, or those it found running.
struct StartingServers {
    std::vector<pid_t> pids;
    bool joining = false;  ///< found running: the client registers as a retainer

    /// Whether one may still answer. When all have ended (ours failed at its start, or lost the name to
    /// the server of a client launching at the same time), any other of the bundle takes their place and
    /// the client joins it.
    bool StillStarting(const std::string& bundleIdentifier) {
        if (!std::all_of(pids.begin(), pids.end(), macos::ApplicationTerminated)) return true;
        pids = macos::RunningApplicationsWithBundleIdentifier(bundleIdentifier);
        joining = true;
        return !pids.empty();
    }
};

// Looks for the connection until it is made (true), until no server is still starting, or until the
// deadline. Wall time bounds a hung server only; a client that sleeps between looks would never use up a
// processor-time bound.
bool AwaitConnection(GraphicPenApiData& api, StartingServers& servers, const std::string& bundleIdentifier,
                     std::chrono::steady_clock::time_point deadline) {
    while (!TryConnect(api, servers.joining)) {
        if (std::chrono::steady_clock::now() > deadline || !servers.StillStarting(bundleIdentifier))
            return false;
        std::this_thread::sleep_for(kRetryPause);
    }
    return true;
}

std::chrono::steady_clock::time_point After(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

// The server this client launched, while it lives and has not answered: it counts the client as a
// retainer all the same.
bool LaunchedServerStarting(GraphicPenApiData& api) {
    if (api.launchedServer != 0 && macos::ApplicationTerminated(api.launchedServer)) api.launchedServer = 0;
    return api.launchedServer != 0;
}

// Pings and asks for validity; any failure means the connection must be made again.
bool ConnectionAlive(GraphicPenApiData& api) {
    try {
        api.proxy->Call(kPingSelector);
        return api.connection->IsValid();
    } catch (const macos::ConnectionError&) {
        return false;
    }
}

}  // namespace

bool SetTabletServerAppPath(GraphicPenApiData& api, std::string_view pluginFolder) {
    const std::string path = std::string(pluginFolder) + kTabletServerBundleName;
    api.serverAppPath[0] = '\0';
    if (path.size() >= sizeof(api.serverAppPath) || path.find('\0') != std::string::npos) return false;
    std::memcpy(api.serverAppPath, path.c_str(), path.size() + 1);
    return true;
}

void OXLD_TabletInit(GraphicPenApiData& api, double startLimitSeconds) {
    api.connected = false;
    api.launchedServer = 0;
    const auto bundle = macos::BundleWithPath(ServerAppPath(api));
    if (!bundle) return;
    StartingServers servers{macos::RunningApplicationsWithBundleIdentifier(bundle->identifier)};
    servers.joining = !servers.pids.empty();
    if (!servers.joining) {
        try {
            servers.pids.push_back(macos::LaunchApplication(*bundle));
        } catch (const std::system_error&) {
            return;  // a bundle whose program cannot start: the effect works without the pen
        }
    }
    api.proxy.reset();
    api.connection.reset();
    // A server answers once it has started, which a loaded machine may take seconds for: a client that
    // gave up sooner would paint without the pen for the whole session.
    if (AwaitConnection(api, servers, bundle->identifier, After(startLimitSeconds))) return;
    // A loaded machine may hold up a launch beyond any bound: the server, once it answers, still serves
    // this session, and the checkup connects to it then.
    if (!servers.joining && servers.pids.size() == 1 && !macos::ApplicationTerminated(servers.pids.front()))
        api.launchedServer = servers.pids.front();
}

void OXLD_TabletCleanup(GraphicPenApiData& api, double startLimitSeconds) {
    if (!api.connected && LaunchedServerStarting(api)) {
        StartingServers launched{{api.launchedServer}};
        const auto bundle = macos::BundleWithPath(ServerAppPath(api));
        if (bundle) AwaitConnection(api, launched, bundle->identifier, After(startLimitSeconds));
        // Still silent, it has answered no other client either: it goes rather than outlive the session.
        if (!api.connected) macos::TerminateApplication(api.launchedServer);
        api.launchedServer = 0;
    }
    if (!api.connected || !api.connection) return;
    try {
        api.proxy->Call(kRemoveRetainerSelector);
    } catch (const macos::ConnectionError&) {
        // The server is gone already; nothing to release there.
    }
    api.proxy.reset();
    api.connection.reset();
}

GraphicPenStateData GetState(const TabletSharedRecord& record) {
    OXLD_TabletServerData data;
    if (!ReadTabletRecord(record, data)) return GraphicPenStateData{};
    return PenStateOfRecord(data);
}

bool GetCurrentTabletState(GraphicPenApiData& api, GraphicPenStateData& state) {
    state.inUse = false;
    if (!api.connected || api.serverData == nullptr) return false;
    OXLD_TabletServerData data;
    if (!ReadTabletRecord(*api.serverData, data)) return false;
    state = PenStateOfRecord(data);
    state.valid = true;
    return state.inUse;
}

PenTime GetLastDownTime(const TabletSharedRecord& record) {
    return ReadOrThrow(record).lastDownTime;
}

PenTime GetLastUpTime(const TabletSharedRecord& record) {
    return ReadOrThrow(record).lastUpTime;
}

double GetMouseButtonLastDownTime(GraphicPenApiData& api) {
    return ServerTime(api, GetLastDownTime);
}

double GetMouseButtonLastUpTime(GraphicPenApiData& api) {
    return ServerTime(api, GetLastUpTime);
}

bool TabletCheckDriverConnection(GraphicPenApiData& api) {
    if (!api.connected) {
        if (LaunchedServerStarting(api) && TryConnect(api, false)) api.launchedServer = 0;
        return api.connected;
    }
    if (!api.connection || !ConnectionAlive(api)) OXLD_TabletInit(api);
    return api.connected;
}

void TabletGeneralCheckup(GraphicPenApiData& api, int, bool) {
    TabletCheckDriverConnection(api);
}

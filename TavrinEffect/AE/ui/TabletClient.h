#pragma once
// The effect's pen client on macOS: starts or joins the tablet server, keeps it alive, and reads the
// pen state it publishes. On Windows the same operations are served by WinTab inside the effect.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "PenClock.h"
#include "TabletRecordMapping.h"
#include "macos/Connection.h"
#include "ui/PenState.h"

inline constexpr size_t kServerAppPathSize = 1024;
/// How long OXLD_TabletInit waits, in wall-clock seconds, for a server that runs but does not answer:
/// only a hung server meets it, however slowly a loaded machine starts one.
inline constexpr double kTabletServerStartLimitSeconds = 10.0;

/// One client's pen connection. Copies (the pointer samplers') share the connection, the proxy and the
/// mapping with the original; only the effect's own record connects and disconnects.
struct GraphicPenApiData {
    bool connected = false;                       // connection and proxy exist and the record is mapped
    char serverAppPath[kServerAppPathSize] = {};  // the server's bundle, zero-terminated
    std::shared_ptr<macos::Connection> connection;
    std::shared_ptr<macos::DistantObject> proxy;
    const TabletSharedRecord* serverData = nullptr;  // the mapped record
    std::shared_ptr<TabletRecordMapping> mapping;    // keeps serverData mapped
    pid_t launchedServer = 0;  // launched by this client, alive but not answering when the wait ended
};

/// Writes `pluginFolder` (ending in a separator) followed by "Vendrel_graphic_pen_helper.app" into
/// `serverAppPath`. Returns false, leaving the path empty (so no other bundle is ever launched), when
/// the result does not fit.
bool SetTabletServerAppPath(GraphicPenApiData& api, std::string_view pluginFolder);

/// Connects: launches the server bundle at `serverAppPath` when it is not running (a launched server
/// counts its launcher as a retainer), otherwise registers with the running one (AddRetainer); then
/// looks for its connection for as long as that server is still starting: until it answers, until it
/// has ended, or for at most `startLimitSeconds` of wall-clock time. Without a bundle, or without a
/// connection, `connected` stays false; a server it launched that is still alive then is kept in
/// `launchedServer`, for the checkup to connect to once it answers. Throws TabletRecordError when the
/// server answers but its record cannot be mapped. UI thread only.
void OXLD_TabletInit(GraphicPenApiData& api, double startLimitSeconds = kTabletServerStartLimitSeconds);

/// Removes this client's retainer and releases the connection. The mapping and `connected` stay. A
/// launched server that has not answered yet is waited for (at most `startLimitSeconds`) so that it
/// loses its launcher's retainer too, and asked to quit when it stays silent: it never outlives the
/// session.
void OXLD_TabletCleanup(GraphicPenApiData& api, double startLimitSeconds = kTabletServerStartLimitSeconds);

/// Copies the pen state into `state` (with `valid` set) and returns its `inUse`; false with `inUse`
/// false when not connected or when no stable record could be read. Thread-safe.
bool GetCurrentTabletState(GraphicPenApiData& api, GraphicPenStateData& state);

/// The pen state of a mapped record, `valid` as the record holds it (0). Not in use when no stable
/// record could be read.
GraphicPenStateData GetState(const TabletSharedRecord& record);

/// The record's last press and release times. Throw TabletRecordError when no stable record could be
/// read.
PenTime GetLastDownTime(const TabletSharedRecord& record);
PenTime GetLastUpTime(const TabletSharedRecord& record);

/// The server's last press and release times when connected; 0 when not connected or unreadable.
double GetMouseButtonLastDownTime(GraphicPenApiData& api);
double GetMouseButtonLastUpTime(GraphicPenApiData& api);

/// Pings the server and reconnects (OXLD_TabletInit) when the connection is gone or invalid. Not
/// connected, it looks once for the connection of the `launchedServer` still starting, without waiting.
/// Returns `connected`.
bool TabletCheckDriverConnection(GraphicPenApiData& api);

/// The per-event check: when connected, pings and reconnects as TabletCheckDriverConnection does. The
/// event kind and the flag serve the WinTab body only.
void TabletGeneralCheckup(GraphicPenApiData& api, int eventKind, bool flag);

/// WinTab operations; nothing to do on macOS.
inline void TabletSetAttention(GraphicPenApiData&, bool) {}
inline void TabletSetActive(GraphicPenApiData&, bool) {}
inline bool WaitForTabletPacket(GraphicPenApiData&) {
    return true;
}

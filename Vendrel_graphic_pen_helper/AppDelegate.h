#pragma once
// The server application: claims its name, recreates the record, publishes the root object and
// watches the desktop's events, all on the run loop's thread.

#include <chrono>
#include <memory>

#include "PenClock.h"
#include "TabletRecordMapping.h"
#include "TabletServer.h"
#include "macos/Connection.h"
#include "macos/EventMonitor.h"
#include "macos/RunLoop.h"
#include "macos/SessionEnd.h"

/// How often the server checks its keep-alive rule when no desktop event arrives.
inline constexpr std::chrono::milliseconds kKeepAliveCheckInterval{1000};

class AppDelegate {
  public:
    explicit AppDelegate(PenClock clock = PenWallClockNow) : m_clock(std::move(clock)) {}
    /// Withdraws the connection name first, removes the record, and only then gives up the claim on
    /// the name, so a successor never finds its fresh record removed by us.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Starts serving on `loop`. Returns false, having touched nothing, when another server of this
    /// session already runs (its record stays live) or when the session has ended. The loop stops when
    /// the session's owner ends, however it ends: clients it leaves behind cannot release the server. Throws
    /// TabletRecordError when the record cannot be created.
    bool ApplicationDidFinishLaunching(macos::RunLoop& loop);

    /// Applies one monitored event to the record, then stops the run loop when the keep-alive rule
    /// says so.
    void SetValuesFromEvent(const macos::Event& event);

  private:
    void StopWhenUnretained();

    PenClock m_clock;
    macos::RunLoop* m_loop = nullptr;
    std::unique_ptr<macos::ConnectionServer> m_theConnection;
    std::unique_ptr<TabletRecordMapping> m_shm;
    std::unique_ptr<TabletRecordWriter> m_serverData;
    std::unique_ptr<OXLD_TabletServer> m_serverObject;
    std::unique_ptr<macos::GlobalEventMonitor> m_monitor;
    std::unique_ptr<macos::SessionEndWatch> m_sessionEnd;
    bool m_lastCheckedEraser = false;
};

#include "AppDelegate.h"

#include "TabletEventRules.h"

AppDelegate::~AppDelegate() {
    if (m_sessionEnd && m_sessionEnd->FileDescriptor() >= 0)
        m_loop->RemoveSource(m_sessionEnd->FileDescriptor());
    if (m_monitor) m_loop->RemoveSource(m_monitor->FileDescriptor());
    m_monitor.reset();
    if (m_theConnection) m_theConnection->Withdraw();
    m_serverObject.reset();
    m_serverData.reset();
    m_shm.reset();
    m_theConnection.reset();
}

bool AppDelegate::ApplicationDidFinishLaunching(macos::RunLoop& loop) {
    auto sessionEnd = std::make_unique<macos::SessionEndWatch>();
    if (sessionEnd->Ended()) return false;  // launched just as its session ended: nobody to serve
    // The name is claimed before the record is touched: removing the record of a server that still
    // runs would leave its clients reading a record nobody writes.
    m_theConnection = macos::ConnectionServer::Claim(kTabletConnectionName);
    if (!m_theConnection) return false;
    m_loop = &loop;
    m_shm = TabletRecordMapping::Create(TabletSharedMemoryName());
    m_serverData = std::make_unique<TabletRecordWriter>(m_shm->Record());
    m_serverObject = std::make_unique<OXLD_TabletServer>(*m_serverData, m_clock);
    // The monitor is in place before clients can find the server, so no event they cause is missed.
    m_monitor = std::make_unique<macos::GlobalEventMonitor>(
        kMonitoredEventMask, [this](const macos::Event& event) { SetValuesFromEvent(event); });
    loop.AddSource(m_monitor->FileDescriptor(), [this] { m_monitor->DispatchPending(); });
    m_theConnection->Publish(*m_serverObject, loop);
    // The keep-alive rule is also checked without desktop events: a server whose last client left
    // while nothing moved must still end.
    loop.AddTimer(kKeepAliveCheckInterval, [this] { StopWhenUnretained(); });
    // A client that was killed never gives its retainer back; the session it ran in ends all the same.
    m_sessionEnd = std::move(sessionEnd);
    if (m_sessionEnd->FileDescriptor() >= 0)
        loop.AddSource(m_sessionEnd->FileDescriptor(), [this] { m_loop->Stop(); });
    return true;
}

void AppDelegate::SetValuesFromEvent(const macos::Event& event) {
    if (ApplyTabletEvent(event, m_clock(), m_lastCheckedEraser, m_serverData->State()))
        m_serverData->Publish();
    StopWhenUnretained();
}

void AppDelegate::StopWhenUnretained() {
    if (m_serverObject->ShouldTerminate()) m_loop->Stop();
}

/*
 * Implements the server's root object. The constructor resets the record and publishes it,
 * HandleRemoteCall routes a selector name to the retainer, ping or address method, and
 * ShouldTerminate compares whole clock seconds against the two timeouts.
 */
#include "TabletServer.h"

#include <string_view>

// m_lastAccessedTime reads m_clock while being initialised, which works because m_clock is
// declared before it; the ping timeout counts from construction.
OXLD_TabletServer::OXLD_TabletServer(TabletRecordWriter& data, PenClock clock)
    : m_data(data), m_clock(std::move(clock)), m_lastAccessedTime(WholeSeconds(m_clock())) {
    OXLD_TabletServerData& record = m_data.State();
    record.inUse = 0;
    record.lastUpTime = 0;
    record.lastDownTime = 0;
    m_data.Publish();
}

void OXLD_TabletServer::RemoveRetainer() {
    m_lastRetainerRemoved = WholeSeconds(m_clock());
    if (m_numRetainers > 0) --m_numRetainers;
}

int64_t OXLD_TabletServer::GetDataPointer() const {
    return reinterpret_cast<int64_t>(m_data.Address());
}

bool OXLD_TabletServer::ShouldTerminate() const {
    const long long now = WholeSeconds(m_clock());
    // With the last retainer gone at 100 s, now 101 gives 1 > 1, false; now 102 ends the server.
    if (m_numRetainers == 0) return now - m_lastRetainerRemoved > kNoRetainerGraceSeconds;
    return now - m_lastAccessedTime > kPingTimeoutSeconds;
}

std::optional<int64_t> OXLD_TabletServer::HandleRemoteCall(std::string_view selector) {
    if (selector == kAddRetainerSelector) {
        AddRetainer();
    } else if (selector == kRemoveRetainerSelector) {
        RemoveRetainer();
    } else if (selector == kPingSelector) {
        Ping();
    } else if (selector == kGetDataPointerSelector) {
        return GetDataPointer();
    } else {
        // An unknown selector gets nullopt, so the caller can tell it apart from a call that
        // answered 0.
        return std::nullopt;
    }
    return 0;
}

#pragma once
// The root object of the server's named connection: retainer counts, pings and the keep-alive rule.

#include <cstdint>
#include <optional>
#include <string_view>

#include "PenClock.h"
#include "TabletRecordSync.h"
#include "macos/Connection.h"

/// Seconds after the last retainer left before the server ends (on the next event).
inline constexpr long long kNoRetainerGraceSeconds = 1;
/// Seconds without a ping, while retainers remain, before the server ends (on the next event).
inline constexpr long long kPingTimeoutSeconds = 3600;

class OXLD_TabletServer : public macos::RemoteObject {
  public:
    /// `init:`: clears `inUse` and both times in the record and publishes it; counts one retainer, the
    /// client that launched the server. `data` must outlive this object.
    OXLD_TabletServer(TabletRecordWriter& data, PenClock clock);

    void AddRetainer() { ++m_numRetainers; }
    /// Never lets the count go below zero: a stray extra call cannot hide a later client.
    void RemoveRetainer();
    void Ping() { m_lastAccessedTime = WholeSeconds(m_clock()); }
    /// The record's address in the server's memory (clients open the shared memory by name instead).
    int64_t GetDataPointer() const;

    /// True when the server should end: no retainer for more than kNoRetainerGraceSeconds, or
    /// retainers but no ping for more than kPingTimeoutSeconds.
    bool ShouldTerminate() const;

    long long NumRetainers() const { return m_numRetainers; }

    std::optional<int64_t> HandleRemoteCall(std::string_view selector) override;

  private:
    TabletRecordWriter& m_data;
    PenClock m_clock;
    long long m_lastAccessedTime;
    long long m_numRetainers = 1;
    long long m_lastRetainerRemoved = 0;
};

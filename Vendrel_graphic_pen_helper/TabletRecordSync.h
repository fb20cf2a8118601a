#pragma once
// Publishing and reading the shared record without a lock. The server is the only writer: it bumps the
// sequence word to odd, stores the other fifteen words, and bumps it to even. A reader copies the words
// between two equal, even readings of the sequence. No reader can block the writer or another reader,
// whatever happens to it; a writer that died mid-write makes readers give up after a short bound.

#include <cstdint>

#include "TabletServerData.h"

/// The 64 bytes of the record as they lie in shared memory, as sixteen 32-bit words.
struct alignas(16) TabletSharedRecord {
    uint32_t words[kTabletRecordSize / 4];
};
static_assert(sizeof(TabletSharedRecord) == kTabletRecordSize);

/// Longest a reader waits for a stable record before it gives up.
inline constexpr double kTabletReadBoundSeconds = 0.01;

/// The writer's side: its own copy of the record and the shared record it publishes into.
/// Use from one thread of one process.
class TabletRecordWriter {
  public:
    explicit TabletRecordWriter(TabletSharedRecord& shared) : m_shared(shared) {}

    /// The server's copy; changes reach readers at Publish().
    OXLD_TabletServerData& State() { return m_state; }
    /// Copies the state into the shared record (its sequence word excepted).
    void Publish();
    /// The shared record's address in this process.
    const TabletSharedRecord* Address() const { return &m_shared; }

  private:
    TabletSharedRecord& m_shared;
    OXLD_TabletServerData m_state;
};

/// Reads a consistent copy of the shared record into `record`. Returns false, leaving `record` as it
/// was, when the record stays mid-write for longer than kTabletReadBoundSeconds. Thread-safe.
bool ReadTabletRecord(const TabletSharedRecord& shared, OXLD_TabletServerData& record);

#include "macos/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "SessionState.h"
#include "ThreadSchedule.h"
#include "macos/Session.h"

namespace macos {
namespace {

using Steady = std::chrono::steady_clock;

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

// A thread's clock reads are kept in the session's state: the host waits for the effect's threads, and the
// effect reads the clock through a copy of this library of its own.
void CountRead(posix::SharedSessionState& s) {
    const std::optional<std::size_t> slot = posix::TakeThreadSlot(s.clockReaders);
    if (!slot) return;  // every slot holds a live reader: this one goes unwaited for
    s.clockSleepsAtRead[*slot].store(posix::CurrentThreadSleeps());
    s.clockLastReadNs[*slot].store(SteadyNanoseconds());
    s.clockReads[*slot].fetch_add(1);
}

// What the session's state holds of one clock reader.
struct ClockReader {
    uint64_t thread = 0;  // as CurrentSessionThread gives it; 0 free
    uint64_t reads = 0;
    int64_t lastReadNs = 0;
    uint64_t sleepsAtRead = 0;
};

ClockReader ReadClockReader(std::size_t slot) {
    return posix::WithSessionState([&](posix::SharedSessionState& s) {
        return ClockReader{s.clockReaders[slot].load(), s.clockReads[slot].load(),
                           s.clockLastReadNs[slot].load(), s.clockSleepsAtRead[slot].load()};
    });
}

// One reader the driver waits for. Quiet is counted in the reader's own wake-ups, not in real time: a
// thread the machine starves (ready, waiting for a processor) has not run its passes yet, however long
// ago it last read, so it is waited for; a thread that keeps waking without reading the clock, or sleeps
// without waking, is not polling it.
class ReaderWait {
  public:
    ReaderWait(std::size_t slot, const ClockReader& reader, int reads, int quietMs)
        : m_slot(slot),
          m_thread(reader.thread),
          m_until(reader.reads + uint64_t(reads)),
          m_quietMs(quietMs) {}

    /// Whether the reader is one that polls now: read lately, or starved since its last read.
    bool Polling() const {
        const ClockReader reader = ReadClockReader(m_slot);
        const std::optional<posix::ThreadSchedule> schedule = Schedule(reader);
        if (!schedule) return false;
        if (WokenWithoutReading(*schedule, reader)) return false;
        return schedule->runnable || MsSince(reader.lastReadNs) < m_quietMs;
    }

    /// Whether the driver still waits: the reader has not read enough yet and is neither gone nor idle.
    bool Pending() {
        const ClockReader reader = ReadClockReader(m_slot);
        if (reader.thread == m_thread && reader.reads >= m_until) return false;
        const std::optional<posix::ThreadSchedule> schedule = Schedule(reader);
        if (!schedule || WokenWithoutReading(*schedule, reader)) return false;
        if (schedule->runnable || schedule->sleeps != m_lastSleeps) {
            m_lastSleeps = schedule->sleeps;
            m_lastActiveNs = SteadyNanoseconds();
            return true;
        }
        return MsSince(std::max(m_lastActiveNs, reader.lastReadNs)) < m_quietMs;
    }

  private:
    // None once the thread has ended, or its slot has passed to another thread.
    std::optional<posix::ThreadSchedule> Schedule(const ClockReader& reader) const {
        if (reader.thread != m_thread) return std::nullopt;
        return posix::ReadSessionThreadSchedule(m_thread);
    }
    // A millisecond poller wakes about once a millisecond: `quietMs` wake-ups without a read.
    bool WokenWithoutReading(const posix::ThreadSchedule& schedule, const ClockReader& reader) const {
        return schedule.sleeps >= reader.sleepsAtRead + uint64_t(m_quietMs);
    }
    static int64_t MsSince(int64_t ns) { return (SteadyNanoseconds() - ns) / 1000000; }

    std::size_t m_slot;
    uint64_t m_thread;
    uint64_t m_until;
    int m_quietMs;
    uint64_t m_lastSleeps = 0;
    int64_t m_lastActiveNs = SteadyNanoseconds();
};

int64_t RealClockMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A process outside any tagged session never maps the session's file: programs and tests that do not
// play a scenario keep the real clock and leave no state behind.
int64_t SystemClockMilliseconds() {
    if (std::getenv(kSessionTagVariable) == nullptr) return RealClockMilliseconds();
    const int64_t driven = posix::WithSessionState([](posix::SharedSessionState& s) {
        const int64_t ms = s.clockMs.load();
        if (ms != 0) CountRead(s);
        return ms;
    });
    return driven != 0 ? driven : RealClockMilliseconds();
}

void DriveSystemClock(int64_t milliseconds) {
    posix::WithSessionState([&](posix::SharedSessionState& s) { s.clockMs.store(milliseconds); });
}

// The threads of this process only: the effect's, wherever its copy of this library counted them.
void AwaitClockReaders(int reads, int quietMs, int limitMs) {
    const uint64_t self = posix::CurrentSessionThread();
    std::vector<ReaderWait> waits;
    for (std::size_t slot = 0; slot < posix::kClockReaderSlots; ++slot) {
        const ClockReader reader = ReadClockReader(slot);
        if (reader.thread == 0 || reader.thread == self ||
            posix::ProcessOf(reader.thread) != posix::ProcessOf(self))
            continue;
        ReaderWait wait(slot, reader, reads, quietMs);
        if (wait.Polling()) waits.push_back(wait);
    }
    const auto limit = Steady::now() + std::chrono::milliseconds(limitMs);
    for (ReaderWait& wait : waits) {
        while (wait.Pending() && Steady::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace macos

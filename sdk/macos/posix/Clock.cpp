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

// A poller reads the clock in every pass and sleeps till the next; a pass may also block a few times on
// a lock or on its workers. A thread that has woken more often than this since its last read does not
// poll the clock (however lately it read it).
constexpr uint64_t kMostSleepsInAPass = 64;
// Passes in a row that read the clock make a poller, waited for from its second: a thread that read it
// once (or a few times in one go) is no poller, and the driver does not wait for it.
constexpr uint64_t kPollerPasses = 2;
// Passes a poller is seen to end (asleep till its next one) without reading the clock: it has stopped
// reading it (the brush's threads between strokes), and the driver waits no more for it.
constexpr int kPassesWithoutReading = 3;

// The reader's passes in a row that read the clock, with this read: reads of one pass (no sleep between)
// count once, and a read after more wake-ups than a pass has starts a new run.
uint64_t PassesInARow(uint64_t passes, uint64_t sleepsBetweenReads) {
    if (sleepsBetweenReads == 0) return std::max<uint64_t>(passes, 1);
    return sleepsBetweenReads <= kMostSleepsInAPass ? passes + 1 : 1;
}

// A thread's clock reads are kept in the session's state: the host waits for the effect's threads, and the
// effect reads the clock through a copy of this library of its own.
void CountRead(posix::SharedSessionState& s) {
    const std::optional<posix::ThreadSlot> slot = posix::TakeThreadSlot(s.clockReaders);
    if (!slot) return;  // every slot holds a live reader: this one goes unwaited for
    const std::size_t i = slot->index;
    const uint64_t sleeps = posix::CurrentThreadSleeps();
    s.clockPasses[i].store(
        slot->taken ? 1 : PassesInARow(s.clockPasses[i].load(), sleeps - s.clockSleepsAtRead[i].load()));
    s.clockSleepsAtRead[i].store(sleeps);
    s.clockLastReadNs[i].store(SteadyNanoseconds());
    s.clockBusyNsAtRead[i].store(posix::CurrentThreadBusyNs());
    s.clockReads[i].fetch_add(1);
}

// What the session's state holds of one clock reader.
struct ClockReader {
    uint64_t thread = 0;  // as CurrentSessionThread gives it; 0 free
    uint64_t reads = 0;
    int64_t lastReadNs = 0;
    uint64_t sleepsAtRead = 0;
    uint64_t passes = 0;
    uint64_t busyNsAtRead = 0;  // 0 where the system does not say
};

ClockReader ReadClockReader(std::size_t slot) {
    return posix::WithSessionState([&](posix::SharedSessionState& s) {
        return ClockReader{s.clockReaders[slot].load(),    s.clockReads[slot].load(),
                           s.clockLastReadNs[slot].load(), s.clockSleepsAtRead[slot].load(),
                           s.clockPasses[slot].load(),     s.clockBusyNsAtRead[slot].load()};
    });
}

// One poller the driver waits for. A thread the machine starves (ready, waiting for a processor) has not
// run its passes yet, however long ago it last read, so it is waited for; one that ends its passes without
// reading the clock, or sleeps without waking for the quiet time, is not polling it.
class ReaderWait {
  public:
    ReaderWait(std::size_t slot, const ClockReader& reader, int reads, int quietMs)
        : m_slot(slot),
          m_thread(reader.thread),
          m_until(reader.reads + uint64_t(reads)),
          m_quietMs(quietMs),
          m_readsSeen(reader.reads) {}

    /// Whether the reader is one that polls now: a poller that read lately, or starved since its last read.
    bool Polling() const {
        const ClockReader reader = ReadClockReader(m_slot);
        if (reader.passes < kPollerPasses) return false;
        const std::optional<posix::ThreadSchedule> schedule = Schedule(reader);
        if (!schedule) return false;
        if (WokenWithoutReading(*schedule, reader)) return false;
        return schedule->runnable || AsleepMsSinceRead(reader) < m_quietMs;
    }

    /// Whether the driver still waits: the reader has not read enough yet and is neither gone nor idle.
    /// The thread is looked at before its record: a pass seen to have ended has its read counted by then.
    bool Pending() {
        std::optional<posix::ThreadSchedule> schedule = posix::ReadSessionThreadSchedule(m_thread);
        const bool inTimedSleep = schedule && !schedule->runnable && posix::InTimedSleep(m_thread);
        const ClockReader reader = ReadClockReader(m_slot);
        if (reader.thread == m_thread && reader.reads >= m_until) return false;
        if (reader.thread != m_thread) schedule.reset();
        if (!schedule || WokenWithoutReading(*schedule, reader) ||
            StoppedReading(*schedule, inTimedSleep, reader))
            return false;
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
    bool WokenWithoutReading(const posix::ThreadSchedule& schedule, const ClockReader& reader) const {
        return schedule.sleeps > reader.sleepsAtRead + kMostSleepsInAPass;
    }
    // Counts the passes it is seen to end without a read since the last look that found one: each time
    // it is found in its timed sleep at a wake-up count not seen before. The first may be the pass that
    // read (a pass may read before it blocks on its workers), so it takes more than one.
    bool StoppedReading(const posix::ThreadSchedule& schedule, bool inTimedSleep, const ClockReader& reader) {
        if (reader.reads != m_readsSeen) {
            m_readsSeen = reader.reads;
            m_passesWithoutReading = 0;
        } else if (inTimedSleep && schedule.sleeps != m_sleepsOfLastPass) {
            m_sleepsOfLastPass = schedule.sleeps;
            ++m_passesWithoutReading;
        }
        return m_passesWithoutReading >= kPassesWithoutReading;
    }
    static int64_t MsSince(int64_t ns) { return (SteadyNanoseconds() - ns) / 1000000; }
    // The time since the reader's last read that it spent asleep or blocked: a pass that ran on, or waited
    // for a processor, after its read is no quiet, however long the machine made it. Met in the short
    // sleep that ends such a pass, it is still polling. Where the system does not say, all of it.
    int64_t AsleepMsSinceRead(const ClockReader& reader) const {
        const int64_t sinceRead = SteadyNanoseconds() - reader.lastReadNs;
        const std::optional<uint64_t> busy = posix::SessionThreadBusyNs(m_thread);
        if (!busy || reader.busyNsAtRead == 0 || *busy < reader.busyNsAtRead) return sinceRead / 1000000;
        const int64_t busySinceRead = int64_t(*busy - reader.busyNsAtRead);
        return std::max<int64_t>(sinceRead - busySinceRead, 0) / 1000000;
    }

    std::size_t m_slot;
    uint64_t m_thread;
    uint64_t m_until;
    int m_quietMs;
    uint64_t m_lastSleeps = 0;
    int64_t m_lastActiveNs = SteadyNanoseconds();
    uint64_t m_readsSeen;
    uint64_t m_sleepsOfLastPass = 0;
    int m_passesWithoutReading = 0;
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

#include "macos/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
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

// The threads of this process that read the clock, with how often and when last. Entries of ended threads
// stay (they fall quiet); a process starts few threads.
struct ClockReader {
    std::thread::id thread;
    pid_t tid = 0;
    std::atomic<uint64_t> reads{0};
    std::atomic<int64_t> lastReadNs{0};
    std::atomic<uint64_t> sleepsAtRead{0};
};

std::mutex& ReadersLock() {
    static std::mutex lock;
    return lock;
}

std::list<ClockReader>& Readers() {
    static std::list<ClockReader> readers;
    return readers;
}

void CountRead() {
    thread_local ClockReader* self = [] {
        std::lock_guard guard(ReadersLock());
        ClockReader& reader = Readers().emplace_back();
        reader.thread = std::this_thread::get_id();
        reader.tid = posix::CurrentThreadId();
        return &reader;
    }();
    self->sleepsAtRead.store(posix::CurrentThreadSleeps());
    self->lastReadNs.store(SteadyNanoseconds());
    self->reads.fetch_add(1);
}

// One reader the driver waits for. Quiet is counted in the reader's own wake-ups, not in real time: a
// thread the machine starves (ready, waiting for a processor) has not run its passes yet, however long
// ago it last read, so it is waited for; a thread that keeps waking without reading the clock, or sleeps
// without waking, is not polling it.
class ReaderWait {
  public:
    ReaderWait(const ClockReader& reader, int reads, int quietMs)
        : m_reader(reader), m_until(reader.reads.load() + uint64_t(reads)), m_quietMs(quietMs) {}

    /// Whether the reader is one that polls now: read lately, or starved since its last read.
    bool Polling() const {
        const std::optional<posix::ThreadSchedule> schedule = posix::ReadThreadSchedule(m_reader.tid);
        if (!schedule) return false;
        if (WokenWithoutReading(*schedule)) return false;
        return schedule->runnable || MsSince(m_reader.lastReadNs.load()) < m_quietMs;
    }

    /// Whether the driver still waits: the reader has not read enough yet and is neither gone nor idle.
    bool Pending() {
        if (m_reader.reads.load() >= m_until) return false;
        const std::optional<posix::ThreadSchedule> schedule = posix::ReadThreadSchedule(m_reader.tid);
        if (!schedule || WokenWithoutReading(*schedule)) return false;
        if (schedule->runnable || schedule->sleeps != m_lastSleeps) {
            m_lastSleeps = schedule->sleeps;
            m_lastActiveNs = SteadyNanoseconds();
            return true;
        }
        return MsSince(std::max(m_lastActiveNs, m_reader.lastReadNs.load())) < m_quietMs;
    }

  private:
    // A millisecond poller wakes about once a millisecond: `quietMs` wake-ups without a read.
    bool WokenWithoutReading(const posix::ThreadSchedule& schedule) const {
        return schedule.sleeps >= m_reader.sleepsAtRead.load() + uint64_t(m_quietMs);
    }
    static int64_t MsSince(int64_t ns) { return (SteadyNanoseconds() - ns) / 1000000; }

    const ClockReader& m_reader;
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
    const int64_t driven =
        posix::WithSessionState([](posix::SharedSessionState& s) { return s.clockMs.load(); });
    if (driven == 0) return RealClockMilliseconds();
    CountRead();
    return driven;
}

void DriveSystemClock(int64_t milliseconds) {
    posix::WithSessionState([&](posix::SharedSessionState& s) { s.clockMs.store(milliseconds); });
}

void AwaitClockReaders(int reads, int quietMs, int limitMs) {
    std::vector<ReaderWait> waits;
    {
        std::lock_guard guard(ReadersLock());
        for (const ClockReader& reader : Readers()) {
            if (reader.thread == std::this_thread::get_id()) continue;
            ReaderWait wait(reader, reads, quietMs);
            if (wait.Polling()) waits.push_back(wait);
        }
    }
    const auto limit = Steady::now() + std::chrono::milliseconds(limitMs);
    for (ReaderWait& wait : waits) {
        while (wait.Pending() && Steady::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace macos

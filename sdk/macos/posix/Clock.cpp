#include "macos/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "SessionState.h"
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
    std::atomic<uint64_t> reads{0};
    std::atomic<int64_t> lastReadNs{0};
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
        return &reader;
    }();
    self->lastReadNs.store(SteadyNanoseconds());
    self->reads.fetch_add(1);
}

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
    struct Target {
        const ClockReader* reader;
        uint64_t until;
    };
    const int64_t quietNs = int64_t(quietMs) * 1000000;
    std::vector<Target> targets;
    {
        std::lock_guard guard(ReadersLock());
        const int64_t now = SteadyNanoseconds();
        for (const ClockReader& reader : Readers())
            if (reader.thread != std::this_thread::get_id() && now - reader.lastReadNs.load() < quietNs)
                targets.push_back({&reader, reader.reads.load() + uint64_t(reads)});
    }
    const auto limit = Steady::now() + std::chrono::milliseconds(limitMs);
    for (const Target& target : targets) {
        while (target.reader->reads.load() < target.until && Steady::now() < limit &&
               SteadyNanoseconds() - target.reader->lastReadNs.load() < quietNs)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace macos

// The driven clock's wait for its readers: a driver moves the session's clock and waits until every
// thread that polls it has run whole passes since, however the machine schedules them.

#include "macos/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ClockPoller.h"
#include "SessionForTest.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kReads = 3;
constexpr int kQuietMs = 200;
constexpr int kLimitMs = 20000;

constexpr int64_t kTimelineMs = 1767225600000;

class DrivenClock : public ::testing::Test {
  protected:
    DrivenClock() { macos::DriveSystemClock(kTimelineMs); }
    ~DrivenClock() override { macos::DriveSystemClock(0); }
    SessionForTest m_session;
};

TEST_F(DrivenClock, ReadersSeeTheDriversTime) {
    macos::DriveSystemClock(kTimelineMs + 40);
    int64_t seen = 0;
    std::thread reader([&] { seen = macos::SystemClockMilliseconds(); });
    reader.join();
    EXPECT_EQ(seen, kTimelineMs + 40);
}

// A poller kept from reading for longer than the quiet time (here busy; on a loaded machine, waiting for
// a processor) has not run its passes yet: the driver waits for its reads.
TEST_F(DrivenClock, APollerKeptFromReadingIsWaitedFor) {
    Poller poller;
    poller.KeepBusy(std::chrono::milliseconds(3 * kQuietMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietMs));
    const uint64_t before = poller.Reads();
    macos::DriveSystemClock(kTimelineMs + 1);
    macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
    EXPECT_GE(poller.Reads(), before + kReads);
}

// The effect reads the clock through a copy of the library of its own, inside its module: its pollers are
// waited for all the same.
TEST_F(DrivenClock, APollerOfAModuleWithItsOwnCopyIsWaitedFor) {
    ClockPollerModule module;
    module.KeepBusy(3 * kQuietMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietMs));
    const uint64_t before = module.Reads();
    macos::DriveSystemClock(kTimelineMs + 1);
    macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
    EXPECT_GE(module.Reads(), before + kReads);
}

TEST_F(DrivenClock, AWaitingPollerIsWaitedForItsReads) {
    Poller poller;
    const uint64_t before = poller.Reads();
    macos::DriveSystemClock(kTimelineMs + 1);
    macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
    EXPECT_GE(poller.Reads(), before + kReads);
}

// Threads that read once and then stop reading (one ended, one asleep on a condition, one that keeps
// waking without reading) do not hold the driver until its limit.
TEST_F(DrivenClock, ThreadsThatStoppedReadingDoNotHoldTheDriver) {
    std::thread ended([] { macos::SystemClockMilliseconds(); });
    ended.join();

    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    std::atomic<bool> asleepRead{false};
    std::thread asleep([&] {
        macos::SystemClockMilliseconds();
        asleepRead = true;
        std::unique_lock guard(lock);
        wake.wait(guard, [&] { return release; });
    });
    std::atomic<bool> stop{false};
    std::atomic<bool> wakerRead{false};
    std::thread waker([&] {
        macos::SystemClockMilliseconds();
        wakerRead = true;
        while (!stop) std::this_thread::sleep_for(100us);
    });
    while (!asleepRead || !wakerRead) std::this_thread::sleep_for(1ms);

    const auto start = Steady::now();
    macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(kLimitMs / 2));

    stop = true;
    {
        std::lock_guard guard(lock);
        release = true;
    }
    wake.notify_all();
    asleep.join();
    waker.join();
}

}  // namespace

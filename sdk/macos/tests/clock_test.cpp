// The driven clock's wait for its readers: a driver moves the session's clock and waits until every
// thread that polls it has run whole passes since, however the machine schedules them.

#include "macos/Clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../posix/ThreadSchedule.h"
#include "ClockPoller.h"
#include "SessionForTest.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kReads = 3;
// A poller counts its read just after the clock has: one read may be counted by the clock alone yet.
constexpr uint64_t kReadInFlight = 1;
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

// Moves the clock on and waits for its readers, calling `release` once the driver waits: it has chosen
// the threads it waits for by the time it first sleeps between its looks (or it has returned without).
// Whatever held a poller back is let go only then, so the driver first meets it held, however late a
// loaded machine runs either thread.
void DriveReleasingOnceTheDriverWaits(const std::function<void()>& release, int quietMs = kQuietMs) {
    const uint64_t driver = macos::posix::CurrentSessionThread();
    std::atomic<bool> awaiting{false};
    std::atomic<bool> returned{false};
    std::thread releaser([&] {
        while (!awaiting || !(returned || macos::posix::InTimedSleep(driver)))
            std::this_thread::sleep_for(100us);
        release();
    });
    macos::DriveSystemClock(kTimelineMs + 1);
    awaiting = true;
    macos::AwaitClockReaders(kReads, quietMs, kLimitMs);
    returned = true;
    releaser.join();
}

// A poller kept from reading for longer than the quiet time (here busy; on a loaded machine, waiting for
// a processor) has not run its passes yet: the driver waits for its reads.
TEST_F(DrivenClock, APollerKeptFromReadingIsWaitedFor) {
    Poller poller;
    poller.KeepBusy();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietMs));
    const uint64_t before = poller.Reads();
    DriveReleasingOnceTheDriverWaits([&] { poller.Release(); });
    EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
}

// A poller whose pass went on after its read for longer than the quiet time (here busy; on a loaded
// machine, waiting for a processor) and which the driver first meets in the sleep that ends that pass is
// waited for: only its time asleep since the read is quiet, not the pass the machine drew out.
TEST_F(DrivenClock, APollerMetAsleepAfterAPassLongerThanTheQuietTimeIsWaitedFor) {
    // Long enough that the driver's first look, however late a loaded machine starts it, comes well
    // within it after the poller fell asleep.
    constexpr int kLongQuietMs = 1000;
    Poller poller;
    poller.BusyThenSleep(std::chrono::milliseconds(kLongQuietMs * 3 / 2));
    const uint64_t before = poller.Reads();
    DriveReleasingOnceTheDriverWaits([&] { poller.Release(); }, kLongQuietMs);
    EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
}

// The effect reads the clock through a copy of the library of its own, inside its module: its pollers are
// waited for all the same.
TEST_F(DrivenClock, APollerOfAModuleWithItsOwnCopyIsWaitedFor) {
    ClockPollerModule module;
    module.KeepBusy();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietMs));
    const uint64_t before = module.Reads();
    DriveReleasingOnceTheDriverWaits([&] { module.Release(); });
    EXPECT_GE(module.Reads() + kReadInFlight, before + kReads);
}

TEST_F(DrivenClock, AWaitingPollerIsWaitedForItsReads) {
    Poller poller;
    const uint64_t before = poller.Reads();
    macos::DriveSystemClock(kTimelineMs + 1);
    macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
    EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
}

// A thread that reads the clock as its body says and then goes on as it will be while the driver
// waits, until it is told to stop.
class ReaderThread {
  public:
    using Body = std::function<void(ReaderThread&)>;
    explicit ReaderThread(const Body& body) : m_thread([this, body] { body(*this); }) {
        while (!m_settled) std::this_thread::sleep_for(1ms);
    }
    ~ReaderThread() {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // For the body: done reading; from here it is as the driver finds it.
    void Settled() { m_settled = true; }
    bool Stopping() const { return m_stop; }
    void AwaitStop() {
        std::unique_lock guard(m_lock);
        m_wake.wait(guard, [&] { return m_stop.load(); });
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_settled{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void ReadTimes(int times) {
    for (int i = 0; i < times; ++i) {
        macos::SystemClockMilliseconds();
        std::this_thread::sleep_for(1ms);
    }
}

struct NonPollerCase {
    const char* name;
    ReaderThread::Body body;
};

// Threads that do not poll the clock do not hold the driver for the quiet time: ones that read it once
// (and then end, sleep on a condition, keep waking, or compute), and a poller that has stopped
// reading it but still runs its passes, as the brush's threads do between strokes.
TEST_F(DrivenClock, ThreadsThatDoNotPollTheClockDoNotHoldTheDriver) {
    // A driver that waited for one would take the quiet time: far longer than a loaded machine needs.
    constexpr int kLongQuietMs = 20000;
    const NonPollerCase cases[] = {
        {"read once and ended",
         [](ReaderThread& t) {
             ReadTimes(1);
             t.Settled();
         }},
        {"read once and sleeps on a condition",
         [](ReaderThread& t) {
             ReadTimes(1);
             t.Settled();
             t.AwaitStop();
         }},
        {"read once and keeps waking",
         [](ReaderThread& t) {
             ReadTimes(1);
             t.Settled();
             while (!t.Stopping()) std::this_thread::sleep_for(1ms);
         }},
        {"read once and computes",
         [](ReaderThread& t) {
             ReadTimes(1);
             t.Settled();
             while (!t.Stopping()) {
             }
         }},
        {"polled and runs its passes without reading",
         [](ReaderThread& t) {
             ReadTimes(20);
             t.Settled();
             while (!t.Stopping()) std::this_thread::sleep_for(1ms);
         }},
    };
    for (const NonPollerCase& c : cases) {
        ReaderThread reader(c.body);
        macos::DriveSystemClock(kTimelineMs + 1);
        const auto start = Steady::now();
        macos::AwaitClockReaders(kReads, kLongQuietMs, kLimitMs);
        EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(kLongQuietMs / 2)) << c.name;
    }
}

// A poller asleep once for a while (less than the quiet time) is waited for until it reads again.
TEST_F(DrivenClock, APollerAsleepOnceIsWaitedFor) {
    constexpr int kLongQuietMs = 5000;
    Poller poller;
    poller.SleepOnce(400ms);
    const uint64_t before = poller.Reads();
    macos::DriveSystemClock(kTimelineMs + 1);
    macos::AwaitClockReaders(kReads, kLongQuietMs, kLimitMs);
    EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
}

// A poller whose passes hand work to another thread and wait for it (waking several times a pass without
// a read in between) is waited for all the same.
TEST_F(DrivenClock, APollerThatWaitsForItsWorkerInEachPassIsWaitedFor) {
    std::mutex lock;
    std::condition_variable handed;
    int jobs = 0;  // handed and not done
    bool stop = false;
    std::thread worker([&] {
        std::unique_lock guard(lock);
        while (!stop) {
            handed.wait(guard, [&] { return jobs > 0 || stop; });
            if (jobs == 0) continue;
            guard.unlock();
            std::this_thread::sleep_for(1ms);  // the job
            guard.lock();
            --jobs;
            handed.notify_all();
        }
    });
    auto handOverTenJobs = [&] {
        for (int i = 0; i < 10; ++i) {
            std::unique_lock guard(lock);
            ++jobs;
            handed.notify_all();
            handed.wait(guard, [&] { return jobs == 0; });
        }
    };
    {
        Poller poller(handOverTenJobs);
        const uint64_t before = poller.Reads();
        macos::DriveSystemClock(kTimelineMs + 1);
        macos::AwaitClockReaders(kReads, kQuietMs, kLimitMs);
        EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    handed.notify_all();
    worker.join();
}

// A poller the machine starves (the lowest priority, and a busy thread on its processor: it gets a pass
// in only every few tens of milliseconds, and is ready but not running in between) is waited for until
// it has run its passes.
TEST_F(DrivenClock, APollerStarvedByTheMachineIsWaitedFor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);

    Poller poller;
    const sched_param lowest{};
    ASSERT_EQ(pthread_setschedparam(poller.Handle(), SCHED_IDLE, &lowest), 0);
    ASSERT_EQ(pthread_setaffinity_np(poller.Handle(), sizeof one, &one), 0);
    std::atomic<bool> hogging{false};
    std::atomic<bool> released{false};
    std::thread hog([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        hogging = true;
        while (!released) {
        }
        const sched_param normal{};
        pthread_setschedparam(poller.Handle(), SCHED_OTHER, &normal);  // on a loaded machine, sooner done
    });
    while (!hogging) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietMs));
    const uint64_t before = poller.Reads();
    DriveReleasingOnceTheDriverWaits([&] { released = true; });
    EXPECT_GE(poller.Reads() + kReadInFlight, before + kReads);
    hog.join();
}

}  // namespace

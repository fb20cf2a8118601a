// The pointer stand-in: values a driver sets reach every reader of the session, and only that session.

#include "macos/Pointer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <thread>

#include "SessionForTest.h"

namespace {

using macos::PointerLocation;

void SayReady(int readyFd) {
    const char byte = 1;
    if (write(readyFd, &byte, 1) != 1) _exit(1);
}

// A forked process of the test's session that runs `body` and never returns from it; `body` says when
// it is ready on the descriptor it is given. Killed and reaped at the latest when the test ends.
class ChildOfTheSession {
  public:
    explicit ChildOfTheSession(void (*body)(int readyFd)) {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            body(ready[1]);
            _exit(1);
        }
        close(ready[1]);  // a child that fails ends the read
        char byte = 0;
        m_ready = m_pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ChildOfTheSession(const ChildOfTheSession&) = delete;
    ChildOfTheSession& operator=(const ChildOfTheSession&) = delete;
    ~ChildOfTheSession() { End(); }

    bool Ready() const { return m_ready; }
    /// Whether the child was there to end.
    bool End() {
        if (m_pid <= 0) return false;
        kill(m_pid, SIGKILL);
        int status = 0;
        const bool reaped = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return reaped;
    }

  private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

TEST(SystemPointer, StartsAtRestAndReportsWhatTheDriverSets) {
    SessionForTest session;
    const auto& pointer = macos::SystemPointer();
    EXPECT_EQ(pointer.PressedMouseButtons(), 0u);
    EXPECT_EQ(pointer.ModifierFlags(), 0u);
    macos::SetSystemPointerLocation({-12.5f, 640.25f});
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit | macos::kThirdButtonBit);
    macos::SetSystemModifierFlags(macos::kShiftKeyFlag | macos::kCommandKeyFlag);
    EXPECT_EQ(pointer.Location().x, -12.5f);
    EXPECT_EQ(pointer.Location().y, 640.25f);
    EXPECT_EQ(pointer.PressedMouseButtons(), macos::kPrimaryButtonBit | macos::kThirdButtonBit);
    EXPECT_EQ(pointer.ModifierFlags(), macos::kShiftKeyFlag | macos::kCommandKeyFlag);
}

// The headless host and the plug-in it loads keep separate copies of this library, and a driver may be
// another program: the state must live outside the process.
TEST(SystemPointer, AnotherProcessOfTheSessionSetsIt) {
    SessionForTest session;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        macos::SetSystemPointerLocation({3.0f, 4.0f});
        macos::SetSystemPressedMouseButtons(macos::kSecondaryButtonBit);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(macos::SystemPointer().Location().x, 3.0f);
    EXPECT_EQ(macos::SystemPointer().Location().y, 4.0f);
    EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), macos::kSecondaryButtonBit);
}

TEST(SystemPointer, SessionsDoNotShareIt) {
    {
        SessionForTest first;
        macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
        ASSERT_EQ(macos::SystemPointer().PressedMouseButtons(), macos::kPrimaryButtonBit);
    }
    SessionForTest second;
    EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), 0u);
}

// A driver tells a poller that stopped from one that hangs by whether its thread is still there, in this
// process or in another one of the session; its own reads do not count.
TEST(SystemPointer, APollerIsThereUntilItsThreadEnds) {
    SessionForTest session;
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kNone) << "nobody has read it";
    macos::SystemPointer().Location();
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kNone) << "only the caller has";
    {
        std::promise<void> read, release;
        std::thread poller([&] {
            macos::SystemPointer().Location();
            read.set_value();
            release.get_future().wait();  // there, reading nothing
        });
        read.get_future().wait();
        EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kRunning) << "a thread of this process";
        release.set_value();
        poller.join();
    }
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kNone) << "its thread ended";
    ChildOfTheSession child([](int readyFd) {
        macos::SystemPointer().Location();
        SayReady(readyFd);
        for (;;) pause();
    });
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kRunning) << "a thread of another process";
    ASSERT_TRUE(child.End());
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kNone) << "its process ended";
}

// The kernel shows a thread a while after it has begun to end: a joined thread for a moment, and a
// process's first thread until the process's last one ends. Either has ended, and is no poller.
TEST(SystemPointer, AThreadThatHasBegunToEndIsNoPoller) {
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer's runtime cannot join a process's first thread, nor see a thread leave by the exit
    // call alone: the child aborts in the runtime's own check before it is ready.
    GTEST_SKIP() << "a child that joins its first thread cannot run under ThreadSanitizer";
#endif
    SessionForTest session;
    ChildOfTheSession child([](int readyFd) {
        macos::SystemPointer().Location();
        static pthread_t first;
        static int ready;
        first = pthread_self();
        ready = readyFd;
        const auto keepProcess = [](void*) -> void* {
            pthread_join(first, nullptr);  // returns once the first thread has begun to end
            SayReady(ready);
            for (;;) pause();
        };
        pthread_t keeper;
        if (pthread_create(&keeper, nullptr, keepProcess, nullptr) != 0) _exit(1);
        syscall(SYS_exit, 0);  // this thread alone, with no unwinding through the test's frames
    });
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(macos::PointerPollerState(), macos::PointerPoller::kNone);
}

// A reader never sees the x of one location with the y of another.
TEST(PointerStandIn, LocationIsNeverTorn) {
    macos::PointerStandIn pointer;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) pointer.SetLocation({float(i), float(-i)});
        done = true;
    });
    int torn = 0;
    while (!done) {
        const PointerLocation location = pointer.Location();
        if (location.y != -location.x) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(pointer.Location().x, 19999.0f);
}

// A driver waits for a poller by the reads of the location; setting values and reading the buttons or
// the modifiers are no reads of it.
TEST(PointerStandIn, CountsTheReadsOfItsLocation) {
    macos::PointerStandIn pointer;
    EXPECT_EQ(pointer.LocationReads(), 0u);
    pointer.SetLocation({1.0f, 2.0f});
    pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
    pointer.PressedMouseButtons();
    pointer.ModifierFlags();
    EXPECT_EQ(pointer.LocationReads(), 0u);
    std::thread poller([&] {
        for (int i = 0; i < 3; ++i) pointer.Location();
    });
    poller.join();
    EXPECT_EQ(pointer.LocationReads(), 3u);
}

}  // namespace

/*
 * These tests exercise the OX_Thread base through CountingThread, whose Bind starts a thread that
 * runs Body. Body sets busy and finished around its run and reads stopRequested, so the tests can
 * watch how Launch, Wait and Kill move the shared flags and the thread object.
 */
#include "foundation/OX_Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A body that counts its runs and, when asked, loops until it is told to stop.
class CountingThread : public OX_Thread {
  public:
    explicit CountingThread(bool loopUntilStop = false) : m_loopUntilStop(loopUntilStop) {}
    // Kill in the destructor ends the thread before the members that Body touches are destroyed.
    ~CountingThread() override { Kill(); }

    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};

  protected:
    void Bind() override {
        // The lambda captures this, so the object must outlive the thread, which the destructor's
        // Kill ensures.
        StartThread([this] { Body(); });
    }

  private:
    void Body() {
        // The flags are reset at the start of each run, so a relaunched body reports its own run.
        finished = false;
        sawStop = false;
        busy = true;
        ++runs;
        while (m_loopUntilStop && !stopRequested) {
            std::this_thread::yield();
        }
        // This records whether the loop ended because a stop was requested.
        sawStop = stopRequested.load();
        busy = false;
        finished = true;
    }

    bool m_loopUntilStop;
};

TEST(OX_Thread, KillOfAThreadNeverLaunchedChangesNothing) {
    CountingThread thread;
    thread.Kill();
    EXPECT_FALSE(thread.stopRequested);
    EXPECT_FALSE(thread.pauseRequested);
    EXPECT_FALSE(thread.busy);
    EXPECT_FALSE(thread.finished);
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(thread.runs, 0);
}

TEST(OX_Thread, WaitJoinsTheBodyAndKeepsTheThreadObject) {
    CountingThread thread;
    thread.Launch();
    thread.Wait();
    EXPECT_EQ(thread.runs, 1);
    EXPECT_TRUE(thread.finished);
    EXPECT_FALSE(thread.busy);
    EXPECT_TRUE(thread.HasThread());
    EXPECT_FALSE(thread.stopRequested);
    thread.Kill();
    EXPECT_FALSE(thread.HasThread());
    EXPECT_TRUE(thread.stopRequested) << "Kill of an existing thread object sets the stop flag";
}

TEST(OX_Thread, KillStopsALoopingBody) {
    CountingThread thread(true);
    thread.Launch();
    // Waiting until the body is running makes Kill's stop flag the thing that ends the loop.
    while (!thread.busy && !thread.finished) {
        std::this_thread::yield();
    }
    thread.Kill();
    EXPECT_TRUE(thread.sawStop);
    EXPECT_TRUE(thread.finished);
    EXPECT_FALSE(thread.HasThread());
}

TEST(OX_Thread, LaunchRestartsAndLeavesTheStopFlagToTheSubclass) {
    CountingThread thread(true);
    thread.Launch();
    thread.Launch();
    EXPECT_TRUE(thread.stopRequested) << "the relaunch's Kill sets the flag and nothing clears it";
    thread.Kill();
    EXPECT_EQ(thread.runs, 2);

    // The flag is cleared by hand because Launch leaves it set.
    thread.stopRequested = false;
    thread.Launch();
    while (thread.runs < 3) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(thread.sawStop);
    EXPECT_FALSE(thread.finished) << "a cleared stop flag keeps the new body running";
    thread.Kill();
    EXPECT_EQ(thread.runs, 3);
    EXPECT_TRUE(thread.sawStop);
}

}  // namespace

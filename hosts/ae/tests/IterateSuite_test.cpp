/*
 * Tests of the host's AEGP_IterateSuite1 as a plug-in calls it through a suite handler. They check
 * that every iteration runs once on a thread index below the set count, that iteration 0 runs on
 * the caller while workers overlap it, and that an error ends the pass. They also check that
 * nested and concurrent passes complete, and that the host can make a chosen call fail or make the
 * abort callback fire. Callbacks get a per-test record as refcon, and its atomics and mutex let
 * worker threads write to it together.
 */
#include "aehost/IterateSuite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

// One pass shares this record across threads: per-iteration visit counts, the thread indices seen,
// and a failAt/failWith pair that makes one iteration fail.
struct Record {
    std::vector<std::atomic<int>> visits;
    std::mutex mutex;
    std::set<int> threads;
    std::atomic<bool> threadZeroRanFirst{false};
    std::atomic<int> threadOfIterationZero{-1};
    std::atomic<int> calls{0};
    int failAt = -1;
    PF_Err failWith = 0;
    // visits is sized once here, because atomics can be neither copied nor moved when a vector
    // grows.
    explicit Record(int n) : visits(size_t(n)) {}
};

PF_Err Visit(void* refcon, A_long thread, A_long i, A_long) {
    auto& r = *static_cast<Record*>(refcon);
    // calls++ gives the old count, so this flag is set only when the very first call of the pass
    // is iteration 0 on thread 0.
    if (r.calls++ == 0 && thread == 0 && i == 0) r.threadZeroRanFirst = true;
    if (i == 0) r.threadOfIterationZero = thread;
    ++r.visits[size_t(i)];
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.threads.insert(thread);
    }
    // failAt is -1 by default and matches no index, so every iteration succeeds unless a test sets
    // it.
    return i == r.failAt ? r.failWith : PF_Err_NONE;
}

// Waits (a bounded time, so that a host that never gets there fails rather than hangs) until done().
template <typename Done>
bool WaitFor(Done done) {
    // Twenty seconds bounds every wait, so a host that never reaches the awaited state makes the
    // test fail instead of hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

class IterateSuiteTest : public ::testing::Test {
  protected:
    aehost::AeHost m_host;
    // Declared after m_host, so the handler is built from a host that already exists, since
    // members initialise in declaration order.
    AEGP_SuiteHandler m_suites{m_host.Basic()};
    const AEGP_IterateSuite1& Iterate() { return m_suites.Get<AEGP_IterateSuite1>(); }
};

TEST_F(IterateSuiteTest, EveryIterationOnceOnAtMostTheThreadCountWithIterationZeroOnThreadZero) {
    // Thread counts 1 to 64 are crossed with an empty pass, small passes and a pass of 1000, far
    // more than any thread count.
    for (int threads : {1, 2, 7, 64}) {
        m_host.Iterate().SetThreadCount(threads);
        A_long reported = 0;
        ASSERT_EQ(Iterate().AEGP_GetNumThreads(&reported), PF_Err_NONE);
        EXPECT_EQ(reported, threads);
        for (int count : {0, 1, 5, 1000}) {
            Record r(count);
            ASSERT_EQ(Iterate().AEGP_IterateGeneric(count, &r, Visit), PF_Err_NONE);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(r.visits[size_t(i)].load(), 1) << threads << "/" << count;
            // An empty pass runs nothing, so there is no iteration 0 and no thread to check.
            if (count == 0) continue;
            EXPECT_EQ(r.threadOfIterationZero.load(), 0) << "the calling thread always takes iteration 0";
            if (threads == 1) {
                EXPECT_TRUE(r.threadZeroRanFirst) << "one thread runs them in order";
            }
            for (int t : r.threads) EXPECT_TRUE(t >= 0 && t < threads);
        }
    }
}

// The workers do not wait for the caller's iteration 0: one of them starts while it runs.
struct Overlap {
    std::atomic<bool> otherStarted{false};
};

PF_Err WaitForAnotherIteration(void* refcon, A_long, A_long i, A_long) {
    auto& overlap = *static_cast<Overlap*>(refcon);
    // The comma expression sets the flag and then returns no error.
    if (i != 0) return overlap.otherStarted = true, PF_Err_NONE;
    // Iteration 0 waits until another iteration has started. If workers were held until it
    // returned, WaitFor would give up and the pass would fail with 42.
    return WaitFor([&] { return overlap.otherStarted.load(); }) ? PF_Err_NONE : 42;
}

TEST_F(IterateSuiteTest, WorkersStartWhileTheCallerRunsIterationZero) {
    m_host.Iterate().SetThreadCount(8);
    Overlap overlap;
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(64, &overlap, WaitForAnotherIteration), PF_Err_NONE);
}

// Every iteration fails with its own code; iterations other than 0 may be held until iteration 0 returns.
struct Failures {
    bool allFail = false;
    std::atomic<bool> zeroReturned{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::set<PF_Err> returned;
};

PF_Err FailOrWaitForZero(void* refcon, A_long, A_long i, A_long) {
    auto& f = *static_cast<Failures*>(refcon);
    ++f.started;
    PF_Err err = PF_Err_NONE;
    if (f.allFail) {
        // Each iteration fails with 1000 plus its index, so the returned error shows which
        // iteration it came from.
        err = PF_Err(1000 + i);
        std::lock_guard<std::mutex> lock(f.mutex);
        f.returned.insert(err);
    } else if (i == 0) {
        err = 9;
        f.zeroReturned = true;
    } else if (!WaitFor([&] { return f.zeroReturned.load(); })) {
        err = 42;
    }
    ++f.finished;
    return err;
}

TEST_F(IterateSuiteTest, FirstErrorStopsThePass) {
    m_host.Iterate().SetThreadCount(1);
    Record serial(100);
    serial.failAt = 3, serial.failWith = 7;
    // With one thread the iterations run in order, so iteration 3's error 7 ends the pass after
    // four calls, 0 to 3.
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(100, &serial, Visit), 7);
    EXPECT_EQ(serial.calls.load(), 4) << "no iteration after the failing one";
    m_host.Iterate().SetThreadCount(8);
    Failures all;
    all.allFail = true;
    const PF_Err err = Iterate().AEGP_IterateGeneric(100000, &all, FailOrWaitForZero);
    // When every iteration fails, each of the 8 threads runs at most one, so at most 8 of the
    // 100000 iterations start.
    EXPECT_LE(all.started.load(), 8) << "a thread whose iteration failed starts no other";
    EXPECT_EQ(all.returned.count(err), 1u) << "the call returns an error an iteration returned";
    Failures first;
    // Workers wait until iteration 0 has returned its 9, so any error they could add comes later,
    // and 9 must still be the result.
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(100000, &first, FailOrWaitForZero), 9)
        << "the error of the caller's iteration 0 is the pass's, though the workers ran beside it";
    EXPECT_EQ(first.finished.load(), first.started.load())
        << "iterations begun are finished before it returns";
}

// The host fails the n-th call from now, once: that call runs no item and returns the error.
TEST_F(IterateSuiteTest, TheNthCallFailsOnceWithoutRunningAnItem) {
    // Arms a failure of error 513 for the second call from now; the calls before and after it run
    // normally.
    m_host.Iterate().FailNthIteration(2, 513);
    Record first(3), second(3), third(3);
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(3, &first, Visit), PF_Err_NONE);
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(3, &second, Visit), 513);
    EXPECT_EQ(second.calls.load(), 0) << "no item ran";
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(3, &third, Visit), PF_Err_NONE);
    EXPECT_EQ(third.calls.load(), 3);
    m_host.Iterate().FailNthIteration(1, 513);
    // Arming with 1 and then with 0 leaves nothing armed, so the next call succeeds.
    m_host.Iterate().FailNthIteration(0, 513);
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(3, &third, Visit), PF_Err_NONE) << "turned off";
}

PF_Err Nested(void* refcon, A_long, A_long, A_long) {
    Record inner(10);
    // The refcon is the suite itself, so each outer iteration runs a whole inner pass of 10, and
    // returns 99 if any inner iteration ran other than once.
    auto* suite = static_cast<const AEGP_IterateSuite1*>(refcon);
    const PF_Err err = suite->AEGP_IterateGeneric(10, &inner, Visit);
    for (auto& v : inner.visits)
        if (v.load() != 1) return 99;
    return err;
}

TEST_F(IterateSuiteTest, AnIterationInsideAnIterationCompletes) {
    m_host.Iterate().SetThreadCount(4);
    const AEGP_IterateSuite1& suite = Iterate();
    // const_cast is needed only to pass the suite as the refcon; Nested reads it back as const.
    EXPECT_EQ(suite.AEGP_IterateGeneric(16, const_cast<AEGP_IterateSuite1*>(&suite), Nested), PF_Err_NONE);
}

TEST_F(IterateSuiteTest, TwoRenderThreadsIterateAtOnce) {
    m_host.Iterate().SetThreadCount(4);
    const AEGP_IterateSuite1& suite = Iterate();
    Record a(5000), b(5000);
    // Two threads start passes on the same suite at once. For each index the two records' visit
    // counts must add up to 2.
    std::thread other([&] { EXPECT_EQ(suite.AEGP_IterateGeneric(5000, &b, Visit), PF_Err_NONE); });
    EXPECT_EQ(suite.AEGP_IterateGeneric(5000, &a, Visit), PF_Err_NONE);
    other.join();
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(a.visits[size_t(i)] + b.visits[size_t(i)], 2);
}

TEST_F(IterateSuiteTest, AbortFiresOnTheKthPollAndStaysFired) {
    const PF_InteractCallbacks inter = m_host.Abort().Callbacks();
    // Before FireOnPoll, abort reports no error, but these calls still count as polls.
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE) << "never fires unless told";
    m_host.Abort().FireOnPoll(3);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    // The third poll after arming fires. The abort then stays fired, so progress reports the
    // cancel too.
    EXPECT_EQ(inter.abort(nullptr), PF_Interrupt_CANCEL);
    EXPECT_EQ(inter.progress(nullptr, 1, 2), PF_Interrupt_CANCEL);
    // FireOnPoll(0) disarms. Polls counts all six calls, including the progress call and those
    // before arming.
    m_host.Abort().FireOnPoll(0);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(m_host.Abort().Polls(), 6);
}

}  // namespace

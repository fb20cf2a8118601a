// The host driver of row passes against the headless host's iterate suite and abort check.
#include "foundation/RowPass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "aehost/AeHost.h"

namespace {

class IterateRowsTest : public ::testing::Test {
  protected:
    // Only the abort callbacks are filled in; IterateRows polls for an abort through them.
    PF_InData InData() {
        PF_InData in{};
        in.inter = m_host.Abort().Callbacks();
        return in;
    }
    aehost::AeHost m_host;
};

TEST_F(IterateRowsTest, EachItemOnceWithEveryThreadCount) {
    const PF_InData in = InData();
    for (int threads : {1, 2, 7, 64}) {
        m_host.Iterate().SetThreadCount(threads);
        // The counters are atomic because worker threads bump them concurrently.
        std::vector<std::atomic<int>> visits(777);
        EXPECT_EQ(IterateRows(m_host.Basic(), &in, 777,
                              [&](const RowPassCall& c) {
                                  ++visits[size_t(c.index)];
                                  // A wrong total turns into error 99, so a count mismatch fails
                                  // the pass.
                                  return c.count == 777 ? PF_Err_NONE : 99;
                              }),
                  PF_Err_NONE);
        for (auto& v : visits) ASSERT_EQ(v.load(), 1);
    }
    // Every suite IterateRows acquired has been released.
    EXPECT_EQ(m_host.Suites().Outstanding(), 0);
}

TEST_F(IterateRowsTest, ThreadZeroPollsBeforeEachItemAndTheAbortEndsThePass) {
    m_host.Iterate().SetThreadCount(1);
    const PF_InData in = InData();
    // The third abort poll reports an abort.
    m_host.Abort().FireOnPoll(3);
    std::vector<int> ran;
    const long pollsBefore = m_host.Abort().Polls();
    EXPECT_EQ(IterateRows(m_host.Basic(), &in, 100,
                          [&](const RowPassCall& c) { return ran.push_back(c.index), 0; }),
              PF_Interrupt_CANCEL);
    // With one thread, the polls before items 0 and 1 pass, and the third, before item 2, reports
    // the abort.
    EXPECT_EQ(ran, (std::vector<int>{0, 1})) << "the third poll reported the abort before item 2";
    EXPECT_EQ(m_host.Abort().Polls() - pollsBefore, 3);
}

TEST_F(IterateRowsTest, WorkersNeverPollAndStartNothingOnceTheAbortIsKnown) {
    m_host.Iterate().SetThreadCount(8);
    const PF_InData in = InData();
    // Thread 0 polls before its iteration 0, while the workers may already have begun theirs: each of those
    // is held until the abort is known, and after that no item may start.
    m_host.Abort().FireOnPoll(1);
    std::atomic<int> ran{0}, ranOnThreadZero{0}, missedTheAbort{0};
    EXPECT_EQ(IterateRows(m_host.Basic(), &in, 100000,
                          [&](const RowPassCall& c) {
                              ++ran;
                              if (c.threadIndex == 0) ++ranOnThreadZero;
                              // Each item spins until it sees the abort, for at most 20 seconds,
                              // so an item that never learns of it is counted as missed.
                              const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                              while (!c.Aborted() && std::chrono::steady_clock::now() < giveUp)
                                  std::this_thread::yield();
                              if (!c.Aborted()) ++missedTheAbort;
                              return PF_Err_NONE;
                          }),
              PF_Interrupt_CANCEL);
    EXPECT_EQ(ranOnThreadZero.load(), 0) << "the first poll reported the abort before item 0";
    // Thread 0 runs nothing, so at most the 7 other threads' first items ran.
    EXPECT_LE(ran.load(), 7) << "only the items the workers had begun before the abort";
    EXPECT_EQ(missedTheAbort.load(), 0);
    // With FireOnPoll(0) the pass runs to the end.
    m_host.Abort().FireOnPoll(0);
    const long pollsBefore = m_host.Abort().Polls();
    std::atomic<int> threadZeroItems{0};
    EXPECT_EQ(IterateRows(m_host.Basic(), &in, 100000,
                          [&](const RowPassCall& c) {
                              if (c.threadIndex == 0) ++threadZeroItems;
                              return PF_Err_NONE;
                          }),
              PF_Err_NONE);
    EXPECT_EQ(m_host.Abort().Polls() - pollsBefore, threadZeroItems.load())
        << "one poll per item of thread 0 only";
}

TEST_F(IterateRowsTest, FirstErrorWins) {
    m_host.Iterate().SetThreadCount(1);
    std::vector<int> ran;
    // No in data is given.
    const PF_Err err = IterateRows(m_host.Basic(), nullptr, 10, [&](const RowPassCall& c) {
        ran.push_back(c.index);
        // Items 2 and 3 would fail with 5 and 6. The pass stops at 2, so item 3 never runs and 5
        // is returned.
        return c.index == 2 ? 5 : c.index == 3 ? 6 : PF_Err_NONE;
    });
    EXPECT_EQ(err, 5);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(IterateRowsTest, MissingSuiteRunsNothingAndReturns516) {
    // Without the iterate suite no item runs. The suite is restored afterwards for the fixture's
    // teardown.
    m_host.Suites().Withdraw<AEGP_IterateSuite1>();
    bool ran = false;
    EXPECT_EQ(
        IterateRows(m_host.Basic(), nullptr, 3, [&](const RowPassCall&) { return ran = true, PF_Err_NONE; }),
        PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(ran);
    m_host.Suites().Restore<AEGP_IterateSuite1>();
}

}  // namespace

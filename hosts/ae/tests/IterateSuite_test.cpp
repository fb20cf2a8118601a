#include "aehost/IterateSuite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

struct Record {
    std::vector<std::atomic<int>> visits;
    std::mutex mutex;
    std::set<int> threads;
    std::atomic<bool> threadZeroRanFirst{false};
    std::atomic<int> calls{0};
    int failAt = -1;
    PF_Err failWith = 0;
    explicit Record(int n) : visits(size_t(n)) {}
};

PF_Err Visit(void* refcon, A_long thread, A_long i, A_long) {
    auto& r = *static_cast<Record*>(refcon);
    if (r.calls++ == 0 && thread == 0 && i == 0) r.threadZeroRanFirst = true;
    ++r.visits[size_t(i)];
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.threads.insert(thread);
    }
    return i == r.failAt ? r.failWith : PF_Err_NONE;
}

class IterateSuiteTest : public ::testing::Test {
  protected:
    aehost::AeHost m_host;
    AEGP_SuiteHandler m_suites{m_host.Basic()};
    const AEGP_IterateSuite1& Iterate() { return m_suites.Get<AEGP_IterateSuite1>(); }
};

TEST_F(IterateSuiteTest, EveryIterationOnceOnAtMostTheThreadCountWithThreadZeroFirst) {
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
            if (count == 0) continue;
            EXPECT_TRUE(r.threadZeroRanFirst) << "thread index 0 always takes part";
            for (int t : r.threads) EXPECT_TRUE(t >= 0 && t < threads);
        }
    }
}

TEST_F(IterateSuiteTest, FirstErrorStopsThePass) {
    m_host.Iterate().SetThreadCount(1);
    Record serial(100);
    serial.failAt = 3, serial.failWith = 7;
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(100, &serial, Visit), 7);
    EXPECT_EQ(serial.calls.load(), 4) << "no iteration after the failing one";
    m_host.Iterate().SetThreadCount(8);
    Record first(100000);
    first.failAt = 0, first.failWith = 9;
    EXPECT_EQ(Iterate().AEGP_IterateGeneric(100000, &first, Visit), 9);
    EXPECT_EQ(first.calls.load(), 1) << "an error of iteration 0 ends the pass before the workers start";
}

PF_Err Nested(void* refcon, A_long, A_long, A_long) {
    Record inner(10);
    auto* suite = static_cast<const AEGP_IterateSuite1*>(refcon);
    const PF_Err err = suite->AEGP_IterateGeneric(10, &inner, Visit);
    for (auto& v : inner.visits)
        if (v.load() != 1) return 99;
    return err;
}

TEST_F(IterateSuiteTest, AnIterationInsideAnIterationCompletes) {
    m_host.Iterate().SetThreadCount(4);
    const AEGP_IterateSuite1& suite = Iterate();
    EXPECT_EQ(suite.AEGP_IterateGeneric(16, const_cast<AEGP_IterateSuite1*>(&suite), Nested), PF_Err_NONE);
}

TEST_F(IterateSuiteTest, TwoRenderThreadsIterateAtOnce) {
    m_host.Iterate().SetThreadCount(4);
    const AEGP_IterateSuite1& suite = Iterate();
    Record a(5000), b(5000);
    std::thread other([&] { EXPECT_EQ(suite.AEGP_IterateGeneric(5000, &b, Visit), PF_Err_NONE); });
    EXPECT_EQ(suite.AEGP_IterateGeneric(5000, &a, Visit), PF_Err_NONE);
    other.join();
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(a.visits[size_t(i)] + b.visits[size_t(i)], 2);
}

TEST_F(IterateSuiteTest, AbortFiresOnTheKthPollAndStaysFired) {
    const PF_InteractCallbacks inter = m_host.Abort().Callbacks();
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE) << "never fires unless told";
    m_host.Abort().FireOnPoll(3);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(inter.abort(nullptr), PF_Interrupt_CANCEL);
    EXPECT_EQ(inter.progress(nullptr, 1, 2), PF_Interrupt_CANCEL);
    m_host.Abort().FireOnPoll(0);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(m_host.Abort().Polls(), 6);
}

}  // namespace

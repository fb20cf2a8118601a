/*
 * These tests drive OX_Multithread pools through SetTask with plain callbacks that receive a
 * user-data pointer, the worker index, the task index and the task count. Most callbacks write
 * into a TaskLog, which ExpectEachIndexOnce checks once the task is over. The constructor flags
 * choose whether SetTask waits for the task to end and whether workers are kept between tasks. A
 * pool that does not wait needs WaitForCompletion before its results are read. Static ranges give
 * each worker a fixed contiguous share, while dynamic hand-out leaves the split to the pool.
 */
#include "foundation/OX_Multithread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// orderOf holds one vector per worker, so every worker index passed to LogIndex must stay below
// this; the tests that use LogIndex have at most eight workers.
constexpr int kMaxWorkers = 16;

// What a task saw: how often each index ran, on which worker, and each worker's order.
struct TaskLog {
    // hits is sized up front because atomics cannot be copied or moved; workerOf starts at -1 so
    // an index that never ran fails the EXPECT_GE check.
    explicit TaskLog(int count) : hits(count), workerOf(count, -1) {}

    std::vector<std::atomic<int>> hits;
    std::vector<int> workerOf;
    // Each vector is appended to only by calls that carry its worker index, which is why the
    // vectors take no lock.
    std::vector<int> orderOf[kMaxWorkers];
    std::atomic<int> calls{0};
    std::atomic<int> badTaskCount{0};
    // Set by the test before SetTask; any call whose taskCount argument differs from it is counted
    // in badTaskCount.
    int expectedCount = 0;
};

void LogIndex(void* userData, int threadIndex, int index, int taskCount) {
    auto& log = *static_cast<TaskLog*>(userData);
    ++log.calls;
    if (taskCount != log.expectedCount) {
        ++log.badTaskCount;
    }
    // hits is atomic so that an index run twice on two workers shows up as 2 rather than being
    // lost in a race.
    ++log.hits[index];
    log.workerOf[index] = threadIndex;
    log.orderOf[threadIndex].push_back(index);
}

// activeParts is the exclusive upper bound for the worker index that each task index may have run
// on.
void ExpectEachIndexOnce(const TaskLog& log, int count, int activeParts) {
    EXPECT_EQ(log.calls, count);
    EXPECT_EQ(log.badTaskCount, 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(log.hits[i], 1) << "index " << i;
        EXPECT_GE(log.workerOf[i], 0);
        EXPECT_LT(log.workerOf[i], activeParts) << "index " << i;
    }
}

TEST(OX_Multithread, WorkerCountIsTheHardwareCountOrEightWhenItReadsZero) {
    // WorkerCountFor maps a hardware count of 0 to 8 and passes any other value through, as 1 and
    // 24 show.
    EXPECT_EQ(OX_Multithread::WorkerCountFor(0), 8);
    EXPECT_EQ(OX_Multithread::WorkerCountFor(1), 1);
    EXPECT_EQ(OX_Multithread::WorkerCountFor(24), 24);
    // A pool built without a worker count takes WorkerCountFor of the hardware count.
    OX_Multithread pool(true, true);
    EXPECT_EQ(pool.WorkerCount(), OX_Multithread::WorkerCountFor(std::thread::hardware_concurrency()));
}

struct PoolCase {
    const char* name;
    int workers;
    int count;
    bool staticRanges;
    bool keepWorkers;
};

class PoolCases : public testing::TestWithParam<PoolCase> {};

TEST_P(PoolCases, EveryIndexRunsExactlyOnceOnTheActiveWorkers) {
    const PoolCase c = GetParam();
    OX_Multithread pool(true, c.keepWorkers, c.workers);
    TaskLog log(c.count);
    log.expectedCount = c.count;
    pool.SetTask(c.count, LogIndex, &log, c.staticRanges);
    // Only as many workers take part as there are indices: for example, 8 workers and 3 indices
    // give 3 active parts.
    const int active = std::min(c.workers, c.count);
    EXPECT_EQ(pool.ActiveParts(), active);
    EXPECT_TRUE(pool.IsCompleted());
    ExpectEachIndexOnce(log, c.count, active);
    // With static ranges each worker walks its contiguous share upwards, so its recorded order
    // must be sorted; dynamic hand-out gets no such check.
    if (c.staticRanges) {
        for (int k = 0; k < active; ++k) {
            EXPECT_TRUE(std::is_sorted(log.orderOf[k].begin(), log.orderOf[k].end())) << "worker " << k;
        }
    }
    if (c.keepWorkers) {
        for (int k = 0; k < pool.WorkerCount(); ++k) {
            // A kept-worker pool starts threads only for the active parts, so worker k has a
            // thread exactly when k < active.
            EXPECT_EQ(pool.Worker(k).HasThread(), k < active) << "only the active workers start";
        }
    } else {
        EXPECT_EQ(pool.WorkerCount(), 0) << "a pool that does not keep workers ends them";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolCases,
                         testing::Values(PoolCase{"OneWorkerDynamic", 1, 37, false, true},
                                         PoolCase{"FewerIndicesThanWorkersDynamic", 8, 3, false, true},
                                         PoolCase{"FewerIndicesThanWorkersStatic", 8, 3, true, true},
                                         PoolCase{"ManyIndicesDynamic", 4, 1000, false, true},
                                         PoolCase{"ManyIndicesStatic", 5, 1001, true, true},
                                         PoolCase{"TemporaryWorkersDynamic", 6, 500, false, false},
                                         PoolCase{"TemporaryWorkersStatic", 6, 7, true, false}),
                         [](const testing::TestParamInfo<PoolCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OX_Multithread, StaticSharesOfTenOverFourWorkers) {
    OX_Multithread pool(true, true, 4);
    TaskLog log(10);
    log.expectedCount = 10;
    pool.SetTask(10, LogIndex, &log, true);
    // 10 over 4 is 2 each with 2 left over, and the leftovers go to the first workers: 3, 3, 2, 2
    // indices. EndIndex is one past each share's last index.
    const std::vector<int> expected[] = {{0, 1, 2}, {3, 4, 5}, {6, 7}, {8, 9}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(log.orderOf[k], expected[k]) << "worker " << k;
        EXPECT_EQ(pool.Worker(k).FirstIndex(), expected[k].front());
        EXPECT_EQ(pool.Worker(k).EndIndex(), expected[k].back() + 1);
    }
}

TEST(OX_Multithread, ZeroIndicesRunNothingAndStartNoThread) {
    OX_Multithread pool(true, true, 4);
    TaskLog log(1);
    pool.SetTask(0, LogIndex, &log, true);
    EXPECT_TRUE(pool.UsesStaticRanges()) << "the mode is set even when nothing runs";
    EXPECT_EQ(log.calls, 0);
    // Nothing ran, so the pool does not report the empty task as completed.
    EXPECT_FALSE(pool.IsCompleted());
    for (int k = 0; k < pool.WorkerCount(); ++k) {
        EXPECT_FALSE(pool.Worker(k).HasThread());
    }
    // The free function OX_MultithreadTask likewise calls nothing for a count of zero.
    OX_MultithreadTask(0, LogIndex, &log);
    EXPECT_EQ(log.calls, 0);
}

TEST(OX_Multithread, TemporaryPoolRunsTheTaskInItsConstructor) {
    TaskLog log(300);
    log.expectedCount = 300;
    // This constructor runs the task at once and keeps no workers afterwards, yet SetTask on the
    // same object still runs a later task in full.
    OX_Multithread pool(300, LogIndex, &log);
    ExpectEachIndexOnce(log, 300, pool.ActiveParts());
    EXPECT_EQ(pool.WorkerCount(), 0);

    TaskLog again(40);
    again.expectedCount = 40;
    pool.SetTask(40, LogIndex, &again);
    ExpectEachIndexOnce(again, 40, pool.ActiveParts());
}

void RecordThreadId(void* userData, int, int, int) {
    // Several workers insert into the set at the same time, so the mutex in the pair guards it.
    auto& ids = *static_cast<std::pair<std::mutex, std::set<std::thread::id>>*>(userData);
    std::lock_guard lock(ids.first);
    ids.second.insert(std::this_thread::get_id());
}

TEST(OX_Multithread, KeptWorkersServeManyTasksOnTheSameThreads) {
    OX_Multithread pool(true, true, 3);
    std::pair<std::mutex, std::set<std::thread::id>> ids;
    for (int pass = 0; pass < 200; ++pass) {
        TaskLog log(7 + pass % 5);
        log.expectedCount = 7 + pass % 5;
        pool.SetTask(log.expectedCount, LogIndex, &log, pass % 2 == 0);
        ExpectEachIndexOnce(log, log.expectedCount, 3);
        // Across 200 passes the thread ids seen must number at most three and never include the
        // test's own thread, so kept workers are reused and the owner runs no indices.
        pool.SetTask(3, RecordThreadId, &ids);
    }
    EXPECT_LE(ids.second.size(), 3u);
    EXPECT_FALSE(ids.second.count(std::this_thread::get_id()));
}

TEST(OX_Multithread, WorkersAsleepBetweenTasksWakeForTheNext) {
    OX_Multithread pool(true, true, 4);
    for (int pass = 0; pass < 3; ++pass) {
        // Long enough for every worker to stop looking and sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        TaskLog log(64);
        log.expectedCount = 64;
        pool.SetTask(64, LogIndex, &log, pass == 1);
        ExpectEachIndexOnce(log, 64, 4);
    }
}

TEST(OX_Multithread, APoolThatDoesNotWaitFinishesOnWaitForCompletion) {
    // false: SetTask returns before the task ends.
    OX_Multithread pool(false, true, 4);
    TaskLog first(2000);
    first.expectedCount = 2000;
    TaskLog second(999);
    second.expectedCount = 999;
    pool.SetTask(2000, LogIndex, &first);
    // A second task waits for the first rather than changing the task under running workers.
    pool.SetTask(999, LogIndex, &second);
    // Both logs are read only after this, because workers may still be running when SetTask
    // returns.
    pool.WaitForCompletion();
    EXPECT_TRUE(pool.IsCompleted());
    ExpectEachIndexOnce(first, 2000, 4);
    ExpectEachIndexOnce(second, 999, 4);
}

void ThrowAtSeven(void* userData, int, int index, int) {
    // The counter is raised before the throw, so the failing call is counted: with one worker,
    // indices 0 to 7 give 8.
    ++*static_cast<std::atomic<int>*>(userData);
    if (index == 7) {
        throw std::runtime_error("index seven");
    }
}

// With one worker the hand-out order is fixed, so stopping after the failure is exact; with several,
// how many indices other workers took before the failure was noticed depends on scheduling, so only
// the delivery of the exception and the pool's health are checked.
TEST(OX_Multithread, AnExceptionOfTheTaskReachesTheOwnerAndThePoolStaysUsable) {
    for (int workers : {1, 4}) {
        for (bool staticRanges : {false, true}) {
            OX_Multithread pool(true, true, workers);
            std::atomic<int> calls{0};
            // The task's exception comes out of SetTask on the owner's thread.
            EXPECT_THROW(pool.SetTask(100000, ThrowAtSeven, &calls, staticRanges), std::runtime_error);
            if (workers == 1) {
                EXPECT_EQ(calls, 8) << "the hand-out stops after a failure, static " << staticRanges;
            }
            TaskLog log(50);
            log.expectedCount = 50;
            pool.SetTask(50, LogIndex, &log);
            ExpectEachIndexOnce(log, 50, workers);
        }
    }
}

// Each index's output depends only on the index, so every worker count gives the same bytes.
void HashIndex(void* userData, int, int index, int) {
    // Each call writes only its own slot out[index], so workers never share an element.
    auto& out = *static_cast<std::vector<std::uint64_t>*>(userData);
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(index);
    for (int round = 0; round < 64; ++round) {
        h = (h ^ (h >> 29)) * 1099511628211ull;
    }
    out[index] = h;
}

TEST(OX_Multithread, OutputIsTheSameAtOneAndManyWorkers) {
    constexpr int kCount = 4096;
    std::vector<std::uint64_t> reference(kCount);
    OX_Multithread single(true, true, 1);
    // The single-worker run gives the reference bytes for every other worker count and mode.
    single.SetTask(kCount, HashIndex, &reference);
    for (int workers : {2, 8, 13}) {
        for (bool staticRanges : {false, true}) {
            std::vector<std::uint64_t> out(kCount);
            OX_Multithread pool(true, true, workers);
            pool.SetTask(kCount, HashIndex, &out, staticRanges);
            EXPECT_EQ(out, reference) << workers << " workers, static " << staticRanges;
        }
    }
}

TEST(OX_Multithread, DestroyingAPoolWithParkedWorkersJoinsThem) {
    std::atomic<int> calls{0};
    {
        OX_Multithread pool(true, true, 6);
        // A lambda without captures converts to the plain function pointer that SetTask takes.
        pool.SetTask(
            6, [](void* data, int, int, int) { ++*static_cast<std::atomic<int>*>(data); }, &calls);
        // KillThreads leaves no workers, and SetupThreads(6) makes six again. The two 6-index
        // tasks then add up to 12 calls before the destructor runs at the closing brace.
        pool.KillThreads();
        EXPECT_EQ(pool.WorkerCount(), 0);
        pool.SetupThreads(6);
        pool.SetTask(
            6, [](void* data, int, int, int) { ++*static_cast<std::atomic<int>*>(data); }, &calls);
    }
    EXPECT_EQ(calls, 12);
}

TEST(OX_Multithread, DestroyingAPoolThatDoesNotWaitStopsItsTask) {
    std::atomic<int> calls{0};
    {
        OX_Multithread pool(false, true, 4);
        // With 1 << 30 indices and no waiting, the destructor ends the task before every index has
        // run, so the count stays below 1 << 30.
        pool.SetTask(
            1 << 30, [](void* data, int, int, int) { ++*static_cast<std::atomic<int>*>(data); }, &calls);
    }
    EXPECT_LT(calls, 1 << 30);
}

TEST(OX_Multithread, DetermineNumberOfThreadsIsMinOfHardwareAndTaskCount) {
    const int hardware = OX_Multithread::WorkerCountFor(std::thread::hardware_concurrency());
    OX_Multithread pool(true, true, 2);
    // Before any task it returns the hardware count even though the pool has 2 workers; after a
    // 1-index task it returns 1, the smaller of hardware and task count.
    EXPECT_EQ(pool.DetermineNumberOfThreads(), hardware);
    TaskLog log(1);
    log.expectedCount = 1;
    pool.SetTask(1, LogIndex, &log);
    EXPECT_EQ(pool.DetermineNumberOfThreads(), 1);
    // Reset clears the task count and the completed flag.
    pool.Reset();
    EXPECT_EQ(pool.TaskCount(), 0);
    EXPECT_FALSE(pool.IsCompleted());
}

}  // namespace

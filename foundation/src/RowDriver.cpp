/*
 * Calls a row-range function over rows 0 to count, either on the calling thread or on threads
 * created for that one call. RunOnThreads lets every worker, the calling thread included, claim
 * chunks from a shared atomic counter and joins all threads before it returns, so the function
 * runs concurrently on separate ranges.
 */
#include "foundation/RowDriver.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Several chunks per thread keep the threads busy when rows cost unequal amounts.
constexpr int kChunksPerThread = 4;

void RunChunks(int count, int chunkRows, std::atomic<int>& next, const RowRangeFunction& rows) {
    for (;;) {
        const int first = next.fetch_add(chunkRows);
        if (first >= count) return;
        rows(first, std::min(count, first + chunkRows));
    }
}

void RunOnThreads(int threads, int count, const RowRangeFunction& rows) {
    if (count <= 0) return;
    const int workers = std::max(1, std::min(threads, count));
    if (workers == 1) {
        rows(0, count);
        return;
    }
    // For example, 100 rows on 8 workers gives 100 / 32 = 3 rows per chunk; 10 rows on 8 workers
    // gives 0, which is raised to 1.
    const int chunkRows = std::max(1, count / (workers * kChunksPerThread));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (int i = 1; i < workers; ++i) {
        pool.emplace_back([&] { RunChunks(count, chunkRows, next, rows); });
    }
    RunChunks(count, chunkRows, next, rows);
    for (std::thread& t : pool) t.join();
}

}  // namespace

void RunRowsOnCallingThread(int count, const RowRangeFunction& rows) {
    if (count > 0) rows(0, count);
}

RowDriver TemporaryThreadsRowDriver(int threads) {
    if (threads <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        // hardware_concurrency returns 0 when the count is unknown, and 8 threads are used then.
        threads = hardware == 0 ? 8 : static_cast<int>(hardware);
    }
    return [threads](int count, const RowRangeFunction& rows) { RunOnThreads(threads, count, rows); };
}

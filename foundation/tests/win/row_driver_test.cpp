/*
 * Tests RowDriver callables, which split count rows into [first, last) ranges and pass them to a
 * callback, possibly on several threads. Every driver must cover each row exactly once, with
 * non-empty ranges inside [0, count), and must not call back at all for zero rows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "foundation/RowDriver.h"

namespace {

// Every row must run exactly once, whatever the split; an empty pass must not call the rows at all.
void ExpectEachRowOnce(const RowDriver& driver, int count) {
    // The counters are atomic because ranges may run on different threads at once.
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
    std::atomic<int> calls{0};
    driver(count, [&](int first, int last) {
        ++calls;
        ASSERT_LE(0, first);
        ASSERT_LT(first, last);
        ASSERT_LE(last, count);
        for (int row = first; row < last; ++row) ++visits[row];
    });
    for (int row = 0; row < count; ++row)
        EXPECT_EQ(visits[row].load(), 1) << "row " << row << " of " << count;
    if (count == 0) {
        EXPECT_EQ(calls.load(), 0);
    }
}

TEST(RowDriver, EveryDriverRunsEachRowExactlyOnce) {
    // The drivers are the calling thread, temporary threads in explicit counts, and temporary
    // threads at the default count.
    const RowDriver drivers[] = {RunRowsOnCallingThread, TemporaryThreadsRowDriver(1),
                                 TemporaryThreadsRowDriver(3), TemporaryThreadsRowDriver(8),
                                 TemporaryThreadsRowDriver()};
    for (const RowDriver& driver : drivers) {
        for (int count : {0, 1, 2, 7, 64, 1081}) ExpectEachRowOnce(driver, count);
    }
}

}  // namespace

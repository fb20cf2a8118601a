/*
 * Tests ParallelRows, which calls a callback once per index on an OX_Multithread pool, and
 * SerialRows, which runs the indices in turn. For each pool size and count, including 0, every
 * index must be visited exactly once. An item's error code is what the pass returns, and an abort
 * flag that is already set makes the pass return PF_Interrupt_CANCEL without running anything. An
 * exception thrown by an item reaches the caller, and the pool can be used again afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "foundation/OX_Multithread.h"
#include "foundation/RowPass.h"

namespace {

TEST(ParallelRows, EachItemOnceOnAnyPool) {
    for (int workers : {1, 2, 7, 64}) {
        OX_Multithread pool(true, true, workers);
        for (int count : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
            EXPECT_EQ(
                ParallelRows(pool, count, [&](const RowPassCall& c) { return ++visits[size_t(c.index)], 0; }),
                0);
            for (auto& v : visits) ASSERT_EQ(v.load(), 1);
        }
    }
}

TEST(ParallelRows, ErrorAndAbortRules) {
    OX_Multithread pool(true, true, 4);
    // Only index 500 fails, and its 7 is what the whole pass returns.
    EXPECT_EQ(ParallelRows(pool, 1000, [](const RowPassCall& c) { return c.index == 500 ? 7 : 0; }), 7);
    std::atomic<bool> abort{true};
    std::atomic<int> ran{0};
    EXPECT_EQ(ParallelRows(
                  pool, 1000, [&](const RowPassCall&) { return ++ran, 0; }, &abort),
              PF_Interrupt_CANCEL);
    // The flag is set before the pass starts, so no item runs at all.
    EXPECT_EQ(ran.load(), 0);
    // An item that reports 517 itself stops the others too.
    EXPECT_EQ(SerialRows(10, [&](const RowPassCall& c) { return c.index == 4 ? PF_Interrupt_CANCEL : 0; }),
              PF_Interrupt_CANCEL);
}

TEST(ParallelRows, ExceptionsReachTheCaller) {
    OX_Multithread pool(true, true, 3);
    EXPECT_THROW(ParallelRows(pool, 50,
                              [](const RowPassCall& c) -> PF_Err {
                                  if (c.index == 10) throw std::runtime_error("row failed");
                                  return 0;
                              }),
                 std::runtime_error);
    EXPECT_EQ(ParallelRows(pool, 5, [](const RowPassCall&) { return 0; }), 0) << "the pool stays usable";
}

}  // namespace

// Row passes that can fail or be stopped: one driver for each source of threads. A pass is a function over
// items 0 to count - 1 (rows, or chunks of samples); the function never knows which driver ran it.
//   IterateRows   the host's "AEGP Iterate Suite": the calling thread is thread 0 and polls the host's abort
//                 check; after an abort every call returns 517; the first error wins.
//   ParallelRows  the library's worker pool (OX_Multithread): the same rules, with the abort read from a
//                 flag the caller may set.
#pragma once

#include <atomic>
#include <functional>

#include "ae/AE_Effect.h"

class OX_Multithread;

/// What one call of a pass is given.
struct RowPassCall {
    int threadIndex;
    int index;
    int count;
    /// Set once the pass is being stopped; long items should poll it and return PF_Interrupt_CANCEL.
    const std::atomic<bool>* aborted;

    bool Aborted() const { return aborted->load(std::memory_order_relaxed); }
};

/// One item of a pass; returns 0 or a host error code. Called concurrently for different items.
using RowPassFunction = std::function<PF_Err(const RowPassCall&)>;

/// Runs a pass over count items and returns 0, the first error, or 517 after an abort.
using RowPassDriver = std::function<PF_Err(int count, const RowPassFunction& item)>;

/// Runs the pass through the host's iterate suite. in_data (may be null) gives the abort check that thread
/// index 0 polls before each of its items. Returns 516 when the suite cannot be acquired (nothing runs).
PF_Err IterateRows(const SPBasicSuite* basic, const PF_InData* in_data, int count,
                   const RowPassFunction& item);

/// Runs the pass on the pool's workers; externalAbort (may be null) is read before every item.
/// Exceptions of items are rethrown to the caller after the pass.
PF_Err ParallelRows(OX_Multithread& pool, int count, const RowPassFunction& item,
                    const std::atomic<bool>* externalAbort = nullptr);

/// Runs the pass in order on the calling thread (thread index 0), with the same error and abort rules.
PF_Err SerialRows(int count, const RowPassFunction& item, const std::atomic<bool>* externalAbort = nullptr);

/// Drivers bound to their thread source, for code that takes any driver.
RowPassDriver IterateRowsDriver(const SPBasicSuite* basic, const PF_InData* in_data);
RowPassDriver ParallelRowsDriver(OX_Multithread& pool);

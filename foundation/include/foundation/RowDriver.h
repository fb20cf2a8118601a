// Row drivers: who runs the rows of a per-row pass, and on which threads. A pass hands its rows to a driver
// as a function over a row range; the pass never knows which driver ran it, and every row writes only its
// own output, so the result is the same bytes whatever the driver.
#pragma once

#include <functional>

/// Runs rows [first, last) of a pass. Called concurrently for disjoint ranges.
using RowRangeFunction = std::function<void(int first, int last)>;

/// Runs rows 0 to count - 1 through rows, in disjoint ranges on any threads, and returns when all are done.
using RowDriver = std::function<void(int count, const RowRangeFunction& rows)>;

/// Runs all rows in order on the calling thread.
void RunRowsOnCallingThread(int count, const RowRangeFunction& rows);

/// A driver on a temporary set of threads (the hardware thread count when threads is 0 or less), made for
/// each pass; the calling thread takes part.
RowDriver TemporaryThreadsRowDriver(int threads = 0);

#pragma once
// The one wall clock of pen samples, button times and the tablet record.

#include <functional>
#include <limits>

/// A wall-clock time in seconds with milliseconds, extended precision (80-bit), 0 for "none".
using PenTime = long double;
static_assert(std::numeric_limits<PenTime>::digits == 64, "the record stores the 80-bit extended format");

/// Source of the wall clock; tests inject their own.
using PenClock = std::function<PenTime()>;

/// The wall clock in whole milliseconds, as seconds since the epoch. Thread-safe.
PenTime PenWallClockNow();

/// Whole seconds of a clock reading, as the server's keep-alive counts them.
inline long long WholeSeconds(PenTime time) {
    return static_cast<long long>(time);
}

#include "PenClock.h"

#include <chrono>

PenTime PenWallClockNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return static_cast<PenTime>(milliseconds) / 1000.0L;
}

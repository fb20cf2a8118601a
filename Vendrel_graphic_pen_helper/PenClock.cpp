/*
 * Converts the system's millisecond clock reading to seconds as PenTime.
 */
#include "PenClock.h"

#include "macos/Clock.h"

PenTime PenWallClockNow() {
    return static_cast<PenTime>(macos::SystemClockMilliseconds()) / 1000.0L;
}

#include "foundation/OXLD_Utilities.h"
#include "macos/Clock.h"

// The system's clock: a session whose driver plays a timeline (the headless host) stamps with its times.
OX_ClockSeconds OX_GetSystemTimeAsSecondsWithMiliseconds() {
    return static_cast<OX_ClockSeconds>(macos::SystemClockMilliseconds()) / 1000;
}

#include <chrono>

#include "foundation/OXLD_Utilities.h"

OX_ClockSeconds OX_GetSystemTimeAsSecondsWithMiliseconds() {
    const std::int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
    const auto milliseconds = static_cast<std::uint64_t>(nanoseconds / 1000000);
    return static_cast<OX_ClockSeconds>(milliseconds) / 1000;
}

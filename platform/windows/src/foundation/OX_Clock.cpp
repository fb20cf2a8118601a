#include <windows.h>

#include "foundation/OXLD_Utilities.h"
#include "platform/WinDrivenDesktop.h"

namespace {
// 100-nanosecond units between 1601-01-01 (file time) and 1970-01-01 (Unix epoch).
constexpr std::int64_t kFileTimeToUnixEpoch = 116444736000000000LL;
}  // namespace

// The whole 64-bit millisecond count is kept: a 32-bit count would wrap every 49.7 days and make
// identifiers and time-outs jump back. A host that drives the desktop (a scenario's timeline) holds it.
OX_ClockSeconds OX_GetSystemTimeAsSecondsWithMiliseconds() {
    int64_t driven = 0;
    if (windesk::DrivenClockMs(driven)) return static_cast<OX_ClockSeconds>(driven) / 1000;
    FILETIME fileTime;
    GetSystemTimeAsFileTime(&fileTime);
    ULARGE_INTEGER ticks;
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    const std::int64_t milliseconds =
        (static_cast<std::int64_t>(ticks.QuadPart) - kFileTimeToUnixEpoch) / 10000;
    return static_cast<double>(static_cast<std::uint64_t>(milliseconds)) * 0.001;
}

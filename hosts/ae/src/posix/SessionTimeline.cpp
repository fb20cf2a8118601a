#include "aehost/SessionTimeline.h"

#include <cmath>

#include "macos/Clock.h"

namespace aehost {

SessionTimeline::SessionTimeline() {
    macos::DriveSystemClock(kTimelineEpochMs);
}

SessionTimeline::~SessionTimeline() {
    try {
        macos::DriveSystemClock(0);
    } catch (...) {
        // The session's state went away with its folder: nothing is left to give back.
    }
}

void SessionTimeline::MoveTo(double ms) {
    if (!(ms > m_nowMs)) return;
    m_nowMs = ms;
    macos::DriveSystemClock(kTimelineEpochMs + static_cast<int64_t>(std::llround(ms)));
}

}  // namespace aehost

// On Windows the plug-ins read the system clock itself, which the host cannot hold: the timeline follows
// the wall clock instead. Moving it waits until that much time has passed since the timeline began, so
// the idles and samples that the player spaces on the timeline reach the effect at their real distances.
#include "aehost/SessionTimeline.h"

#include <chrono>
#include <thread>

namespace aehost {

namespace {

using Clock = std::chrono::steady_clock;

// One timeline at a time (see the header): where it began on the wall clock.
Clock::time_point timelineBegan;

}  // namespace

SessionTimeline::SessionTimeline() {
    timelineBegan = Clock::now();
}

SessionTimeline::~SessionTimeline() = default;

void SessionTimeline::MoveTo(double ms) {
    if (!(ms > m_nowMs)) return;
    m_nowMs = ms;
    std::this_thread::sleep_until(timelineBegan + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double, std::milli>(ms)));
}

}  // namespace aehost

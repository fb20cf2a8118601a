// On Windows the timeline holds the clock of the host's driven desktop (see DesktopSession.cpp), which
// the plug-ins in this process read. Without a driven desktop the plug-ins read the system clock, which
// nobody can hold: the timeline then follows the wall clock, and moving it waits until that much time has
// passed since it began, so the player's idles and samples reach the effect at their real distances.
#include "aehost/SessionTimeline.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/WinDrivenDesktop.h"

namespace aehost {

namespace {

using Clock = std::chrono::steady_clock;

// One timeline at a time (see the header): where it began on the wall clock.
Clock::time_point timelineBegan;

void DriveClock(int64_t milliseconds) {
    if (windesk::DrivenDesktop* desktop = windesk::DrivenDesktop::Current())
        desktop->DriveClock(milliseconds);
}

}  // namespace

SessionTimeline::SessionTimeline() {
    timelineBegan = Clock::now();
    DriveClock(kTimelineEpochMs);
}

SessionTimeline::~SessionTimeline() {
    DriveClock(0);
}

void SessionTimeline::MoveTo(double ms) {
    if (!(ms > m_nowMs)) return;
    m_nowMs = ms;
    if (windesk::DrivenDesktop* desktop = windesk::DrivenDesktop::Current()) {
        desktop->DriveClock(kTimelineEpochMs + static_cast<int64_t>(std::llround(ms)));
        return;
    }
    std::this_thread::sleep_until(timelineBegan + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double, std::milli>(ms)));
}

}  // namespace aehost

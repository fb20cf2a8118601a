// On Windows the plug-ins read the system clock itself, which the host does not hold: the timeline only
// keeps the run's own time (strokes, whose samples the clock would stamp, are not played there).
#include "aehost/SessionTimeline.h"

namespace aehost {

SessionTimeline::SessionTimeline() = default;

SessionTimeline::~SessionTimeline() = default;

void SessionTimeline::MoveTo(double ms) {
    if (ms > m_nowMs) m_nowMs = ms;
}

}  // namespace aehost

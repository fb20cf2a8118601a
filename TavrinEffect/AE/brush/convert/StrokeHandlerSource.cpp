/*
 * Resets the handler's stroke flags at a stroke's end, leaving m_rasterChanged[0] to
 * ClearFirstRasterChanged.
 */
#include "StrokeHandlerSource.h"

namespace tavrin {

void StrokeHandlerConversionSource::EndStrokeFlags() {
    StrokeRasterizationHandler& h = m_handler;
    h.m_streakEraser = false;
    h.m_eraserChanged = false;
    h.m_rasterChanged[1] = false;
    h.m_waitingForPenData = false;
    h.m_wakeSent = false;
}

}  // namespace tavrin

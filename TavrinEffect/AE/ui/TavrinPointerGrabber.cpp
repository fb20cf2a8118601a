/*
 * Judges clicks for the brush sampler: each press point is moved into window coordinates by
 * subtracting the locked view offset, then handed to the element-tree check.
 */
#include "TavrinPointerGrabber.h"

TavrinPointerGrabber::TavrinPointerGrabber(std::mutex& treeLock) : m_check(treeLock) {}

TavrinPointerGrabber::~TavrinPointerGrabber() {
    KillGrabThread();
}

void TavrinPointerGrabber::SetViewOffset(OX_PointTemplate<float> offset) {
    std::lock_guard lock(m_offsetMutex);
    m_viewOffset = offset;
}

int TavrinPointerGrabber::CheckClickLegitimacy(OX_PointTemplate<float> point) {
    OX_PointTemplate<float> offset;
    {
        std::lock_guard lock(m_offsetMutex);
        // The offset is copied and the lock dropped before Ask, so waiting on the tree never
        // blocks SetViewOffset.
        offset = m_viewOffset;
    }
    return m_check.Ask({point.x - offset.x, point.y - offset.y});
}

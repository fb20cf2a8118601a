#include "ui/SimpleCircle.h"

SimpleCircle::SimpleCircle(OX_UIGlobalData* globalData) : SimpleBox(globalData) {}

bool SimpleCircle::EllipseContains(std::int32_t x, std::int32_t y) const {
    // (dx / rx)^2 + (dy / ry)^2 <= 1 about the rectangle's centre, written without division so that a
    // rectangle of zero width or height is the segment between its edges. In doubled units the centre
    // and the radii are whole numbers; the extended type keeps the products exact
    // for rectangles up to 32768 pixels a side.
    const OX_Rect& rect = Rect();
    const long double dx = 2.0L * x - (static_cast<long double>(rect.left) + rect.right);
    const long double dy = 2.0L * y - (static_cast<long double>(rect.top) + rect.bottom);
    const long double rx = static_cast<long double>(rect.right) - rect.left;
    const long double ry = static_cast<long double>(rect.bottom) - rect.top;
    return dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
}

OXBaseUIElement* SimpleCircle::DetectHit(std::int32_t x, std::int32_t y) {
    OXBaseUIElement* hit = SimpleBox::DetectHit(x, y);
    if (hit != this) {
        return hit;
    }
    return EllipseContains(x, y) ? this : nullptr;
}

void SimpleCircle::Draw() {
    UITreeEventData* eventData = GetEventDataUIp();
    if (!IsVisible() || eventData == nullptr) {
        return;
    }
    eventData->FrameEllipse(Rect(), FrameColour());
    OXBaseUIElement::Draw();
}

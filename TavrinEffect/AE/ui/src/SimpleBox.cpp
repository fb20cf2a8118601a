/*
 * Implements a framed rectangle element that claims mouse events and, when draggable, follows the
 * pointer.
 */
#include "ui/SimpleBox.h"

SimpleBox::SimpleBox(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {}

const OX_RGBA& SimpleBox::FrameColour() const {
    return IsTargetElement() ? kTargetFrameColour : kFrameColour;
}

// Every mouse handler here ends by recording result 1 on the shared event data.
void SimpleBox::TakeEvent() {
    if (UITreeEventData* eventData = GetEventDataUIp()) {
        eventData->SetEventResult(1);
    }
}

void SimpleBox::Draw() {
    UITreeEventData* eventData = GetEventDataUIp();
    if (!IsVisible() || eventData == nullptr) {
        return;
    }
    eventData->FrameRect(Rect(), 1.0f, FrameColour());
    OXBaseUIElement::Draw();
}

void SimpleBox::MouseDown() {
    TakeEvent();
}

void SimpleBox::MouseUp() {
    TakeEvent();
}

void SimpleBox::MouseDrag() {
    UITreeEventData* eventData = GetEventDataUIp();
    if (!IsDraggable() || eventData == nullptr) {
        return;
    }
    const OX_WindowPoint now = eventData->WindowPoint();
    const OX_WindowPoint before = eventData->PreviousWindowPoint();
    // Moves by the pointer's change since the previous event, children included; e.g. from (5,5)
    // to (8,4) moves by (3,-1).
    MoveBy(now.x - before.x, now.y - before.y);
    TakeEvent();
}

/*
 * Holds the brush element and the toolbox as children, keeping raw pointers to both for hit tests,
 * cursor choice and click checks. m_cursorSet records whether the brush cursor is in force; Draw
 * and SetCursor update it as the pointer moves between toolbox, brush and elsewhere.
 */
#include "TavrinMainCompUI.h"

#include "ui/UIeventData.h"

// Only sets the flag; CheckClickLegitimacy clears it before its hit test and reads it afterwards.
OXBaseUIElement* TavrinCompBrushElement::DetectHit(std::int32_t x, std::int32_t y) {
    OXBaseUIElement* hit = OXBaseUIElement::DetectHit(x, y);
    if (hit == this) {
        m_hit = true;
    }
    return hit;
}

TavrinMainCompUI::TavrinMainCompUI(OX_UIGlobalData* globalData, std::unique_ptr<TavrinCompBrushElement> brush)
    : TavrinMainCompUIWrapper(globalData), m_brush(brush.get()) {
    AddChild(std::move(brush));
    auto toolbox = std::make_unique<TavrinCompToolbox>(globalData);
    m_toolbox = toolbox.get();
    AddChild(std::move(toolbox));
}

// The body runs before the base part is destroyed, so the threads are stopped while m_brush still
// points at a live element.
TavrinMainCompUI::~TavrinMainCompUI() {
    m_brush->StopStrokeThreads();
}

OXBaseUIElement* TavrinMainCompUI::DetectHit(std::int32_t x, std::int32_t y) {
    UITreeEventData* eventData = GetEventDataUIp();
    if (eventData != nullptr && (eventData->SpaceBarHeld() || eventData->MouseButton() == kUIMouseMiddle)) {
        m_brush->BrushStrokeEnd();
        return nullptr;
    }
    return TavrinMainCompUIWrapper::DetectHit(x, y);
}

bool TavrinMainCompUI::ToolboxUnderPointer() const {
    const UITreeEventData* eventData = GetEventDataUIp();
    return eventData != nullptr && m_toolbox->IsVisible() &&
           m_toolbox->ContainsPoint(eventData->WindowPoint().x, eventData->WindowPoint().y);
}

bool TavrinMainCompUI::BrushUnderPointer() const {
    const UITreeEventData* eventData = GetEventDataUIp();
    return eventData != nullptr &&
           m_brush->ContainsPoint(eventData->WindowPoint().x, eventData->WindowPoint().y);
}

// Over the toolbox the arrow is requested once and the flag is cleared. Leaving both elements also
// clears the flag, so the next time over the brush its cursor is rebuilt.
void TavrinMainCompUI::Draw() {
    UITreeEventData* eventData = GetEventDataUIp();
    if (ToolboxUnderPointer()) {
        if (m_cursorSet) {
            m_cursorSet = false;
            eventData->RequestCursor(kArrowCursor);
        }
    } else if (BrushUnderPointer()) {
        if (!m_cursorSet) {
            SetCursor();
        }
    } else {
        m_cursorSet = false;
    }
    TavrinMainCompUIWrapper::Draw();
}

void TavrinMainCompUI::SetCursor() {
    if (ToolboxUnderPointer()) {
        GetEventDataUIp()->RequestCursor(kArrowCursor);
        return;
    }
    m_brush->CreateBrushCursor();
    m_cursorSet = true;
}

// Calls the wrapper's DetectHit, skipping this class's override, so a held space bar here does not
// end the stroke. Example: with the button up, a press 0.5 s after the last mouse-up gives 1, and
// after 1.0 s it gives -1.
int TavrinMainCompUI::CheckClickLegitimacy(float x, float y) {
    m_brush->ClearHit();
    OXBaseUIElement* hit =
        TavrinMainCompUIWrapper::DetectHit(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (hit != m_brush || !m_brush->WasHit()) {
        return 0;
    }
    const UITreeEventData* eventData = GetEventDataUIp();
    if (m_brush->zeroBrush ||
        (eventData != nullptr && (eventData->AnyModifierHeld() || eventData->SpaceBarHeld()))) {
        return 0;
    }
    if (m_brush->mouseDownInStroke) {
        return 1;
    }
    // buttonDown is read under the brush's mutex.
    std::lock_guard<std::mutex> lock(m_brush->Mutex());
    return !m_brush->buttonDown && m_brush->SecondsSinceLastMouseUp() < kClickWindowSeconds ? 1 : -1;
}

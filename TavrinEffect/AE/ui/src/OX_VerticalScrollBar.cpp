/*
 * Builds a vertical scroll bar from three child parts: an up button, a down button and a draggable
 * slider, each drawn as a filled, framed box. The bar keeps two fractions: m_ratio, the slider's
 * share of the track, and m_phase, from 0 at the top to 1 at the bottom. SetSliderPosition turns
 * these fractions into the slider's rectangle between the buttons. Button presses and slider drags
 * reach the bar through each part's parent link and change the phase. The parts are created in the
 * constructor before SetScrollBarSize, which uses m_up and m_down.
 */
#include "ui/OX_VerticalScrollBar.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kRedrawNow = 2;
// Pixels left between each side of the bar and the slider.
constexpr std::int32_t kSliderInset = 2;

// Ownership passes to the bar; the returned raw pointer is kept as a shortcut to the child the bar
// now holds.
template <class Part>
Part* AddPart(OX_VerticalScrollBar& bar) {
    auto part = std::make_unique<Part>(bar.GlobalData());
    Part* raw = part.get();
    bar.AddChild(std::move(part));
    return raw;
}

}  // namespace

OX_ScrollBarPart::OX_ScrollBarPart(OX_UIGlobalData* globalData) : SimpleBox(globalData) {
    SetDraggable(false);
}

OX_VerticalScrollBar* OX_ScrollBarPart::Bar() const {
    // Null when the part is not a direct child of a scroll bar, so the handlers below then leave
    // any bar alone.
    return dynamic_cast<OX_VerticalScrollBar*>(ParentNode());
}

void OX_ScrollBarPart::Draw() {
    if (UITreeEventData* event = GetEventDataUIp(); event != nullptr && IsVisible()) {
        event->FillRect(Rect(), kFill);
        event->FrameRect(Rect(), 1.0f, kFrame);
    }
}

// The bar moves the slider first, then the base handler records the event result.
void OX_VerticalScrollBarButtonUp::MouseDown() {
    if (OX_VerticalScrollBar* bar = Bar()) bar->ClickUp();
    SimpleBox::MouseDown();
}

void OX_VerticalScrollBarButtonDown::MouseDown() {
    if (OX_VerticalScrollBar* bar = Bar()) bar->ClickDown();
    SimpleBox::MouseDown();
}

OX_VerticalScrollBarSlider::OX_VerticalScrollBarSlider(OX_UIGlobalData* globalData)
    : OX_ScrollBarPart(globalData) {
    SetDraggable(true);
}

// Replaces SimpleBox's free dragging: the bar repositions the slider within the track, and a
// redraw is requested.
void OX_VerticalScrollBarSlider::MouseDrag() {
    if (OX_VerticalScrollBar* bar = Bar()) bar->DragSlider();
    if (UITreeEventData* event = GetEventDataUIp()) {
        event->SetEventResult(1);
        event->RequestRedraw(kRedrawNow);
    }
}

OX_VerticalScrollBar::OX_VerticalScrollBar(OX_UIGlobalData* globalData) : OX_ScrollBarPart(globalData) {
    // Rectangles are given as top, left, bottom, right, so this starts 10 wide and 100 tall.
    SetRect({0, 0, 100, 10});
    SetOption(kAutoHide);
    m_up = AddPart<OX_VerticalScrollBarButtonUp>(*this);
    m_down = AddPart<OX_VerticalScrollBarButtonDown>(*this);
    m_slider = AddPart<OX_VerticalScrollBarSlider>(*this);
    SetScrollBarSize(10, 100);
}

// Keeps the current top-left corner; each button is m_buttonSize tall. E.g. bar at (0,0), width
// 10, height 100, button size 10: up spans 0–10, down 90–100.
void OX_VerticalScrollBar::SetScrollBarSize(std::int32_t width, std::int32_t height) {
    const OX_Rect bar = Rect();
    SetRect({bar.top, bar.left, bar.top + height, bar.left + width});
    m_up->SetRect({bar.top, bar.left, bar.top + m_buttonSize, bar.left + width});
    m_down->SetRect({bar.top + height - m_buttonSize, bar.left, bar.top + height, bar.left + width});
    SetSliderPosition();
}

void OX_VerticalScrollBar::SetSliderRatio(float x) {
    // Zero or any x up to 1 means everything fits and gives a full-length slider at the top; e.g.
    // x = 4 gives m_ratio 0.25, a slider a quarter of the track.
    const bool fits = x == 0.0f || 1.0f / x >= 1.0f;
    if (fits) {
        m_ratio = 1.0f;
        SetSliderPhase(0.0f);
    } else {
        m_ratio = 1.0f / x;
    }
    // With auto-hide the bar is hidden exactly when everything fits.
    if ((Option() & kAutoHide) != 0) SetVisible(!fits);
    SetSliderPosition();
}

void OX_VerticalScrollBar::SetSliderPhase(float phase) {
    m_phase = std::clamp(phase, 0.0f, 1.0f);
    SetSliderPosition();
}

void OX_VerticalScrollBar::SetSliderPosition() {
    const OX_Rect bar = Rect();
    // E.g. height 100 with buttons of 10: track 80; ratio 0.25 gives slider 20 and free space 60,
    // and phase 0.5 puts its top at 10 + 30 = 40.
    m_trackLength = (bar.bottom - bar.top) - 2 * m_buttonSize;
    m_sliderLength = std::int32_t(float(m_trackLength) * m_ratio);
    const std::int32_t free = m_trackLength - m_sliderLength;
    const std::int32_t top = m_up->Rect().bottom + std::int32_t(float(free) * m_phase);
    m_slider->SetRect({top, bar.left + kSliderInset, top + m_sliderLength, bar.right - kSliderInset});
}

// Steps the phase by m_ratio, clamped by SetSliderPhase; e.g. ratio 0.25 from phase 0.1 gives 0.
void OX_VerticalScrollBar::ClickUp() {
    SetSliderPhase(m_phase - m_ratio);
}

void OX_VerticalScrollBar::ClickDown() {
    SetSliderPhase(m_phase + m_ratio);
}

// Moves the slider by the pointer's vertical movement, kept between the buttons, and derives the
// phase from the new top without calling SetSliderPosition, so the slider follows the pointer
// pixel for pixel.
void OX_VerticalScrollBar::DragSlider() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr) return;
    const std::int32_t lowest = m_up->Rect().bottom;
    const std::int32_t highest = m_down->Rect().top - m_sliderLength;
    std::int32_t top = m_slider->Rect().top + (event->WindowPoint().y - event->PreviousWindowPoint().y);
    top = std::min(top, highest);
    if (m_ratio < 1.0f) {
        top = std::max(top, lowest);
        // E.g. lowest 10, highest 70, top 40 gives phase 0.5; equal bounds give 0 instead of
        // dividing by zero.
        m_phase = highest > lowest ? float(top - lowest) / float(highest - lowest) : 0.0f;
    } else {
        m_phase = 0.0f;
    }
    const OX_Rect slider = m_slider->Rect();
    m_slider->SetRect({top, slider.left, top + m_sliderLength, slider.right});
}

// The bar's fill and frame go down first, then OXBaseUIElement::Draw paints the parts over them,
// skipping SimpleBox's own frame.
void OX_VerticalScrollBar::Draw() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr || !IsVisible()) return;
    event->FillRect(Rect(), kBarFill);
    event->FrameRect(Rect(), 1.0f, kBarFrame);
    OXBaseUIElement::Draw();
}

// The scroll bar: ratio and auto-hide for content that fits or not, clicks by one view, the slider's drag
// held inside the track, the track and slider lengths, and its parts reached through the tree.
#include "ui/OX_VerticalScrollBar.h"

#include <gtest/gtest.h>

#include "ui/OX_UIGlobalData.h"

namespace {

// Fake event data that reports fixed current and previous points and records the last result and
// redraw request; drawing calls do nothing.
struct PointerEvent final : UITreeEventData {
    OX_WindowPoint now{}, before{};
    int result = 0, redraw = 0;
    OX_WindowPoint WindowPoint() const override { return now; }
    OX_WindowPoint PreviousWindowPoint() const override { return before; }
    void SetEventResult(int r) override { result = r; }
    void FrameRect(const OX_Rect&, float, const OX_RGBA&) override {}
    void FrameEllipse(const OX_Rect&, const OX_RGBA&) override {}
    void DrawPlatformBitmap(const OXLD_PlatformBitmap&, const OX_Rect&) override {}
    void DrawImage(const OXLD_GraphicPortBitmap&, const OX_Rect&) override {}
    void RequestRedraw(int r) override { redraw = r; }
};

// event and global are declared before bar, so they are built before it and destroyed after it.
// eventData is set before the bar is constructed with &global.
struct BarRig {
    BarRig() {
        global.eventData = &event;
        bar = std::make_unique<OX_VerticalScrollBar>(&global);
    }
    // The previous point is the origin, so the drag delta equals dy; the value is narrowed to
    // int16.
    void Drag(int32_t dy) {
        event.before = {0, 0}, event.now = {0, static_cast<std::int16_t>(dy)};
        bar->Slider().MouseDrag();
    }
    PointerEvent event;
    OX_UIGlobalData global;
    std::unique_ptr<OX_VerticalScrollBar> bar;
};

// The bar is 10 × 100 with three children; the down button's top at 80 makes each end button 20
// tall.
TEST(OX_VerticalScrollBarTest, ANewBarIsTenByHundredWithItsParts) {
    BarRig rig;
    EXPECT_EQ(rig.bar->Rect().bottom, 100);
    EXPECT_EQ(rig.bar->Rect().right, 10);
    EXPECT_EQ(rig.bar->ChildCount(), 3);
    EXPECT_EQ(rig.bar->Phase(), 0.0f);
    EXPECT_EQ(rig.bar->Ratio(), 1.0f);
    EXPECT_FALSE(rig.bar->IsDraggable());
    EXPECT_TRUE(rig.bar->Slider().IsDraggable());
    EXPECT_EQ(rig.bar->DownButton().Rect().top, 80);
}

// Any ratio up to 1 resets the ratio to 1 and the phase to 0 and hides the bar. Ratio 2 shows it,
// with a track of 100 − 2 × 20 = 60 and a slider of 60/2 = 30.
TEST(OX_VerticalScrollBarTest, ContentThatFitsHidesTheBar) {
    BarRig rig;
    for (float x : {0.0f, 0.5f, 1.0f}) {
        rig.bar->SetSliderRatio(2.0f);
        rig.bar->SetSliderPhase(0.5f);
        rig.bar->SetSliderRatio(x);
        EXPECT_EQ(rig.bar->Ratio(), 1.0f) << x;
        EXPECT_EQ(rig.bar->Phase(), 0.0f) << x;
        EXPECT_FALSE(rig.bar->IsVisible()) << x;
    }
    rig.bar->SetSliderRatio(2.0f);
    EXPECT_TRUE(rig.bar->IsVisible());
    EXPECT_EQ(rig.bar->TrackLength(), 60);
    EXPECT_EQ(rig.bar->SliderLength(), 30) << "half the track";
}

// Ratio 4 gives a 60/4 = 15 slider that starts just under the up button at 20 and travels 60 − 15
// = 45; it is inset 2 from each side.
TEST(OX_VerticalScrollBarTest, AQuarterRatioGivesASliderOf15Travelling45) {
    BarRig rig;
    rig.bar->SetSliderRatio(4.0f);
    EXPECT_EQ(rig.bar->SliderLength(), 15);
    EXPECT_EQ(rig.bar->Slider().Rect().top, 20);
    rig.bar->SetSliderPhase(1.0f);
    EXPECT_EQ(rig.bar->Slider().Rect().top, 20 + 45);
    EXPECT_EQ(rig.bar->Slider().Rect().left, 2);
    EXPECT_EQ(rig.bar->Slider().Rect().right, 8);
}

// Phase 0.8 plus a click down stops at 1, and 0.2 minus a click up stops at 0; each click sets
// result 1.
TEST(OX_VerticalScrollBarTest, ClicksScrollByOneViewWithinTheEnds) {
    BarRig rig;
    rig.bar->SetSliderRatio(2.0f);
    rig.bar->SetSliderPhase(0.8f);
    rig.bar->DownButton().MouseDown();
    EXPECT_EQ(rig.bar->Phase(), 1.0f);
    rig.bar->SetSliderPhase(0.2f);
    rig.bar->UpButton().MouseDown();
    EXPECT_EQ(rig.bar->Phase(), 0.0f);
    EXPECT_EQ(rig.event.result, 1);
}

// With ratio 2 the slider can travel 30, so a 15-pixel drag gives phase 0.5; 500 and −500 clamp so
// the slider meets the buttons.
TEST(OX_VerticalScrollBarTest, TheSliderStopsAtTheButtons) {
    BarRig rig;
    rig.bar->SetSliderRatio(2.0f);
    rig.Drag(15);
    EXPECT_FLOAT_EQ(rig.bar->Phase(), 0.5f);
    EXPECT_EQ(rig.event.redraw, 2);
    EXPECT_EQ(rig.event.result, 1);
    rig.Drag(500);
    EXPECT_EQ(rig.bar->Phase(), 1.0f);
    EXPECT_EQ(rig.bar->Slider().Rect().bottom, rig.bar->DownButton().Rect().top);
    rig.Drag(-500);
    EXPECT_EQ(rig.bar->Phase(), 0.0f);
    EXPECT_EQ(rig.bar->Slider().Rect().top, rig.bar->UpButton().Rect().bottom);
}

// At (5, 40) with size 12 × 200 the bar ends at 240. The buttons span 40–60 and 220–240, the down
// button's right edge is 5 + 12 = 17, and the track is 160.
TEST(OX_VerticalScrollBarTest, ResizingPlacesTheButtonsAtTheEnds) {
    BarRig rig;
    rig.bar->MoveTo(5, 40);
    rig.bar->SetScrollBarSize(12, 200);
    EXPECT_EQ(rig.bar->Rect().bottom, 240);
    EXPECT_EQ(rig.bar->UpButton().Rect().bottom, 60);
    EXPECT_EQ(rig.bar->DownButton().Rect().top, 220);
    EXPECT_EQ(rig.bar->DownButton().Rect().right, 17);
    EXPECT_EQ(rig.bar->TrackLength(), 160);
}

}  // namespace

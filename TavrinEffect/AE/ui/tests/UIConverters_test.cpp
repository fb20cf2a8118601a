/*
 * Checks the coordinate converters, and the window type, scale and layer point that
 * OX_AeEffectInitUIdata fills for a click. Fake host callbacks work in 16.16 fixed point. The
 * window shows source pixels at twice their size, and composition x is layer x plus 3. The fixture
 * wires these callbacks into m_data so the converters can be called on it directly.
 */
#include "ui/UIConverters.h"

#include <gtest/gtest.h>

namespace {

// A view at zoom 2 whose layer sits 3 pixels right of the composition's origin.
PF_Err ToSource(void*, PF_ContextH, PF_FixedPoint* p) {
    p->x /= 2;
    p->y /= 2;
    return PF_Err_NONE;
}
PF_Err ToFrame(void*, PF_ContextH, PF_FixedPoint* p) {
    p->x *= 2;
    p->y *= 2;
    return PF_Err_NONE;
}
PF_Err LayerToComp(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* p) {
    // 3 << 16 is 3.0 in 16.16 fixed point.
    p->x += 3 << 16;
    return PF_Err_NONE;
}
PF_Err CompToLayer(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* p) {
    p->x -= 3 << 16;
    return PF_Err_NONE;
}

// The same zoom with the composition shown past a pasteboard of 100 × 60 window pixels.
PF_Err ToSourcePastPasteboard(void*, PF_ContextH, PF_FixedPoint* p) {
    p->x = (p->x - (100 << 16)) / 2;
    p->y = (p->y - (60 << 16)) / 2;
    return PF_Err_NONE;
}

class ConvertersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // m_data reaches the callbacks through the event extra and is set to the composition
        // window, where the layer offset applies.
        m_extra.cb = &m_callbacks;
        m_data.extra = &m_extra;
        m_data.inData = &m_in;
        m_data.windowType = kUIWindowComp;
    }
    // A click at the window point in the window of `m_context`.
    PF_EventExtra ClickAt(PF_Point point) {
        PF_EventExtra click{};
        // contextH points at m_contextPtr, so changing m_context's window type later also changes
        // what this click reports.
        click.contextH = &m_contextPtr;
        click.e_type = PF_Event_DO_CLICK;
        click.cb = &m_callbacks;
        click.u.do_click.screen_point = point;
        return click;
    }
    PF_EventCallbacks m_callbacks{nullptr, LayerToComp, CompToLayer, nullptr, nullptr, ToFrame, ToSource};
    PF_Context m_context{0, PF_Window_COMP, 0, nullptr};
    PF_Context* m_contextPtr = &m_context;
    PF_EventExtra m_extra{};
    PF_InData m_in{};
    UIeventData m_data;
};

TEST_F(ConvertersTest, WindowAndLayerPointsRoundTrip) {
    // 20,10 halves to composition point 10,5, and subtracting 3 from x gives layer point 7,5. The
    // reverse path restores 20,10.
    const OX_WindowPoint layer = CompFrame2Layer(m_data, {20, 10});
    EXPECT_EQ(layer.x, 7);
    EXPECT_EQ(layer.y, 5);
    const OX_WindowPoint frame = Layer2CompFrame(m_data, layer);
    EXPECT_EQ(frame.x, 20);
    EXPECT_EQ(frame.y, 10);
    // The layer-frame converters only scale; they do not apply the 3-pixel offset.
    EXPECT_EQ(LayerFrame2Layer(m_data, {20, 10}).x, 10);
    EXPECT_EQ(Layer2LayerFrame(m_data, {10, 5}).x, 20);
}

TEST_F(ConvertersTest, FloatConvertersRoundOrTruncateTheirInput) {
    // 1.5 → frame 9 stays exact; a fraction in survives the layer-to-frame path.
    EXPECT_FLOAT_EQ(Layer2CompFrameFloat(m_data, {1.25f, 0.5f}).x, 8.5f);
    EXPECT_FLOAT_EQ(LayerFrame2LayerFloat(m_data, {5.0f, 3.0f}).y, 1.5f);
    // The composition-frame input is cut to whole pixels first: 21.9 counts as 21.
    EXPECT_FLOAT_EQ(CompFrame2LayerFloat(m_data, {21.9f, 0}).x, 7.5f);
}

TEST_F(ConvertersTest, SourceRectCornersGoToTheWindow) {
    PF_FixedRect rect{1 << 16, 2 << 16, 5 << 16, 6 << 16};
    // In the composition window each x corner gets +3 and then doubles, so left 1 becomes 8 and
    // right 5 becomes 16; top 2 doubles to 4.
    Source2FrameRect(m_data, rect);
    EXPECT_EQ(rect.left, 8 << 16);
    EXPECT_EQ(rect.top, 4 << 16);
    EXPECT_EQ(rect.right, 16 << 16);
    EXPECT_EQ(rect.bottom, 12 << 16);
    // In the layer window only the doubling applies, so left 1 becomes 2.
    m_data.windowType = kUIWindowLayer;
    PF_FixedRect layerRect{1 << 16, 2 << 16, 5 << 16, 6 << 16};
    Source2FrameRect(m_data, layerRect);
    EXPECT_EQ(layerRect.left, 2 << 16);
}

TEST_F(ConvertersTest, ClicksInTheCompositionWindowGetLayerPointAndScale) {
    PF_EventExtra click = ClickAt({20, 10});
    UIeventData data;
    OX_AeEffectInitUIdata(&m_in, nullptr, &click, nullptr, &data);
    EXPECT_EQ(data.windowType, kUIWindowComp);
    EXPECT_FLOAT_EQ(data.windowScale, 0.5f);
    EXPECT_EQ(data.layerPoint.x, 7);
    EXPECT_EQ(data.layerPoint.y, 5);
    click.u.do_click.screen_point = {40, 10};
    // The next click is in the effect controls. It reports scale 1, leaves the layer point from
    // the earlier click in place, and previousWindowPoint holds that click's x of 20.
    m_context.w_type = PF_Window_EFFECT;
    OX_AeEffectInitUIdata(&m_in, nullptr, &click, nullptr, &data);
    EXPECT_FLOAT_EQ(data.windowScale, 1.0f);
    EXPECT_EQ(data.layerPoint.x, 7) << "the effect controls have no layer point";
    EXPECT_EQ(data.previousWindowPoint.x, 20);
}

// The scale is the window's zoom wherever the composition starts in the window.
TEST_F(ConvertersTest, AWindowWithAPasteboardKeepsItsScale) {
    m_callbacks.frame_to_source = ToSourcePastPasteboard;
    // 120,70 maps to source 10,5, so the layer point is again 7,5. The ratio of that source point
    // to the window point, 10/120, would not give the required 0.5.
    PF_EventExtra click = ClickAt({120, 70});
    UIeventData data;
    OX_AeEffectInitUIdata(&m_in, nullptr, &click, nullptr, &data);
    EXPECT_FLOAT_EQ(data.windowScale, 0.5f);
    EXPECT_EQ(data.layerPoint.x, 7);
    EXPECT_EQ(data.layerPoint.y, 5);
}

}  // namespace

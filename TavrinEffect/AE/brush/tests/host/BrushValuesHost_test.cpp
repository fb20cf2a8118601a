// The brush values of a stroke read through the headless host's stream suite at the call's current time.
#include <gtest/gtest.h>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "ae/AEGP_SuiteHandler.h"
#include "brush/Tavrin_brush_values.h"

namespace {

constexpr int kParamCount = 118;

// Adds an effect with kParamCount parameters to a new layer, takes its reference through the
// effect suite, and reads at 48 / 24, two seconds in.
class BrushValuesHost : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_effect = &AddEffectOnNewLayer(kParamCount);
        AEGP_SuiteHandler suites(m_host.Basic());
        suites.Get<AEGP_EffectSuite3>().AEGP_GetLayerEffectByIndex(
            0, reinterpret_cast<AEGP_LayerH>(m_effect->layer), 0, &m_ref);
        m_inData.pica_basicP = m_host.Basic();
        m_inData.time_scale = 24;
        m_inData.current_time = 48;  // two seconds
    }
    void TearDown() override {
        // The reference from SetUp is given back before the base class's teardown runs.
        AEGP_SuiteHandler(m_host.Basic()).Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(m_ref);
        AeHostTest::TearDown();
    }
    // Only the static value changes; keyframes stay as they are.
    void Set(int position, double value) { m_effect->params[std::size_t(position)].value = value; }

    aehost::EffectInstance* m_effect = nullptr;
    AEGP_EffectRefH m_ref = nullptr;
    PF_InData m_inData{};
};

// Worked numbers: size 40 gives radius 20, and hardness 50 gives 0.5 and a hardness radius of 20 ×
// 0.5 = 10. Opacity 80 gives 0.8, averaging 30 gives 0.3, and size control 2.9 gives 2.
TEST_F(BrushValuesHost, ReadsAndScalesTheParametersAtTheCurrentTime) {
    Set(tavrin::kParamSize, 40);
    Set(tavrin::kParamHardness, 50);
    Set(tavrin::kParamOpacity, 80);
    Set(tavrin::kParamSizeControl, 2.9);  // popups truncate
    Set(tavrin::kParamPathSmoothing, 1);
    Set(tavrin::kParamPathAveraging, 30);
    Set(tavrin::kParamDrawOperation, 2);
    // A keyframe before the current time wins over the static value.
    m_effect->params[tavrin::kParamAngle].keyframes.push_back({A_Time{24, 24}, 45.0});
    StrokeRasterizeBrushParams p;
    // The brush kind and 77 are not parameters; they pass straight into brushKind and
    // textureBrushUID.
    ASSERT_EQ(ReadEffectBrushParams(&m_inData, m_ref, p, true, kBrushKindTexture, 77), PF_Err_NONE);
    EXPECT_FLOAT_EQ(p.radius, 20);
    EXPECT_FLOAT_EQ(p.hardness, 0.5f);
    EXPECT_FLOAT_EQ(p.hardnessRadius, 10);
    EXPECT_FLOAT_EQ(p.opacity, 0.8f);
    EXPECT_EQ(p.sizeControl, 2);
    EXPECT_FLOAT_EQ(p.pathAveraging, 0.3f);
    // A smoothing of 1 comes back as kPathSmoothingFactor, not as 1.
    EXPECT_EQ(p.pathSmoothing, kPathSmoothingFactor);
    EXPECT_EQ(p.drawOperation, 2);
    EXPECT_FLOAT_EQ(p.angle, 45);
    EXPECT_EQ(p.brushKind, kBrushKindTexture);
    EXPECT_EQ(p.textureBrushUID, 77u);
    StrokeRasterizeBrushParams again;
    ASSERT_EQ(ReadEffectBrushParams(&m_inData, m_ref, again, true, kBrushKindTexture, 77), PF_Err_NONE);
    EXPECT_EQ(again, p) << "two reads of unchanged parameters compare equal";
}

TEST_F(BrushValuesHost, AFailedReadReturnsTheHostErrorAndKeepsTheRecord) {
    Set(tavrin::kParamSize, 40);
    // Every stream-value call of the host now fails with 513.
    m_host.ProjectApi().FailFunction("AEGP_GetNewStreamValue", 513);
    StrokeRasterizeBrushParams p;
    p.radius = 3;
    EXPECT_EQ(ReadEffectBrushParams(&m_inData, m_ref, p), 513);
    // The radius set before the read survives the failure.
    EXPECT_EQ(p.radius, 3.0f);
}

}  // namespace

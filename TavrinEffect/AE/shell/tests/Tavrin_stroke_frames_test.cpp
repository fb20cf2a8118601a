// The new entities of a stroke's keyframe through the headless host, the real Daubrix.so and the monitor's
// stores: a copy of the paint the keyframe names, a new keyframe naming it, and nothing overwritten when
// the named paint cannot be read.
#include <gtest/gtest.h>

#include "FramePaintGrab.h"
#include "StrokeHostFixture.h"
#include "TavrinEntityStore.h"
#include "shell/TavrinStrokeFrames.h"

namespace {

using tavrin::kParamFillKeyframes;
using tavrin::kParamPaintKeyframes;

class StrokeFramesTest : public StrokeHostTest {
  protected:
    TavrinEntityStore& Store() { return *RenderDataOf(m_key)->framePaintInfo->store; }
};

const A_Time kFrame5 = kStrokeFrame5;

TEST_F(StrokeFramesTest, FrameWithoutPaintGetsAnEmptyEntityOfTheLayerSize) {
    auto* fresh = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(EntityAt(kFrame5), fresh->identifier);
    EXPECT_EQ(Store().FindInStoreByUID(fresh->identifier), fresh) << "listed";
    EXPECT_EQ(fresh->width, kWidth);
    EXPECT_EQ(fresh->height, kHeight);
    EXPECT_EQ(fresh->sampleCount, 0);
}

TEST_F(StrokeFramesTest, PaintedFrameIsCopiedIntoANewEntity) {
    auto* first = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(first, nullptr);
    first->sampleCount = 2;
    tavrin::ReallocateRasterEntity(*first, [this](TavrinEntityData* e, int32_t size) {
        TavrinRasterEntityDataAllocateStorage(e, m_host.Basic(), size);
    });
    first->samples[0].red = 0.25f;
    first->samples[1].x = 3;
    auto* second = static_cast<TavrinFramePaintData*>(
        CreateNewFrameWithOldFrameData(m_key, kFrame5, kParamPaintKeyframes));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->identifier, first->identifier);
    EXPECT_EQ(EntityAt(kFrame5), second->identifier);
    ASSERT_EQ(second->sampleCount, 2);
    EXPECT_NE(second->samples, first->samples) << "a copy, not the same payload";
    EXPECT_FLOAT_EQ(second->samples[0].red, 0.25f);
    EXPECT_EQ(second->samples[1].x, 3);
}

// The keyframe names paint whose data file is gone: the stroke must not name an empty entity in its
// place, which would lose that paint for good.
TEST_F(StrokeFramesTest, UnreadablePaintKeepsTheKeyframe) {
    constexpr uint64_t kLost = 0x1234567890ULL;
    for (const A_long position : {kParamPaintKeyframes, kParamFillKeyframes}) {
        ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, kFrame5, kLost, 0, position), PF_Err_NONE);
        EXPECT_EQ(CreateNewFrameWithOldFrameData(m_key, kFrame5, position), nullptr);
        EXPECT_EQ(EntityAt(kFrame5, position), kLost) << "position " << position;
    }
    EXPECT_TRUE(Store().Entities().empty()) << "no entity made";
}

}  // namespace

// The effect's fill on the monitor's stores through the headless host: a fill of an empty frame keys a new
// fill entity and an empty paint keyframe; a fill source or a preview image of another size than the layer
// is refused and changes nothing; a point outside the layer does nothing.
#include <gtest/gtest.h>

#include "ParamPositions.h"
#include "StrokeHostFixture.h"
#include "foundation/OX_HostImageBuffer.h"
#include "shell/TavrinBucketFill.h"

namespace {

using tavrin::BucketFillValues;
using tavrin::HandleFill;

class BucketFillTest : public StrokeHostTest {
  protected:
    BucketFillValues Blue() const {
        BucketFillValues values;
        values.tolerance = 0.5f;
        values.color[2] = values.color[3] = 1.0f;
        return values;
    }
    OX_HostImageBuffer Image(A_long width, A_long height) {
        return OX_HostImageBuffer(m_host.Basic(), width, height, AEGP_WorldType_8);
    }
};

TEST_F(BucketFillTest, AFillOfAnEmptyFrameKeysANewFillAndAnEmptyPaintKeyframe) {
    const tavrin::BucketFillResult result = HandleFill(m_key, 10, 10, nullptr, Blue());
    EXPECT_EQ(result.err, PF_Err_NONE);
    ASSERT_TRUE(result.filled);
    EXPECT_EQ(result.newSamples, kWidth * kHeight) << "nothing stops the fill";
    EXPECT_EQ(EntityAt(kStrokeFrame5, tavrin::kParamFillKeyframes), result.fillEntity);
    EXPECT_EQ(EntityAt(kStrokeFrame5, tavrin::kParamPaintKeyframes), 0u);
    EXPECT_EQ(result.framePaintEntity, 0u);
}

TEST_F(BucketFillTest, ASourceOfAnotherSizeIsRefusedAndNothingIsKeyed) {
    OX_HostImageBuffer small = Image(kWidth - 1, kHeight);
    const tavrin::BucketFillResult result = HandleFill(m_key, 10, 10, &small, Blue());
    EXPECT_EQ(result.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(result.filled);
    EXPECT_EQ(EntityAt(kStrokeFrame5, tavrin::kParamFillKeyframes), 0u);
    EXPECT_FALSE(HandleFill(m_key, kWidth, 3, nullptr, Blue()).filled) << "outside the layer";
    EXPECT_FALSE(HandleFill(m_key, -1, 3, nullptr, Blue()).filled);
}

TEST_F(BucketFillTest, ThePreviewMarksTheRegionOnlyOnImagesOfTheLayersSize) {
    OX_HostImageBuffer frame = Image(kWidth, kHeight), output = Image(kWidth, kHeight);
    OX_HostImageBuffer wrong = Image(kWidth, kHeight - 1);
    frame.CleanBuffer(), output.CleanBuffer();
    EXPECT_FALSE(tavrin::HandleFillPreview(m_key, 3, 3, frame, wrong, Blue()));
    ASSERT_TRUE(tavrin::HandleFillPreview(m_key, 3, 3, frame, output, Blue()));
    const auto* pixel = static_cast<const uint8_t*>(output.GetPixel(kWidth - 1, kHeight - 1));
    EXPECT_EQ(pixel[0], 255);  // alpha
    EXPECT_EQ(pixel[3], 255);  // blue
}

}  // namespace

/*
 * Tests OX_Mipmap over a base image view. Level 0 is the base view itself, and each reduced level
 * halves both sides, rounding down, until one side reaches a single pixel. A level's pixel
 * averages the alpha of its 2 x 2 block and takes the plain mean colour of the block's visible
 * pixels, clamped to 0..1 with NaN turned to 0. Get samples one level, or blends two neighbouring
 * levels by scale; Setup rebuilds the levels for another image.
 */
#include "foundation/OX_Mipmap.h"

#include <gtest/gtest.h>

#include <limits>

#include "ImageTestSupport.h"

namespace {

TEST(OXMipmap, LevelsHalveDownToOnePixelOnASide) {
    FloatImage image(100, 60, kOpaqueWhite);
    const OX_Mipmap mipmap(image.View());
    // LevelCount counts only reduced levels, so Level(0) through Level(5) are six views. The
    // height goes 60, 30, 15, 7, 3, 1 and stops at one pixel.
    ASSERT_EQ(mipmap.LevelCount(), 5);
    const int sizes[][2] = {{100, 60}, {50, 30}, {25, 15}, {12, 7}, {6, 3}, {3, 1}};
    for (int k = 0; k <= 5; ++k) {
        EXPECT_EQ(mipmap.Level(k).Width(), sizes[k][0]) << k;
        EXPECT_EQ(mipmap.Level(k).Height(), sizes[k][1]) << k;
        EXPECT_TRUE(mipmap.Level(k).IsFloat());
    }
    // Level 0 points at the base pixels themselves rather than a copy.
    EXPECT_EQ(mipmap.Level(0).Data(), image.pixels.data());
}

TEST(OXMipmap, ThinImagesHaveNoReducedLevels) {
    FloatImage row(9, 1, kOpaqueWhite);
    FloatImage column(1, 9, kOpaqueWhite);
    for (FloatImage* image : {&row, &column}) {
        const OX_Mipmap mipmap(image->View());
        // One side is already a single pixel, so no level is built and Get must match the base
        // GetSubpixel exactly.
        EXPECT_EQ(mipmap.LevelCount(), 0);
        PF_PixelFloat fromMipmap{};
        PF_PixelFloat fromBase{};
        mipmap.Get(0.5f, 0.25f, 0.1f, fromMipmap);
        image->View().GetSubpixel(0.5f, 0.25f, fromBase);
        ExpectPixelNear(fromMipmap, fromBase, 0.0f);
    }
}

TEST(OXMipmap, BlocksAverageAlphaAndTheColourOfTheirVisiblePixels) {
    // 5 x 5: the odd last column and row do not contribute.
    FloatImage image(5, 5, {1.0f, 9.0f, 9.0f, 9.0f});
    image.At(0, 0) = {1.0f, 0.2f, 0.4f, 0.6f};
    image.At(1, 0) = {0.5f, 0.4f, 0.0f, 0.2f};
    image.At(0, 1) = {0.0f, 1.0f, 1.0f, 1.0f};  // invisible: its colour is ignored
    image.At(1, 1) = {0.5f, 0.0f, 0.2f, 0.1f};
    image.At(2, 2) = {1.0f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    image.At(3, 2) = image.At(2, 3) = image.At(3, 3) = image.At(2, 2);
    image.At(2, 0) = image.At(3, 0) = image.At(2, 1) = image.At(3, 1) = {};
    const OX_Mipmap mipmap(image.View());
    ASSERT_EQ(mipmap.LevelCount(), 2);
    const OX_GenericImageBuffer& level = mipmap.Level(1);
    ASSERT_EQ(level.Width(), 2);
    // Alphas 1, 0.5, 0 and 0.5 average to 0.5. Colour is the unweighted mean of the three visible
    // pixels: red (0.2 + 0.4 + 0) / 3 = 0.2, green 0.6 / 3 = 0.2, blue 0.9 / 3 = 0.3.
    ExpectPixelNear(*level.GetPixelAddress(0, 0), {0.5f, 0.2f, 0.2f, 0.3f}, 1e-6f, "mixed block");
    // Red 2 clamps to 1, green -1 to 0, and the NaN blue becomes 0.
    ExpectPixelNear(*level.GetPixelAddress(1, 1), {1.0f, 1.0f, 0.0f, 0.0f}, 0.0f, "colour clamped, NaN to 0");
    ExpectPixelNear(*level.GetPixelAddress(1, 0), {}, 0.0f, "transparent block");
}

TEST(OXMipmap, GetChoosesAndBlendsLevelsByScale) {
    FloatImage image = PatternImage(64, 64, 3);
    const OX_Mipmap mipmap(image.View());
    // 64 halves six times to 1, so Level(6) is the single-pixel level.
    ASSERT_EQ(mipmap.LevelCount(), 6);
    const float x = 21.3f;
    const float y = 40.6f;
    auto sample = [](const OX_GenericImageBuffer& view, float sx, float sy) {
        PF_PixelFloat p{};
        view.GetSubpixel(sx, sy, p);
        return p;
    };
    PF_PixelFloat out{};
    // Scale 1 samples the base view. Scale 0.5 samples level 1 alone at halved coordinates, and
    // 0.001 samples only the coarsest level, at coordinates divided by 64.
    mipmap.Get(x, y, 1.0f, out);
    ExpectPixelNear(out, sample(mipmap.Level(0), x, y), 0.0f, "scale 1: base");
    mipmap.Get(x, y, 0.5f, out);
    ExpectPixelNear(out, sample(mipmap.Level(1), x / 2, y / 2), 0.0f, "scale 0.5: level 1 only");
    mipmap.Get(x, y, 0.001f, out);
    ExpectPixelNear(out, sample(mipmap.Level(6), x / 64, y / 64), 0.0f, "tiny scale: coarsest only");

    // Scale 0.4: r = 2.5 lies between levels 1 and 2 with u = (0.5 / 2)^2.
    const PF_PixelFloat a = sample(mipmap.Level(1), x / 2, y / 2);
    const PF_PixelFloat b = sample(mipmap.Level(2), x / 4, y / 4);
    // Both samples must be visible, so the expected blend can mix every channel directly.
    ASSERT_NE(a.alpha, 0.0f);
    ASSERT_NE(b.alpha, 0.0f);
    const float u = 0.0625f;
    mipmap.Get(x, y, 0.4f, out);
    ExpectPixelNear(out,
                    {(1 - u) * a.alpha + u * b.alpha, (1 - u) * a.red + u * b.red,
                     (1 - u) * a.green + u * b.green, (1 - u) * a.blue + u * b.blue},
                    1e-6f, "scale 0.4: blend of levels 1 and 2");
}

TEST(OXMipmap, BlendTakesTheColourOfTheOnlyVisibleLevel) {
    // Only the top-left 2 x 2 block is visible. At base position (2, 0) level 1 samples its transparent
    // pixel (1, 0) while level 2 still sees part of the block.
    FloatImage image(8, 8);
    image.At(0, 0) = image.At(1, 0) = image.At(0, 1) = image.At(1, 1) = {1.0f, 0.3f, 0.6f, 0.9f};
    const OX_Mipmap mipmap(image.View());
    PF_PixelFloat out = {7.0f, 7.0f, 7.0f, 7.0f};
    // Far from the visible block, both levels are transparent: alpha comes out 0 and the 7s in the
    // colour stay.
    mipmap.Get(40.0f, 40.0f, 0.4f, out);
    ExpectPixelNear(out, {0.0f, 7.0f, 7.0f, 7.0f}, 0.0f, "both transparent: colour untouched");
    mipmap.Get(2.0f, 0.0f, 0.4f, out);
    // Only the level 2 sample is visible, so the colour is exactly the block's 0.3 and 0.9, not a
    // mix with a transparent colour.
    EXPECT_NEAR(out.red, 0.3f, 1e-6f);
    EXPECT_NEAR(out.blue, 0.9f, 1e-6f);
}

TEST(OXMipmap, SetupRebuildsForTheNewImage) {
    FloatImage large(32, 32, kOpaqueWhite);
    FloatImage small(8, 4, kOpaqueWhite);
    OX_Mipmap mipmap;
    // 32 x 32 halves five times down to 1 x 1. The later Setup on 8 x 4 gives 4 x 2 and 2 x 1, so
    // two levels, and level 0 then points at the small image.
    mipmap.Setup(large.View());
    EXPECT_EQ(mipmap.LevelCount(), 5);
    mipmap.Setup(small.View());
    EXPECT_EQ(mipmap.LevelCount(), 2);
    EXPECT_EQ(mipmap.Level(0).Data(), small.pixels.data());
    EXPECT_EQ(mipmap.Level(1).Width(), 4);
}

}  // namespace

/*
 * Checks the brush-tip code: copying float pixels into a texture, building round stamps through
 * TavrinRenderBrushInfo with a hardness falloff and a roundness squeeze, the tint and hue-shift
 * colour helpers, grabbing a clipped rectangle from an image, and CreateBrushTexture with its size
 * rule, placeholder, texture scaling, turning and flips. The tests build their inputs by hand and
 * check single pixels whose values are traced in comments, so a change to any formula shows up at
 * a named coordinate. The host copy and transform callbacks are tested both when they succeed and
 * when they fail, because a failed callback must leave the locally computed result.
 */
#include "brush/BrushTexture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a parametric request; the tests read size as the radius, so size 10 gives a 20-pixel
// stamp centred at (10, 10).
TavrinRenderBrushInfo::Request RoundTip(float size, float hardness, float roundness = 1) {
    TavrinRenderBrushInfo::Request r;
    r.size = size;
    r.hardness = hardness;
    r.roundness = roundness;
    r.fill = BrushColor{0.2f, 0.4f, 0.6f, 1};
    return r;
}

TEST(BrushTextureCopy, PixelsArriveInOrderAndEmptyInputLeavesTheTexture) {
    // Two rows of two pixels, four floats each in alpha, red, green, blue order, so pixel (1, 0)
    // starts at the fifth float.
    const float pixels[] = {1, 0.1f, 0.2f, 0.3f, 0.5f,  0.4f, 0.6f, 0.7f,  // row 0
                            0, 0.8f, 0.9f, 1.0f, 0.25f, 0,    0,    0};    // row 1
    // Starts at 7 x 7 so the test shows the copy resizes the texture to the source size.
    TextureInfo texture(7, 7);
    ASSERT_TRUE(CopyTexturePixels(pixels, 2, 2, texture));
    ASSERT_EQ(texture.Width(), 2);
    ASSERT_EQ(texture.Height(), 2);
    EXPECT_FLOAT_EQ(texture.At(1, 0).alpha, 0.5f);
    EXPECT_FLOAT_EQ(texture.At(1, 0).blue, 0.7f);
    EXPECT_FLOAT_EQ(texture.At(0, 1).green, 0.9f);
    EXPECT_FLOAT_EQ(texture.At(1, 1).alpha, 0.25f);
    // Null pixels or a zero width return false and leave the 2 x 2 size and contents from the
    // first copy untouched.
    EXPECT_FALSE(CopyTexturePixels(nullptr, 2, 2, texture));
    EXPECT_FALSE(CopyTexturePixels(pixels, 0, 2, texture));
    EXPECT_EQ(texture.Width(), 2) << "left alone";
}

TEST(BrushStamp, ParametricTipFallsOffFromTheHardnessRadius) {
    TavrinRenderBrushInfo maker;
    // Hardness 0.5 puts the hard radius at 5 of the radius 10, so alpha is 1 within 5 pixels of
    // the centre and falls linearly to 0 at 10.
    const TextureInfo& stamp = maker.CreateBrush(RoundTip(10, 0.5f));
    ASSERT_EQ(stamp.Width(), 20);
    ASSERT_EQ(stamp.Height(), 20);
    EXPECT_FLOAT_EQ(stamp.At(13, 10).alpha, 1.0f);     // distance 3, inside the hard core
    EXPECT_NEAR(stamp.At(16, 10).alpha, 0.8f, 1e-6f);  // distance 6: 1 - (6 - 5) / 5
    EXPECT_NEAR(stamp.At(0, 10).alpha, 0.0f, 1e-6f);   // distance 10: the rim
    EXPECT_EQ(stamp.At(0, 0).alpha, 0.0f);             // outside
    EXPECT_FLOAT_EQ(stamp.At(10, 10).green, 0.4f);     // filled with the colour
}

TEST(BrushStamp, RoundnessFlattensRowsAwayFromTheCentre) {
    TavrinRenderBrushInfo maker;
    // Roundness 0.5 squeezes the tip vertically: rows farther than half the radius from the centre
    // are empty, and nearer rows have their distances stretched.
    const TextureInfo& stamp = maker.CreateBrush(RoundTip(10, 0.5f, 0.5f));
    // Row 14: ry = 0.4, q = 0.8, k = 1 / 0.36; distance 4 scaled by k / 2 + 1 / 2.
    const double d = 4.0 * ((1.0 / 0.36) * 0.5 + 0.5);
    // Traced: d = 4 * 1.889 = 7.56, so alpha is 1 - 2.56 / 5 = 0.489.
    EXPECT_NEAR(stamp.At(10, 14).alpha, 1 - (d - 5) / 5, 1e-5);
    // Row 17 lies 0.7 of the radius from the centre, beyond the roundness 0.5.
    EXPECT_EQ(stamp.At(10, 17).alpha, 0.0f) << "rows beyond the roundness are empty";
    EXPECT_FLOAT_EQ(stamp.At(13, 10).alpha, 1.0f) << "the centre row keeps its width";
}

TEST(BrushStamp, ZeroRoundnessLeavesOnlyTheCentreRow) {
    TavrinRenderBrushInfo maker;
    // Radius 4 with full hardness centres the stamp at (4, 4), and roundness 0 keeps only that
    // row.
    const TextureInfo& stamp = maker.CreateBrush(RoundTip(4, 1.0f, 0.0f));
    EXPECT_EQ(stamp.At(4, 4).alpha, 1.0f);
    EXPECT_EQ(stamp.At(4, 5).alpha, 0.0f);
    EXPECT_EQ(stamp.At(4, 3).alpha, 0.0f);
}

TEST(BrushStamp, OnePixelHighTipHasNoNaN) {
    // A stamp one row high, filled opaque white, where that single row is also the centre row; any
    // pixel turning NaN fails the loop below.
    TextureInfo stamp(5, 1);
    for (int x = 0; x < 5; ++x) stamp.At(x, 0) = {1, 1, 1, 1};
    RenderBrushAlphaAndTint(stamp, 0, {2.5f, 1.0f, 0.5f}, {});
    for (int x = 0; x < 5; ++x) EXPECT_FALSE(std::isnan(stamp.At(x, 0).alpha)) << x;
    EXPECT_EQ(stamp.At(2, 0).alpha, 1.0f);
}

TEST(BrushStamp, UnchangedSettingsKeepTheStampAndATextureIsClippedToItsCircle) {
    // A texture request with no size set: the stamp takes the texture's 8 x 8 and is clipped to
    // its inscribed circle, so the corner (0, 0) goes clear.
    TextureInfo texture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texture.At(x, y) = {1, 0.5f, 0.5f, 0.5f};
    TavrinRenderBrushInfo maker;
    TavrinRenderBrushInfo::Request r;
    r.texture = &texture;
    r.hardness = 0.5f;
    const TextureInfo& stamp = maker.CreateBrush(r);
    EXPECT_EQ(stamp.At(0, 0).alpha, 0.0f);
    EXPECT_EQ(stamp.At(4, 4).alpha, 1.0f);
    const float edge = stamp.At(7, 4).alpha;  // distance 3 with R 4, Rh 2: 0.5
    EXPECT_NEAR(edge, 0.5f, 1e-6f);
    // A second request with no texture and the same hardness must leave the stamp as it stands;
    // applying the falloff again would lower the 0.5 at (7, 4), which the equality below catches.
    TavrinRenderBrushInfo::Request again;
    again.hardness = 0.5f;
    maker.CreateBrush(again);
    EXPECT_EQ(maker.Stamp().At(7, 4).alpha, edge) << "same settings: the falloff is not applied twice";
}

// One tint mode and the pixel it must give when rgb (0.2, 0.4, 0.6) is tinted red at 0.5.
struct TintCase {
    std::int32_t mode;
    PF_PixelFloat expected;
};

TEST(BrushColour, TintModes) {
    // Pixel rgb (0.2, 0.4, 0.6): luminance 0.362. Tint red by half.
    const TintCase cases[] = {
        {3, {1, 0.6f, 0.2f, 0.3f}},
        {2, {1, 0.281f, 0.2f, 0.3f}},
        {1, {1, 0.6f, 0.381f, 0.481f}},
        {7, {1, 0.2f, 0.4f, 0.6f}},
    };
    for (const TintCase& c : cases) {
        PF_PixelFloat p{1, 0.2f, 0.4f, 0.6f};
        // Traced from the table: mode 3 moves every channel halfway to the tint (red 0.1 + 0.5 =
        // 0.6); mode 2 moves halfway to the tint scaled by luminance (red 0.1 + 0.181 = 0.281);
        // mode 1 takes red halfway to 1 and green and blue halfway to the luminance (green 0.2 +
        // 0.181 = 0.381); mode 7 leaves the pixel as it was.
        ApplyTint(p, {1, 0, 0, 1}, 0.5f, c.mode);
        EXPECT_NEAR(p.red, c.expected.red, 1e-5f) << c.mode;
        EXPECT_NEAR(p.green, c.expected.green, 1e-5f) << c.mode;
        EXPECT_NEAR(p.blue, c.expected.blue, 1e-5f) << c.mode;
    }
}

TEST(BrushColour, HueShiftsRoundTheWheelAndAFullTurnStillAppliesTheFactors) {
    PF_PixelFloat red{1, 1, 0, 0};
    // Hue 1/3 turns pure red into pure green with both factors at 1.
    ShiftColour(red, 1.0f / 3.0f, 1, 1);
    EXPECT_NEAR(red.red, 0, 1e-5f);
    EXPECT_NEAR(red.green, 1, 1e-5f);
    PF_PixelFloat full{1, 1, 0, 0};
    // A full turn lands back on red, but the 0.5 factor must still take effect, giving (1, 0.5,
    // 0.5) rather than the unchanged (1, 0, 0).
    ShiftColour(full, 1.0f, 0.5f, 1);
    EXPECT_NEAR(full.red, 1, 1e-5f);
    EXPECT_NEAR(full.green, 0.5f, 1e-5f) << "hue exactly 1 must still go through the conversion";
    EXPECT_NEAR(full.blue, 0.5f, 1e-5f);
    PF_PixelFloat neutral{1, 0.3f, 0.2f, 0.1f};
    // No shift and unit factors must return the exact input; EXPECT_EQ allows no rounding.
    ShiftColour(neutral, 0, 1, 1);
    EXPECT_EQ(neutral.red, 0.3f);
}

// Each pixel holds its own column in red and its row in green.
TextureInfo PositionTexture(int width, int height) {
    // Used below to read back which source pixel landed at each texture position.
    TextureInfo texture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texture.At(x, y) = {1, float(x), float(y), 0};
    return texture;
}

TEST(TextureGrab, RectangleIsClippedAtTheEdgeAndAnEmptyTextureTakesTheWholeImage) {
    const TextureInfo world = PositionTexture(10, 6);
    TextureInfo texture(4, 4);
    // A 4 x 4 rectangle centred on (1, 5) spans columns -1..2 and rows 3..6; clipping to the 10 x
    // 6 image leaves columns 0..2 and rows 3..5.
    GrabTextureFromBuffer(world.View(), texture, 1, 5);
    ASSERT_EQ(texture.Width(), 3);   // columns 0..2
    ASSERT_EQ(texture.Height(), 3);  // rows 3..5
    EXPECT_EQ(texture.At(2, 0).red, 2.0f);
    EXPECT_EQ(texture.At(0, 2).green, 5.0f);
    // A texture with no size takes the whole image.
    TextureInfo whole;
    GrabTextureFromBuffer(world.View(), whole, 0, 0);
    ASSERT_EQ(whole.Width(), 10);
    ASSERT_EQ(whole.Height(), 6);
    EXPECT_EQ(whole.At(9, 5).red, 9.0f);
    // Odd sizes keep their last pixel: the whole of an odd image, and an odd square of its size.
    const TextureInfo odd = PositionTexture(5, 3);
    TextureInfo oddWhole;
    GrabTextureFromBuffer(odd.View(), oddWhole, 0, 0);
    ASSERT_EQ(oddWhole.Width(), 5);
    ASSERT_EQ(oddWhole.Height(), 3);
    EXPECT_EQ(oddWhole.At(4, 2).red, 4.0f);
    TextureInfo square(3, 3);
    // A 3 x 3 rectangle centred on (5, 3) spans columns 4..6 and rows 2..4, so At(2, 2) reads row
    // 4.
    GrabTextureFromBuffer(world.View(), square, 5, 3);
    ASSERT_EQ(square.Width(), 3);  // columns 4..6
    ASSERT_EQ(square.Height(), 3);
    EXPECT_EQ(square.At(0, 0).red, 4.0f);
    EXPECT_EQ(square.At(2, 2).green, 4.0f);
}

// The texture side is twice the radius truncated, so Tip(8, 8) gives a 16-pixel texture centred at
// (8, 8).
BrushTextureRequest Tip(float radius, float hardRadius, float roundness = 1) {
    BrushTextureRequest r;
    r.color = {0.9f, 0.1f, 0.3f, 1};
    r.shape = {radius, hardRadius, roundness};
    return r;
}

TEST(BrushTipTexture, SideIsTwiceTheRadiusTruncated) {
    TextureInfo t;
    // 2 * 0.4 = 0.8 truncates to 0 and leaves the texture empty, as does radius 0; 2 * 5.7 = 11.4
    // truncates to 11.
    CreateBrushTexture(Tip(0.4f, 0.4f), t);
    EXPECT_TRUE(t.Empty());
    CreateBrushTexture(Tip(0, 0), t);
    EXPECT_TRUE(t.Empty());
    CreateBrushTexture(Tip(5.7f, 5.7f), t);
    EXPECT_EQ(t.Width(), 11);
}

TEST(BrushTipTexture, HardTipHasFullAlphaUpToTheRadius) {
    TextureInfo t;
    // With the hard radius equal to the radius there is no falloff: alpha is 1 anywhere within 8
    // of (8, 8) and 0 beyond.
    CreateBrushTexture(Tip(8, 8), t);
    EXPECT_EQ(t.At(8, 8).alpha, 1.0f);
    EXPECT_EQ(t.At(1, 8).alpha, 1.0f);  // distance 7
    EXPECT_EQ(t.At(0, 0).alpha, 0.0f);  // distance 11.3
    EXPECT_FLOAT_EQ(t.At(1, 8).red, 0.9f);
    EXPECT_EQ(t.At(0, 0).red, 0.0f) << "outside keeps the cleared colour";
}

TEST(BrushTipTexture, MissingTextureBrushDrawsThePlaceholder) {
    BrushTextureRequest r = Tip(16, 16);
    // Kind 2 with no brush texture set.
    r.kind = 2;
    TextureInfo t;
    CreateBrushTexture(r, t);
    EXPECT_EQ(t.At(16, 3).alpha, 1.0f);  // the cross
    EXPECT_FLOAT_EQ(t.At(16, 3).red, 1.0f);
    EXPECT_FLOAT_EQ(t.At(0, 16).red, 0.2f) << "outer ring at distance cx";
    EXPECT_FLOAT_EQ(t.At(8, 16).blue, 0.5f) << "inner ring at distance cx / 2";
    EXPECT_EQ(t.At(3, 3).alpha, 0.0f);
}

TEST(BrushTipTexture, TextureBrushIsScaledToTheBrushSize) {
    TextureInfo brush(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) brush.At(x, y) = {1, x < 2 ? 1.0f : 0.0f, 0, x < 2 ? 0.0f : 1.0f};
    BrushTextureRequest r = Tip(8, 8);
    r.kind = 2;
    r.brush = &brush;
    TextureInfo t;
    CreateBrushTexture(r, t);
    ASSERT_EQ(t.Width(), 16);
    EXPECT_GT(t.At(3, 8).red, 0.9f);
    EXPECT_GT(t.At(12, 8).blue, 0.9f);
    EXPECT_GT(t.At(0, 0).alpha, 0.0f) << "hard edge and no tint: not clipped to the circle";
}

// The host's copy scales the texture brush when the caller gives one; where it fails, the tip is scaled
// here all the same.
TEST(BrushTipTexture, TheHostsCopyScalesATextureBrushAndAFailedOneIsNotLeftClear) {
    TextureInfo brush(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) brush.At(x, y) = {1, 1, 0, 0};
    BrushTextureRequest r = Tip(8, 8);
    r.kind = 2;
    r.brush = &brush;
    int copies = 0;
    // Counts calls and checks that the host receives the brush itself and a target already sized
    // 16.
    r.hostCopy = [&](const TextureInfo& from, TextureInfo& to) {
        ++copies;
        EXPECT_EQ(&from, &brush);
        EXPECT_EQ(to.Width(), 16);
        to.At(0, 0) = {1, 0, 1, 0};  // what the host's copy wrote stands
        return true;
    };
    TextureInfo t;
    CreateBrushTexture(r, t);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(t.At(0, 0).green, 1.0f);
    EXPECT_EQ(t.At(8, 8).alpha, 0.0f) << "nothing scaled over the host's copy";
    // A failing host copy makes CreateBrushTexture scale the tip itself, overwriting the earlier
    // result in t.
    r.hostCopy = [](const TextureInfo&, TextureInfo&) { return false; };
    CreateBrushTexture(r, t);
    EXPECT_GT(t.At(8, 8).red, 0.9f) << "scaled here";
}

// The host's transform turns the tip when the caller gives one, from the upright tip through the turn's
// matrix; where it fails, the tip is turned here as without one, over nothing the failed call left.
TEST(BrushTipTexture, TheHostsTransformTurnsATipAndAFailedOneLeavesNoTrace) {
    BrushTextureRequest r = Tip(10, 10, 0.3f);
    r.angle = 90;
    TextureInfo own, hosts;
    CreateBrushTexture(r, own);
    // Must receive the upright tip, flattened by roundness 0.3 into a horizontal band, together
    // with the quarter-turn matrix.
    r.hostTransform = [](const TextureInfo& from, TextureInfo& to, const PF_FloatMatrix& m) {
        EXPECT_GT(from.At(2, 10).alpha, 0.9f) << "the upright tip";
        EXPECT_NEAR(m.mat[0][1], 1.0, 1e-9) << "a quarter turn";
        to.At(0, 0) = {2, 0, 0, 1};  // what the host wrote stands (its alpha still clamped)
        return true;
    };
    CreateBrushTexture(r, hosts);
    EXPECT_EQ(hosts.At(0, 0).alpha, 1.0f);
    EXPECT_EQ(hosts.At(10, 2).alpha, 0.0f) << "nothing turned over the host's result";
    // This host writes a pixel and then fails; the loop below demands the result match the one
    // computed with no host, so the stray write must not survive.
    r.hostTransform = [](const TextureInfo&, TextureInfo& to, const PF_FloatMatrix&) {
        to.At(0, 0) = {1, 0, 0, 1};
        return false;
    };
    CreateBrushTexture(r, hosts);
    for (int y = 0; y < own.Height(); ++y)
        for (int x = 0; x < own.Width(); ++x)
            ASSERT_EQ(hosts.At(x, y).alpha, own.At(x, y).alpha) << x << "," << y;
}

TEST(BrushTipTexture, AngleTurnsAFlattenedTipAndFlipsActOnlyWithAnAngle) {
    // Roundness 0.3 flattens the radius-10 tip into a horizontal band through row 10.
    BrushTextureRequest r = Tip(10, 10, 0.3f);
    TextureInfo flat, turned;
    CreateBrushTexture(r, flat);
    EXPECT_GT(flat.At(2, 10).alpha, 0.9f);
    EXPECT_EQ(flat.At(10, 2).alpha, 0.0f);
    // A quarter turn moves the band onto column 10.
    r.angle = 90;
    CreateBrushTexture(r, turned);
    EXPECT_GT(turned.At(10, 2).alpha, 0.9f);
    EXPECT_LT(turned.At(2, 10).alpha, 0.1f);

    // Left half red, right half black.
    TextureInfo half(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) half.At(x, y) = {1, x < 4 ? 1.0f : 0.0f, 0, 0};
    BrushTextureRequest f = Tip(4, 4);
    f.kind = 2;
    f.brush = &half;
    // flipX alone, with no angle, is expected to change nothing.
    f.flipX = 1;
    TextureInfo unflipped;
    CreateBrushTexture(f, unflipped);
    EXPECT_GT(unflipped.At(1, 4).red, 0.9f) << "flip without an angle does nothing";
    // Angle 360 turns back to upright but lets the flip act, so red moves to the right half.
    f.angle = 360;
    TextureInfo flipped;
    CreateBrushTexture(f, flipped);
    EXPECT_LT(flipped.At(1, 4).red, 0.1f);
    EXPECT_GT(flipped.At(6, 4).red, 0.9f);
}

}  // namespace

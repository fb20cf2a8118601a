// The brush cursor's picture: the stamp placed, mirrored and faded, and the outline drawn over it.
#include "brush/BrushCursorPicture.h"

#include <gtest/gtest.h>

namespace {

// Outline colour. The tests check that its red of 1 and alpha of 1 reach the outline pixels.
const BrushColor kOrange{1, 0.5f, 0, 1};

// Any alpha counts as painted, so antialiased edge pixels pass.
bool Painted(const TextureInfo& picture, int x, int y) {
    return picture.At(x, y).alpha > 0;
}

// A stamp whose left half is red and right half blue, opaque.
TextureInfo HalfAndHalf(int side) {
    // PF_PixelFloat lists alpha first, so {1, 1, 0, 0} is opaque red and {1, 0, 0, 1} is opaque
    // blue.
    TextureInfo stamp(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            stamp.At(x, y) = x < side / 2 ? PF_PixelFloat{1, 1, 0, 0} : PF_PixelFloat{1, 0, 0, 1};
    return stamp;
}

TEST(BrushCursorPicture, TheCrosshairHasFourTicksAndTheBrushCircleInItsMiddle) {
    TextureInfo picture(kSmallCursorSide, kSmallCursorSide);
    // A 6-pixel brush with the crosshair flag set. The checked points assume a centre at 15 and
    // ticks reaching the edges at 0 and 29.
    DrawCursorOutline(picture, 6, 0, 0, kOrange, true);
    for (const auto& [x, y] :
         {std::pair{0, 15}, {6, 15}, {29, 15}, {24, 15}, {15, 0}, {15, 6}, {15, 29}, {15, 24}})
        EXPECT_TRUE(Painted(picture, x, y)) << x << "," << y;
    // Pixel 9 lies between the tick that ends at 6 and the circle, which is about 3 pixels from
    // the centre.
    EXPECT_FALSE(Painted(picture, 9, 15)) << "between the tick and the circle";
    // Either pixel is accepted because the circle edge may round to 11 or 12.
    EXPECT_TRUE(Painted(picture, 12, 15) || Painted(picture, 11, 15)) << "the 6-pixel circle's left edge";
    EXPECT_FALSE(Painted(picture, 15, 15)) << "the circle is an outline";
    EXPECT_FALSE(Painted(picture, 2, 2));
    EXPECT_FLOAT_EQ(picture.At(0, 15).red, 1.0f);
    EXPECT_FLOAT_EQ(picture.At(0, 15).alpha, 1.0f);
}

// A 20-pixel brush with the crosshair flag off. The circle stays 2 pixels inside the 24-pixel
// picture, and no ticks are drawn.
TEST(BrushCursorPicture, ALargeBrushIsItsCircleTwoPixelsIn) {
    TextureInfo picture(24, 24);
    DrawCursorOutline(picture, 20, 0, 0, kOrange, false);
    EXPECT_TRUE(Painted(picture, 12, 2) || Painted(picture, 11, 2)) << "top of the circle";
    EXPECT_TRUE(Painted(picture, 2, 12) || Painted(picture, 2, 11)) << "its left";
    EXPECT_FALSE(Painted(picture, 12, 12)) << "its middle";
    EXPECT_FALSE(Painted(picture, 0, 0));
    EXPECT_FALSE(Painted(picture, 12, 0)) << "nothing above the 2-pixel margin";
}

// The placement gives the stamp's side in pixels, the x-mirror flag, a further flag left off, the
// angle in degrees and the opacity.
TEST(BrushCursorPicture, TheStampLiesCentredScaledMirroredAndFaded) {
    struct Case {
        const char* what;
        CursorStampPlacement placement;
        float leftRed;  // red of a pixel left of the centre
        float alpha;
    };
    // Turning the stamp 180 degrees swaps left and right just as the x-mirror does. Half opacity
    // halves alpha but leaves red at 1.
    const Case cases[] = {
        {"as it is", {8, false, false, 0, 1}, 1, 1},
        {"mirrored in x", {8, true, false, 0, 1}, 0, 1},
        {"turned half round", {8, false, false, 180, 1}, 0, 1},
        {"half opacity", {8, false, false, 0, 0.5f}, 1, 0.5f},
    };
    // The 4-pixel stamp is scaled to 8 pixels and centred in the 12-pixel picture, so it covers
    // columns and rows 2 to 9.
    const TextureInfo stamp = HalfAndHalf(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureInfo picture(12, 12);
        CompositeStampIntoCursor(picture, stamp, c.placement);
        // Column 4 is left of the centre at 6 and column 7 is right of it. Each expected red
        // checks which half of the stamp landed there.
        EXPECT_FLOAT_EQ(picture.At(4, 6).red, c.leftRed);
        EXPECT_FLOAT_EQ(picture.At(4, 6).alpha, c.alpha);
        EXPECT_FLOAT_EQ(picture.At(7, 6).red, 1 - c.leftRed);
        // Column 1 and row 10 fall just outside the 2 to 9 span.
        EXPECT_FALSE(Painted(picture, 1, 6)) << "outside the 8-pixel stamp";
        EXPECT_FALSE(Painted(picture, 6, 10));
    }
}

// The cursor's stamp is the one the stroke stamps with.
TEST(BrushCursorPicture, FillRenderBrushMakesTheParametricStampOfTheBrushColour) {
    // A hard round parametric brush of radius 10 with no texture passed in.
    StrokeRasterizeBrushParams params;
    params.radius = 10;
    params.hardness = 1;
    params.colorR = 0.25f, params.colorG = 0.5f, params.colorB = 0.75f;
    TavrinRenderBrushInfo info;
    const TextureInfo& stamp = FillRenderBrush(params, nullptr, info);
    ASSERT_FALSE(stamp.Empty());
    const PF_PixelFloat& middle = stamp.At(stamp.Width() / 2, stamp.Height() / 2);
    EXPECT_FLOAT_EQ(middle.red, 0.25f);
    EXPECT_FLOAT_EQ(middle.blue, 0.75f);
    EXPECT_GT(middle.alpha, 0.9f);
    // The corner of the square stamp lies outside the round brush, so its alpha is 0.
    EXPECT_EQ(stamp.At(0, 0).alpha, 0.0f) << "round";
}

}  // namespace

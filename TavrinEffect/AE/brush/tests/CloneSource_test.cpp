/*
 * Checks the clone-source helpers: packing signed 16-bit points into a word, capturing a whole
 * image as the clone source, fixing the pick point and offset at the stroke's press, testing a
 * source for any alpha, and copying source colour into a clone buffer where both stroke and source
 * have alpha. The last test drives the stroke handler from StrokeTestSupport to check that only a
 * clone brush holds a clone buffer and merge bounds, and that SetBuffers clears them.
 */
#include "brush/CloneSource.h"

#include <gtest/gtest.h>

#include "StrokeTestSupport.h"

namespace {

// A w x h float image whose pixel (x, y) is opaque with red x / 100 and green y / 100.
TextureInfo Ramp(int w, int h) {
    // Red and green encode each pixel's position, so copied pixels show where they came from.
    TextureInfo t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.At(x, y) = {1, x / 100.0f, y / 100.0f, 0.5f};
    return t;
}

TEST(CloneSource, PointsPackXLowAndYHighAsSigned16Bits) {
    const PackedPoint16 p{-2, 300};
    // -2 is 0xFFFE in the low half and 300 is 0x012C in the high half.
    EXPECT_EQ(p.Word(), 0x012CFFFEu);
    EXPECT_EQ(PackedPoint16::FromWord(0x012CFFFEu), p);
    // The low half 0xFFFF reads as -1 and the high half 0x8000 as -32768, the most negative 16-bit
    // value.
    EXPECT_EQ(PackedPoint16::FromWord(0x8000FFFFu), (PackedPoint16{-1, -32768}));
}

TEST(CloneSource, CaptureTakesTheWholeImageAndReplacesTheOldSource) {
    const TextureInfo image = Ramp(30, 20);
    std::unique_ptr<CloneSourceInfo> source;
    // Starts from an empty pointer; capture allocates the source and its texture.
    CaptureCloneBuffer(source, image.View(), {7, 9});
    ASSERT_TRUE(source && source->texture);
    ASSERT_EQ(source->texture->Width(), 30);
    ASSERT_EQ(source->texture->Height(), 20);
    EXPECT_EQ(source->texture->At(29, 19).red, image.At(29, 19).red);
    EXPECT_EQ(source->clonePickPoint, (PackedPoint16{7, 9}));
    EXPECT_EQ(source->cloneOffset, (PackedPoint16{0, 0}));
    const CloneSourceInfo* first = source.get();
    source->cloneOffset = {3, 3};
    const TextureInfo smaller = Ramp(4, 4);
    // Capturing again builds a new source object rather than reusing the old one, and resets the
    // offset set just above.
    CaptureCloneBuffer(source, smaller.View(), {1, 1});
    EXPECT_NE(source.get(), first);
    EXPECT_EQ(source->texture->Width(), 4);
    EXPECT_EQ(source->cloneOffset, (PackedPoint16{0, 0})) << "the next stroke sets a new offset";
}

TEST(CloneSource, TheStrokePressFixesPickPointAndOffsetAsSigned16Bits) {
    struct Case {
        const char* what;
        PackedPoint16 grab;
        std::int32_t layerX, layerY;
        PackedPoint16 offset;
    };
    const Case cases[] = {
        {"right of and below the pick", {10, 20}, 35, 26, {25, 6}},
        {"left of and above the pick", {100, 50}, 4, -7, {-96, -57}},
        {"at the pick", {-3, 8}, -3, 8, {0, 0}},
        // Far outside the 16-bit range the difference wraps as the packed pair keeps it.
        {"wrapped to 16 bits", {0, 0}, 40000, -40000, {-25536, 25536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloneSourceInfo source;
        source.clonePickPoint = {1, 1};
        source.cloneOffset = {9, 9};
        // The offset is the layer point minus the grab point, e.g. (35 - 10, 26 - 20) = (25, 6),
        // and 40000 wraps to 40000 - 65536 = -25536; the stale values set above must be
        // overwritten.
        FixCloneOffset(source, c.grab, c.layerX, c.layerY);
        EXPECT_EQ(source.clonePickPoint, c.grab);
        EXPECT_EQ(source.cloneOffset, c.offset);
    }
}

TEST(CloneSource, ASourceIsTransparentOnlyWhenNoPixelHasAlpha) {
    TextureInfo source(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.At(x, y) = {0, 1, 1, 1};  // colour without alpha gives nothing
    EXPECT_TRUE(CloneSourceIsTransparent(source));
    // Even the smallest alpha makes the source count as not transparent.
    source.At(3, 3).alpha = 1e-6f;
    EXPECT_FALSE(CloneSourceIsTransparent(source));
    EXPECT_FALSE(CloneSourceIsTransparent(Ramp(4, 4)));
}

TEST(CloneSource, IntersectTakesTheSourceColourWhereBothHaveAlpha) {
    // Both images start clear; the raster pixels given alpha below are the only places a stroke
    // covers.
    TextureInfo raster(10, 4), clone(10, 4);
    raster.At(2, 1).alpha = 0.5f;  // under the source
    raster.At(8, 1).alpha = 1;     // right of the source
    raster.At(3, 1).alpha = 1;     // over a clear source pixel
    // Placed at (2, 1), the 5 x 3 source covers columns 2..6 and rows 1..3 of the raster.
    TextureInfo source = Ramp(5, 3);
    source.At(1, 0).alpha = 0;
    source.At(0, 0).alpha = 0.5f;
    clone.At(8, 1) = {0.25f, 0, 0, 1};
    // Runs every row over columns 0..9 with the source's top-left at raster (2, 1).
    for (int y = 0; y < 4; ++y) CloneIntersectStrokeAndTexture(raster, source, 2, 1, clone, y, 0, 10);
    // Alpha is the product: raster 0.5 times source (0, 0) alpha 0.5.
    EXPECT_FLOAT_EQ(clone.At(2, 1).alpha, 0.25f);
    EXPECT_EQ(clone.At(2, 1).red, source.At(0, 0).red);
    EXPECT_EQ(clone.At(3, 1).alpha, 0.0f);
    EXPECT_EQ(clone.At(8, 1).alpha, 0.25f) << "outside the placed source the clone pixel stays";
    // Placements reaching out of every image clip instead of reading outside.
    raster.At(0, 0).alpha = 1;
    // The source's top-left now sits at (-3, -2), so raster (0, 0) reads source (3, 2), and rows
    // and columns beyond either image are skipped.
    for (int y = -2; y < 6; ++y) CloneIntersectStrokeAndTexture(raster, source, -3, -2, clone, y, -5, 20);
    EXPECT_EQ(clone.At(0, 0).red, source.At(3, 2).red);
    EXPECT_EQ(clone.At(0, 0).green, source.At(3, 2).green);
    EXPECT_FLOAT_EQ(clone.At(2, 1).alpha, 0.25f) << "its source pixel (5, 3) lies outside: the pixel stays";
}

TEST(CloneSource, ACloneBrushMarksTheMergeBoundsOthersHaveNoCloneBuffer) {
    // A 64 x 48 layer painted with a round brush of size 6 from the test support.
    Painter painter(64, 48, RoundBrush(6));
    painter.handler.SetBrushKind(kBrushKindClone);
    // Switching to the clone kind creates a clone buffer the size of the layer.
    ASSERT_NE(painter.handler.CloneBuffer(), nullptr);
    EXPECT_EQ(painter.handler.CloneBuffer()->Width(), 64);
    painter.Stroke(Painter::Samples({{10, 10}, {40, 20}}));
    EXPECT_TRUE(painter.handler.CloneDirty());
    EXPECT_FALSE(painter.handler.MergeBounds().Empty());
    EXPECT_EQ(painter.handler.MergeBounds().minX, painter.handler.ConversionBounds().minX);
    // Handing in buffers clears the dirty flag and the merge bounds.
    painter.handler.SetBuffers(&painter.raster);
    EXPECT_FALSE(painter.handler.CloneDirty());
    EXPECT_TRUE(painter.handler.MergeBounds().Empty());
    // Any other kind drops the clone buffer, and its strokes mark nothing.
    painter.handler.SetBrushKind(kBrushKindTexture);
    EXPECT_EQ(painter.handler.CloneBuffer(), nullptr);
    painter.Stroke(Painter::Samples({{10, 10}, {40, 20}}));
    EXPECT_FALSE(painter.handler.CloneDirty());
    EXPECT_TRUE(painter.handler.MergeBounds().Empty());
}

}  // namespace

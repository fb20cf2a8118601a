/*
 * Tests the 2D transform renderer, which draws a float source image into a float destination
 * through a 3×3 row-vector matrix, in composite or erase mode with an opacity. The helpers build
 * translation and placement matrices and a job over two views. Scene keeps the images and the
 * views on them together, and renders on the calling thread. The tests check where pixels land and
 * the over rule. They also check that singular matrices and non-float views are refused, and that
 * a successful render leaves the inverse matrix in the job. The rest cover clipping, the cover
 * rectangle, supersampling, mipmap levels, thread-count independence and the one-row callback.
 */
#include "foundation/OX_Transform2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "ImageTestSupport.h"
#include "foundation/OX_Matrix.h"

namespace {

// Row vectors: [x y 1] times this matrix gives (x + dx, y + dy), so the offset sits in the third
// row; Translation(2, 1) sends source (0, 0) to destination (2, 1).
PF_FloatMatrix Translation(double x, double y) {
    return {{{1, 0, 0}, {0, 1, 0}, {x, y, 1}}};
}

// Places a width × height stamp at (x, y) with one scale on both axes and the given angle, then
// converts the OX matrix to the PF_FloatMatrix the renderer takes.
PF_FloatMatrix Placement(double x, double y, double scale, double angle, int width, int height) {
    OX_Matrix3x3 m;
    Transform_matrix3x3(&m, x, y, scale, scale, angle, width, height, 1.0, 1.0);
    PF_FloatMatrix out;
    OXMatrixToAEMatrix3x3(m, out);
    return out;
}

// The drawn rectangle runs to the destination's width and height, with left and top at their
// defaults; source and destination are kept as pointers, so both views must outlive the job.
Transform2DInfo MakeJob(const OX_GenericImageBuffer& source, OX_GenericImageBuffer& destination,
                        const PF_FloatMatrix& matrix, std::int32_t mode = kTransform2DComposite,
                        float opacity = 1.0f) {
    Transform2DInfo job;
    job.source = &source;
    job.destination = &destination;
    job.right = destination.Width();
    job.bottom = destination.Height();
    job.matrix = matrix;
    job.mode = mode;
    job.opacity = opacity;
    return job;
}

// A source and a destination image with views on them, and jobs drawing one into the other.
struct Scene {
    FloatImage source;
    FloatImage destination;
    OX_GenericImageBuffer sourceView;
    OX_GenericImageBuffer destinationView;

    // Members initialise in declaration order, so the images are moved in before View() is taken
    // on them, and the views point into this Scene's own pixels.
    Scene(FloatImage s, FloatImage d)
        : source(std::move(s)),
          destination(std::move(d)),
          sourceView(source.View()),
          destinationView(destination.View()) {}
    // A copy's views would still point into the original's images, hence no copying.
    Scene(const Scene&) = delete;

    Transform2DInfo Job(const PF_FloatMatrix& matrix, std::int32_t mode = kTransform2DComposite,
                        float opacity = 1.0f) {
        return MakeJob(sourceView, destinationView, matrix, mode, opacity);
    }
    // Builds a fresh job on every call, because a rendered job's matrix is replaced by its inverse
    // and could not be rendered again as given.
    bool Render(const PF_FloatMatrix& matrix, std::int32_t mode = kTransform2DComposite,
                float opacity = 1.0f) {
        Transform2DInfo job = Job(matrix, mode, opacity);
        return OX_RenderTransform2DSingleThread(job);
    }
};

// A zero translation is the identity matrix.
const PF_FloatMatrix kIdentity = Translation(0, 0);

TEST(OXTransform2D, CompositeOntoTransparentCopiesTheSource) {
    for (int size : {4, 17, 64}) {
        Scene scene(PatternImage(size, size, 11), FloatImage(size, size));
        ASSERT_TRUE(scene.Render(kIdentity));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Colour goes through the alpha weighting: equal up to float rounding.
                const PF_PixelFloat& expected = scene.source.At(x, y);
                // A fully transparent source pixel is expected to leave an all-zero pixel, not its
                // own colour, since its colour carries no weight.
                ExpectPixelNear(scene.destination.At(x, y),
                                expected.alpha == 0.0f ? PF_PixelFloat{} : expected, 1e-6f);
            }
        }
    }
}

TEST(OXTransform2D, TranslationMovesThePixels) {
    Scene scene(PatternImage(8, 8, 5), FloatImage(8, 8));
    ASSERT_TRUE(scene.Render(Translation(2, 1)));
    // Only the area the shifted source covers is compared, reading source (x − 2, y − 1);
    // transparent source pixels are skipped because their colour is not kept.
    for (int y = 1; y < 8; ++y) {
        for (int x = 2; x < 8; ++x) {
            if (scene.source.At(x - 2, y - 1).alpha == 0.0f) continue;
            ExpectPixelNear(scene.destination.At(x, y), scene.source.At(x - 2, y - 1), 1e-6f);
        }
    }
    // (0, 0) lies left of and above the moved footprint, so it stays transparent.
    EXPECT_EQ(scene.destination.At(0, 0).alpha, 0.0f);
}

TEST(OXTransform2D, EraseClearsAlphaAndKeepsColour) {
    Scene full(FloatImage(4, 4, kOpaqueWhite), FloatImage(4, 4, {1.0f, 0.25f, 0.5f, 0.75f}));
    // An opaque white source at full opacity sets the destination alpha to 0 exactly and leaves
    // red, green and blue unchanged.
    ASSERT_TRUE(full.Render(kIdentity, kTransform2DErase));
    for (const PF_PixelFloat& p : full.destination.pixels)
        ExpectPixelNear(p, {0.0f, 0.25f, 0.5f, 0.75f}, 0.0f);

    Scene half(FloatImage(4, 4, kOpaqueWhite), FloatImage(4, 4, {0.8f, 0.25f, 0.5f, 0.75f}));
    ASSERT_TRUE(half.Render(kIdentity, kTransform2DErase, 0.5f));
    // At opacity 0.5 the destination alpha 0.8 becomes 0.4.
    EXPECT_NEAR(half.destination.At(1, 1).alpha, 0.4f, 1e-6f);
}

TEST(OXTransform2D, UnknownModesDrawNothing) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), PatternImage(4, 4, 2));
    const FloatImage before = scene.destination;
    // Mode 3 is neither composite nor erase: the render still reports success but leaves every
    // byte of the destination as the copy taken before.
    EXPECT_TRUE(scene.Render(kIdentity, 3));
    EXPECT_TRUE(SameBytes(scene.destination, before));
}

// Straight-colour "over" computed through premultiplied values: the reference for the composite.
PF_PixelFloat OverByPremultiplying(const PF_PixelFloat& dest, const PF_PixelFloat& sample, float s) {
    // s is the effective sample alpha (sample alpha × opacity); each channel is weighted by its
    // own alpha, summed and divided by the result alpha, which callers must keep above 0.
    const float alpha = s + dest.alpha * (1.0f - s);
    auto channel = [&](float d, float c) { return (c * s + d * dest.alpha * (1.0f - s)) / alpha; };
    return {alpha, channel(dest.red, sample.red), channel(dest.green, sample.green),
            channel(dest.blue, sample.blue)};
}

TEST(OXTransform2D, CompositeFollowsTheOverRuleForPartlyTransparentDestinations) {
    const struct {
        float destAlpha;
        float sampleAlpha;
        float opacity;
    } cases[] = {
        {0.5f, 0.5f, 1.0f}, {1.0f, 0.3f, 1.0f}, {0.2f, 1.0f, 1.0f}, {0.25f, 0.8f, 0.5f}, {0.9f, 0.1f, 0.7f}};
    // Both images are one uniform pixel, so the interior pixel (1, 1) sees only identical samples
    // and the result does not depend on filtering.
    for (const auto& c : cases) {
        const PF_PixelFloat destPixel = {c.destAlpha, 1.0f, 0.2f, 0.0f};
        const PF_PixelFloat samplePixel = {c.sampleAlpha, 0.0f, 0.4f, 1.0f};
        Scene scene(FloatImage(4, 4, samplePixel), FloatImage(4, 4, destPixel));
        ASSERT_TRUE(scene.Render(kIdentity, kTransform2DComposite, c.opacity));
        const PF_PixelFloat expected =
            OverByPremultiplying(destPixel, samplePixel, c.sampleAlpha * c.opacity);
        ExpectPixelNear(scene.destination.At(1, 1), expected, 1e-6f);
    }
    // Half red over half blue is two thirds red: the sample's share is s / (s + d (1 - s)).
    PF_PixelFloat dest = {0.5f, 0.0f, 0.0f, 1.0f};
    CompositeOverStraight(dest, {1.0f, 1.0f, 0.0f, 0.0f}, 0.5f);
    // With s = 0.5 and d = 0.5: alpha = 0.5 + 0.5 × 0.5 = 0.75, red = 0.5 / 0.75 = 2/3, blue =
    // 0.25 / 0.75 = 1/3.
    ExpectPixelNear(dest, {0.75f, 2.0f / 3.0f, 0.0f, 1.0f / 3.0f}, 1e-6f);
}

TEST(OXTransform2D, ASingularMatrixIsReportedAndDrawsNothing) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(8, 8));
    // Scale 0 collapses the stamp to a point, so the matrix has no inverse.
    const PF_FloatMatrix zeroScale = Placement(4, 4, 0.0, 30.0, 4, 4);
    Transform2DInfo job = scene.Job(zeroScale);
    EXPECT_FALSE(OX_RenderTransform2DSingleThread(job));
    EXPECT_FALSE(OX_RenderTransform2D(job));
    // On failure the job's matrix is left bit for bit as it was, unlike a successful render.
    EXPECT_EQ(std::memcmp(&job.matrix, &zeroScale, sizeof zeroScale), 0);
    for (const PF_PixelFloat& p : scene.destination.pixels) EXPECT_EQ(p.alpha, 0.0f);
}

TEST(OXTransform2D, OnlyFloatViewsAreDrawn) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(4, 4));
    // The 8- and 16-bit views share the float image's storage, so any write through them would
    // show in the checks below.
    const OX_GenericImageBuffer eightBit = scene.source.View(OX_GenericImageBuffer::BitsPerPixelOfDepth(1));
    const OX_GenericImageBuffer sixteenBit = scene.source.View(OX_GenericImageBuffer::BitsPerPixelOfDepth(2));
    OX_GenericImageBuffer eightBitDestination =
        scene.destination.View(OX_GenericImageBuffer::BitsPerPixelOfDepth(1));
    EXPECT_EQ(OX_GenericImageBuffer::BitsPerPixelOfDepth(3), OX_GenericImageBuffer::kFloatBitsPerPixel);
    EXPECT_EQ(OX_GenericImageBuffer::BitsPerPixelOfDepth(2), 64u);
    EXPECT_EQ(OX_GenericImageBuffer::BitsPerPixelOfDepth(7), 0u);
    Transform2DInfo jobs[] = {MakeJob(eightBit, scene.destinationView, kIdentity),
                              MakeJob(sixteenBit, scene.destinationView, kIdentity),
                              MakeJob(scene.sourceView, eightBitDestination, kIdentity)};
    for (Transform2DInfo& job : jobs) EXPECT_FALSE(OX_RenderTransform2DSingleThread(job));
    // None of the three refused jobs may touch the destination pixels.
    for (const PF_PixelFloat& p : scene.destination.pixels) EXPECT_EQ(p.alpha, 0.0f);
}

TEST(OXTransform2D, AJobIsRenderedOnceItsMatrixBecomesTheInverse) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(16, 16));
    Transform2DInfo job = scene.Job(Translation(5, 3));
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(job));
    // Translation (5, 3) becomes (−5, −3): after rendering the job holds the destination-to-source
    // mapping.
    EXPECT_EQ(job.matrix.mat[2][0], -5.0);
    EXPECT_EQ(job.matrix.mat[2][1], -3.0);
}

TEST(OXTransform2D, RectanglesBeyondTheDestinationAreClipped) {
    Scene clipped(PatternImage(8, 8, 9), FloatImage(8, 8));
    Scene reference(PatternImage(8, 8, 9), FloatImage(8, 8));
    Transform2DInfo wide = clipped.Job(Placement(4, 4, 1.5, 20, 8, 8));
    // The rectangle reaches far past the 8 × 8 destination on every side; the renderer must clamp
    // it and give the same bytes as the default full rectangle.
    wide.left = -100;
    wide.top = -50;
    wide.right = 1000;
    wide.bottom = 70;
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(wide));
    ASSERT_TRUE(reference.Render(Placement(4, 4, 1.5, 20, 8, 8)));
    EXPECT_TRUE(SameBytes(clipped.destination, reference.destination));
}

TEST(OXTransform2D, CoverRectHoldsTheWholeRotatedFootprint) {
    // A long thin stamp turned 45 degrees reaches far beyond its unrotated box.
    for (double angle : {0.0, 45.0, 90.0, 133.0}) {
        Scene full(FloatImage(24, 4, kOpaqueWhite), FloatImage(48, 48));
        Scene covered(FloatImage(24, 4, kOpaqueWhite), FloatImage(48, 48));
        const PF_FloatMatrix placement = Placement(24.3, 23.7, 1.3, angle, 24, 4);
        Transform2DInfo everywhere = full.Job(placement);
        Transform2DInfo cover = covered.Job(placement);
        // Both jobs use the same supersampling, so the only difference between them is the
        // rectangle.
        cover.supersampling = everywhere.supersampling = 2;
        ASSERT_TRUE(Transform2DCoverRect(cover));
        // The cover rectangle must be smaller than the 48 × 48 destination, yet the render below
        // must still match rendering everywhere, so no drawn pixel lies outside it.
        EXPECT_LT((cover.right - cover.left) * (cover.bottom - cover.top), 48 * 48) << angle;
        ASSERT_TRUE(OX_RenderTransform2DSingleThread(everywhere));
        ASSERT_TRUE(OX_RenderTransform2DSingleThread(cover));
        EXPECT_TRUE(SameBytes(full.destination, covered.destination)) << angle;
    }
}

TEST(OXTransform2D, CoverRectOfAStampOutsideIsEmpty) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(16, 16));
    Transform2DInfo job = scene.Job(Translation(100, 4));
    // Moved to x = 100, the 4 × 4 stamp misses the 16-wide destination: the rectangle comes back
    // empty and false is returned, so a caller can skip the render.
    EXPECT_FALSE(Transform2DCoverRect(job));
    EXPECT_EQ(job.right - job.left, 0);
}

TEST(OXTransform2D, CoverRectBeyondTheHorizonTakesTheWholeDestination) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(16, 12));
    // w = 1 - x / 2 turns negative on the source's right side: the footprint has no finite bound.
    Transform2DInfo job = scene.Job({{{1, 0, -0.5}, {0, 1, 0}, {0, 0, 1}}});
    // With no finite bound, the rectangle falls back to the whole 16 × 12 destination and true is
    // returned.
    ASSERT_TRUE(Transform2DCoverRect(job));
    EXPECT_EQ(job.left, 0);
    EXPECT_EQ(job.top, 0);
    EXPECT_EQ(job.right, 16);
    EXPECT_EQ(job.bottom, 12);
}

TEST(OXTransform2D, OnePixelHighStampDrawsFiniteValues) {
    // A one-pixel-high source, scaled 2 and rotated 30, is sampled through its mipmap at scale
    // 0.5; every pixel must stay finite, and more than 6 must be drawn.
    Scene scene(FloatImage(6, 1, {1.0f, 0.5f, 0.5f, 0.5f}), FloatImage(16, 16));
    const OX_Mipmap mipmap(scene.sourceView);
    Transform2DInfo job = scene.Job(Placement(8, 8, 2.0, 30, 6, 1));
    job.mipmap = &mipmap;
    job.mipmapScale = 0.5f;
    job.supersampling = 1;
    ASSERT_TRUE(Transform2DCoverRect(job));
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(job));
    int drawn = 0;
    for (const PF_PixelFloat& p : scene.destination.pixels) {
        ASSERT_TRUE(std::isfinite(p.alpha) && std::isfinite(p.red));
        drawn += p.alpha > 0.0f;
    }
    EXPECT_GT(drawn, 6);
}

TEST(OXTransform2D, SupersamplingAveragesSamplesFromThePixelCorner) {
    FloatImage source(4, 4);
    for (int y = 0; y < 4; ++y) {
        // Columns 0 and 1 are opaque, while columns 2 and 3 stay transparent.
        source.At(0, y) = source.At(1, y) = {1.0f, 0.2f, 0.4f, 0.6f};
    }
    Scene scene(std::move(source), FloatImage(4, 4));
    Transform2DInfo job = scene.Job(kIdentity);
    job.supersampling = 1;
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(job));
    // Pixel (1, 1) samples x = 1 (alpha 1) and x = 1.5 (alpha 0.5, half on transparent column 2), two rows
    // each: alpha (1 + 0.5) * 2 / 4.
    ExpectPixelNear(scene.destination.At(1, 1), {0.75f, 0.2f, 0.4f, 0.6f}, 1e-6f);
    // Pixel (3, 1) samples only the transparent columns.
    EXPECT_EQ(scene.destination.At(3, 1).alpha, 0.0f);
}

TEST(OXTransform2D, MipmapScaleSamplesTheReducedLevel) {
    Scene scene(PatternImage(16, 16, 21), FloatImage(8, 8));
    const OX_Mipmap mipmap(scene.sourceView);
    // Scale 0.5 with mipmap scale 0.5 reads level 1, so each destination pixel should equal the
    // level-1 pixel at the same place wherever that one is not transparent.
    Transform2DInfo job = scene.Job({{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 1}}});
    job.mipmap = &mipmap;
    job.mipmapScale = 0.5f;
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(job));
    const OX_GenericImageBuffer& level = mipmap.Level(1);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const PF_PixelFloat& expected = *level.GetPixelAddress(x, y);
            if (expected.alpha == 0.0f) continue;
            ExpectPixelNear(scene.destination.At(x, y), expected, 1e-6f);
        }
    }
}

TEST(OXTransform2D, SameBytesOnOneAndManyThreads) {
    Scene single(PatternImage(40, 40, 13), PatternImage(64, 64, 17));
    const OX_Mipmap mipmap(single.sourceView);
    Transform2DInfo one = single.Job(Placement(30, 34, 0.7, 37, 40, 40), kTransform2DComposite, 0.8f);
    one.mipmap = &mipmap;
    one.mipmapScale = 0.7f;
    one.supersampling = 1;
    // The copy is taken before the single-threaded render inverts one's matrix, so every parallel
    // run starts from the same placement.
    const Transform2DInfo many = one;
    ASSERT_TRUE(OX_RenderTransform2DSingleThread(one));
    const RowDriver drivers[] = {TemporaryThreadsRowDriver(2), TemporaryThreadsRowDriver(3),
                                 TemporaryThreadsRowDriver(8), TemporaryThreadsRowDriver()};
    for (const RowDriver& driver : drivers) {
        // Each driver draws onto a fresh copy of the same starting pattern, so only exact equality
        // with the single-threaded bytes passes.
        FloatImage parallel = PatternImage(64, 64, 17);
        OX_GenericImageBuffer parallelView = parallel.View();
        Transform2DInfo job = many;
        job.destination = &parallelView;
        ASSERT_TRUE(OX_RenderTransform2D(job, driver));
        EXPECT_TRUE(SameBytes(parallel, single.destination));
    }
}

TEST(OXTransform2D, LineCallbackDrawsOneDestinationRow) {
    Scene scene(FloatImage(4, 4, kOpaqueWhite), FloatImage(4, 4));
    Transform2DInfo job = scene.Job(kIdentity);
    job.top = 1;
    // Prepares the job once; the line call then draws a single row of it.
    ASSERT_TRUE(PrepareTransform2D(job));
    // With top set to 1, this call draws destination row 2 and leaves row 1 transparent; 0 means
    // no error.
    EXPECT_EQ(Transform2DLine(&job, 0, 1, 3), 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(scene.destination.At(x, 1).alpha, 0.0f);
        EXPECT_EQ(scene.destination.At(x, 2).alpha, 1.0f);
    }
}

}  // namespace

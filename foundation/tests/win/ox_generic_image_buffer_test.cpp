/*
 * Tests the pixel lookups of OX_GenericImageBuffer views taken from test FloatImages. It covers
 * bilinear sampling with GetSubpixel, pixel addressing across a row stride, and area averaging
 * with GetSurface. Sampling treats every pixel outside the image as the zero pixel and weights
 * colour by alpha. When the resulting alpha is 0, only alpha is written, which the tests detect by
 * pre-filling outputs with kUntouched. A plain reference sampler is compared against the real one
 * over a grid that reaches well past every edge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ImageTestSupport.h"
#include "foundation/OX_GenericImageBuffer.h"

namespace {

// Every channel is 9, so any channel the lookup does not write still reads 9 afterwards; expected
// pixels with 9 in the colour mean colour must be left alone.
constexpr PF_PixelFloat kUntouched = {9.0f, 9.0f, 9.0f, 9.0f};

struct SubpixelCase {
    const char* name;
    float x;
    float y;
    PF_PixelFloat expected;
};

TEST(OXGenericImageBuffer, SubpixelOfAnOpaqueImageFadesOverOnePixelBeyondTheEdges) {
    FloatImage image(4, 4, kOpaqueWhite);
    const OX_GenericImageBuffer view = image.View();
    // At (-0.5, -0.5) each of the four neighbours weighs 0.25 and only (0, 0) lies inside, so
    // alpha is 0.25 while colour stays that pixel's white. At exactly -1 or the width, the weight
    // of every inside pixel is 0, so alpha is 0.
    const SubpixelCase cases[] = {
        {"inside", 1.5f, 2.25f, kOpaqueWhite},
        {"quarter beyond the top-left corner", -0.5f, -0.5f, {0.25f, 1.0f, 1.0f, 1.0f}},
        {"on the last column", 3.0f, 1.0f, kOpaqueWhite},
        {"half beyond the right edge", 3.5f, 1.0f, {0.5f, 1.0f, 1.0f, 1.0f}},
        {"half beyond the bottom edge", 2.0f, 3.5f, {0.5f, 1.0f, 1.0f, 1.0f}},
        {"exactly one pixel left", -1.0f, 1.0f, {0.0f, 9.0f, 9.0f, 9.0f}},
        {"exactly at the width", 4.0f, 1.0f, {0.0f, 9.0f, 9.0f, 9.0f}},
        {"far below", 1.0f, 100.0f, {0.0f, 9.0f, 9.0f, 9.0f}},
        {"NaN x counts as outside", std::nanf(""), 1.0f, {0.0f, 9.0f, 9.0f, 9.0f}},
        {"NaN y counts as outside", 1.0f, std::nanf(""), {0.0f, 9.0f, 9.0f, 9.0f}},
        {"infinite x", -HUGE_VALF, 1.0f, {0.0f, 9.0f, 9.0f, 9.0f}},
    };
    for (const SubpixelCase& c : cases) {
        // Reset per case so a colour written by an earlier case cannot pass for an untouched one.
        PF_PixelFloat out = kUntouched;
        view.GetSubpixel(c.x, c.y, out);
        ExpectPixelNear(out, c.expected, 1e-6f, c.name);
    }
}

TEST(OXGenericImageBuffer, SubpixelInterpolatesColourWeightedByAlpha) {
    FloatImage image(4, 4);
    image.At(1, 1) = {1.0f, 1.0f, 0.0f, 0.0f};
    image.At(2, 1) = {0.5f, 0.0f, 1.0f, 0.0f};
    image.At(1, 2) = {0.0f, 0.0f, 0.0f, 1.0f};  // transparent blue lends no colour
    image.At(2, 2) = {0.0f, 0.0f, 0.0f, 1.0f};
    PF_PixelFloat out = kUntouched;
    image.View().GetSubpixel(1.5f, 1.5f, out);
    // Weights 0.25 each: alpha (1 + 0.5) / 4; red 0.25 / 0.375, green 0.125 / 0.375.
    ExpectPixelNear(out, {0.375f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f}, 1e-6f);
    out = kUntouched;
    // fx = 0, so only (1,1) and (1,2) count, at 0.5 each; alpha is 0.5 and all colour comes from
    // the opaque red pixel.
    image.View().GetSubpixel(1.0f, 1.5f, out);  // half red, half transparent blue
    ExpectPixelNear(out, {0.5f, 1.0f, 0.0f, 0.0f}, 1e-6f);
}

// The plain reference: four neighbours, each the zero pixel outside the image, colour weighted by alpha.
PF_PixelFloat ReferenceSubpixel(const FloatImage& image, float x, float y) {
    // Out-of-range neighbours contribute PF_PixelFloat{}, whose alpha of 0 removes them from every
    // sum.
    auto pixel = [&](int px, int py) {
        const bool inside = px >= 0 && py >= 0 && px < image.width && py < image.height;
        return inside ? image.At(px, py) : PF_PixelFloat{};
    };
    // floor rather than truncation, so -0.5 gives ix = -1 and fx = 0.5 instead of ix = 0.
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const float fx = x - ix;
    const float fy = y - iy;
    const PF_PixelFloat p[4] = {pixel(ix, iy), pixel(ix + 1, iy), pixel(ix, iy + 1), pixel(ix + 1, iy + 1)};
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        // Each bilinear weight is multiplied by alpha, so colour is a mean weighted by alpha,
        // accumulated in double.
        const double weight = static_cast<double>(w[k]) * p[k].alpha;
        sums[0] += weight;
        sums[1] += weight * p[k].red;
        sums[2] += weight * p[k].green;
        sums[3] += weight * p[k].blue;
    }
    // With no visible weight the reference returns all zeros; the caller then checks only alpha.
    if (sums[0] == 0.0) return {};
    return {static_cast<float>(sums[0]), static_cast<float>(sums[1] / sums[0]),
            static_cast<float>(sums[2] / sums[0]), static_cast<float>(sums[3] / sums[0])};
}

TEST(OXGenericImageBuffer, SubpixelMatchesThePlainReferenceInsideOnTheEdgesAndOutside) {
    const FloatImage image = PatternImage(8, 6, 31, 3);
    FloatImage copy = image;
    // The view reads a separate copy, so the reference sampler reads the const image directly.
    const OX_GenericImageBuffer view = copy.View();
    // Steps of 0.125 are exact in float, so the grid points do not drift. The range passes each
    // edge of the 8 x 6 image by more than one pixel, which exercises the fully outside region
    // too.
    for (float y = -1.5f; y <= 7.0f; y += 0.125f) {
        for (float x = -1.5f; x <= 9.0f; x += 0.125f) {
            PF_PixelFloat actual{};
            view.GetSubpixel(x, y, actual);
            const PF_PixelFloat expected = ReferenceSubpixel(image, x, y);
            ASSERT_NEAR(actual.alpha, expected.alpha, 1e-6f) << x << "," << y;
            // Colour is unspecified at zero alpha: the reference gives zeros while the buffer
            // leaves the output as it was.
            if (expected.alpha == 0.0f) continue;
            ASSERT_NEAR(actual.red, expected.red, 1e-5f) << x << "," << y;
            ASSERT_NEAR(actual.green, expected.green, 1e-5f) << x << "," << y;
            ASSERT_NEAR(actual.blue, expected.blue, 1e-5f) << x << "," << y;
        }
    }
}

TEST(OXGenericImageBuffer, SubpixelOfTransparentAreaWritesOnlyAlpha) {
    FloatImage image(4, 4);
    PF_PixelFloat out = kUntouched;
    image.View().GetSubpixel(1.25f, 1.75f, out);
    // Tolerance 0: the colour channels must be exactly the 9s that were there before.
    ExpectPixelNear(out, {0.0f, 9.0f, 9.0f, 9.0f}, 0.0f);
}

TEST(OXGenericImageBuffer, SubpixelOfOnePixelHighAndWideImages) {
    FloatImage row(5, 1, kOpaqueWhite);
    PF_PixelFloat out = kUntouched;
    row.View().GetSubpixel(2.5f, 0.0f, out);
    ExpectPixelNear(out, kOpaqueWhite, 0.0f, "on the only row");
    // y = 0.5 puts half the weight on row 1, which lies outside a one-row image, so alpha halves.
    row.View().GetSubpixel(2.5f, 0.5f, out);
    ExpectPixelNear(out, {0.5f, 1.0f, 1.0f, 1.0f}, 1e-6f, "half below the only row");
    FloatImage column(1, 5, kOpaqueWhite);
    // x = -0.25 gives column 0 a weight of 0.75.
    column.View().GetSubpixel(-0.25f, 3.0f, out);
    ExpectPixelNear(out, {0.75f, 1.0f, 1.0f, 1.0f}, 1e-6f, "left of the only column");
}

TEST(OXGenericImageBuffer, StrideSeparatesRows) {
    // Built with a row stride wider than its three-pixel rows, so row 2 only lines up if
    // addressing uses the stride rather than the width.
    FloatImage image(3, 3, {}, 5);
    image.At(1, 2) = {1.0f, 0.25f, 0.5f, 0.75f};
    const OX_GenericImageBuffer view = image.View();
    // Pointer equality checks the address arithmetic itself, not just the pixel value.
    EXPECT_EQ(view.GetPixelAddress(1, 2), &image.At(1, 2));
    PF_PixelFloat out = kUntouched;
    view.GetSubpixel(1.0f, 2.0f, out);
    ExpectPixelNear(out, image.At(1, 2), 0.0f);
}

struct SurfaceCase {
    const char* name;
    float x, y, w, h;
    PF_PixelFloat expected;
};

TEST(OXGenericImageBuffer, SurfaceAveragesTheCoveredArea) {
    // Columns 0 and 1 opaque red 0.2 / 0.4 ..., columns 2 and 3 transparent.
    FloatImage image(4, 4);
    for (int y = 0; y < 4; ++y) {
        image.At(0, y) = {1.0f, 0.2f, 0.0f, 0.0f};
        image.At(1, y) = {1.0f, 0.6f, 0.0f, 0.0f};
    }
    // Alpha is summed over the covered area and divided by the whole requested area, including
    // parts outside the image. For example, "half outside" spans x = -2..2: 8 of its 16 units are
    // opaque, giving alpha 0.5, and red is (0.2 + 0.6) / 2 from the visible pixels. The "ending
    // exactly at the left edge" case expects column 0 at full weight: 4 units of alpha over an
    // area of 8. Empty areas, NaN positions and fully transparent areas give the zero pixel,
    // colour included.
    const SurfaceCase cases[] = {
        {"two opaque columns", 0.0f, 0.0f, 2.0f, 4.0f, {1.0f, 0.4f, 0.0f, 0.0f}},
        {"half transparent, colour from the opaque half", 1.0f, 0.0f, 2.0f, 2.0f, {0.5f, 0.6f, 0.0f, 0.0f}},
        {"fractional edges weight the columns", 0.5f, 0.0f, 1.0f, 1.0f, {1.0f, 0.4f, 0.0f, 0.0f}},
        {"three quarters of column 0",
         0.25f,
         1.0f,
         1.5f,
         2.0f,
         {1.0f, (0.75f * 0.2f + 0.75f * 0.6f) / 1.5f, 0.0f, 0.0f}},
        {"inside one pixel", 0.2f, 0.3f, 0.5f, 0.4f, {1.0f, 0.2f, 0.0f, 0.0f}},
        {"half outside divides by the full area", -2.0f, 0.0f, 4.0f, 4.0f, {0.5f, 0.4f, 0.0f, 0.0f}},
        {"ending exactly at the left edge counts column 0",
         -2.0f,
         0.0f,
         2.0f,
         4.0f,
         {0.5f, 0.2f, 0.0f, 0.0f}},
        {"transparent pixels give the zero pixel", 2.0f, 0.0f, 2.0f, 4.0f, {}},
        {"right of the image", 4.0f, 0.0f, 2.0f, 2.0f, {}},
        {"left of the image", -5.0f, 0.0f, 2.0f, 2.0f, {}},
        {"no area", 0.0f, 0.0f, 0.0f, 2.0f, {}},
        {"NaN position", std::nanf(""), 0.0f, 2.0f, 2.0f, {}},
    };
    for (const SurfaceCase& c : cases) {
        PF_PixelFloat out = kUntouched;
        image.View().GetSurface(c.x, c.y, c.w, c.h, out);
        ExpectPixelNear(out, c.expected, 1e-6f, c.name);
    }
}

TEST(OXGenericImageBuffer, SurfaceOfTheWholeImageMatchesAPlainMean) {
    FloatImage image = PatternImage(16, 16, 7);
    double alpha = 0.0;
    double red = 0.0;
    int opaque = 0;
    for (const PF_PixelFloat& p : image.pixels) {
        alpha += p.alpha;
        // Alpha is averaged over all 256 pixels, but red only over pixels with non-zero alpha.
        if (p.alpha == 0.0f) continue;
        red += p.red;
        ++opaque;
    }
    PF_PixelFloat out;
    // The whole 16 x 16 image, so no part of the area falls outside.
    image.View().GetSurface(0.0f, 0.0f, 16.0f, 16.0f, out);
    EXPECT_NEAR(out.alpha, alpha / 256.0, 1e-6);
    EXPECT_NEAR(out.red, red / opaque, 1e-6);
}

}  // namespace

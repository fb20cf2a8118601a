// The fast lane of round tips against the generic transform renderer (the oracle): the same stamps land in
// the same place with the same coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "brush/StrokeRasterizationHandler.h"
#include "foundation/OX_Matrix.h"

namespace {

// One stamp drawn twice, once by the fast lane and once by the generic renderer. maxDifference is
// that case's own tolerance: the hard edge allows 0.45 because a pixel on a sharp rim can differ
// much between the two renderers.
struct StampCase {
    const char* name;
    float radius;  ///< drawn radius
    float size;    ///< stamp radius the tip was made with
    float hardness;
    float angle;
    float scaleYFactor;  ///< flattening by roundness jitter (1: round)
    bool flipX;
    float x, y;
    float maxDifference;  ///< largest alpha difference at one pixel
};

// The cases span scale 1, minification (radius 12 from a 40 tip), magnification with rotation and
// flattening, a mirrored stamp, a hard edge, and a stamp centred near the raster's bottom edge (y
// 90.2 of 96) so that part of it falls outside.
const StampCase kCases[] = {
    {"soft, scale 1", 20, 20, 0.5f, 0, 1, false, 40.3f, 41.7f, 0.03f},
    {"soft, minified by pressure", 12, 40, 0.3f, 0, 1, false, 40.5f, 40.5f, 0.03f},
    {"soft, magnified, turned and flattened", 30, 10, 0.6f, 35, 0.5f, false, 48.2f, 47.9f, 0.06f},
    {"flipped", 16, 16, 0.4f, 10, 1, true, 30.0f, 33.0f, 0.03f},
    {"hard edge", 20, 20, 1, 0, 1, false, 40.25f, 40.75f, 0.45f},
    {"partly off the raster", 20, 20, 0.5f, 0, 1, false, 5.5f, 90.2f, 0.03f},
};

// A 96 x 96 target raster, plus whether RenderStamp reported that anything landed on it.
struct Drawn {
    TextureInfo raster{96, 96};
    bool drawn = false;
};

// Builds the tip from the request and its round-tip description. Passing that description selects
// the fast lane; nullptr makes RenderStamp take the generic transform path. Both calls get
// identical geometry, so any difference comes from the renderer.
Drawn Draw(const StampCase& c, bool fastLane, float opacity = 0.8f, const TextureInfo* under = nullptr) {
    TavrinRenderBrushInfo maker;
    TavrinRenderBrushInfo::Request request;
    request.size = c.size;
    request.hardness = c.hardness;
    request.fill = BrushColor{0.9f, 0.4f, 0.1f, 1};
    const TextureInfo& stamp = maker.CreateBrush(request);
    const std::optional<RoundTip> tip = maker.AsRoundTip();
    EXPECT_TRUE(tip.has_value());
    OX_Mipmap mipmap(stamp.View());
    Drawn out;
    // The plain texture under the stamp is one run of pixels.
    if (under) CopyTexturePixels(&under->Row(0)->alpha, under->Width(), under->Height(), out.raster);
    // sigma maps the stamp's texture onto the drawn radius as the drawn radius over half the
    // stamp's width. For example, a stamp 40 pixels wide drawn at radius 12 gives a scale of 12 /
    // 20 = 0.6.
    const float sigma = c.radius / (stamp.Width() * 0.5f);
    // A negative x scale mirrors the stamp for flipX. The y scale is further multiplied by
    // scaleYFactor, so 0.5 halves the stamp's height and 0 flattens it to nothing.
    StampRender job{&stamp,
                    &mipmap,
                    &out.raster,
                    c.x,
                    c.y,
                    c.radius,
                    c.angle,
                    c.flipX ? -sigma : sigma,
                    sigma * c.scaleYFactor,
                    opacity,
                    fastLane ? &*tip : nullptr};
    out.drawn = RenderStamp(job, nullptr);
    return out;
}

// The summed alpha measures the stamp's total coverage, so a renderer that shifts or resizes the
// stamp shows up even when every single pixel stays within tolerance.
double TotalAlpha(const TextureInfo& t) {
    double sum = 0;
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) sum += t.At(x, y).alpha;
    return sum;
}

TEST(RoundStampRender, MatchesTheGenericRendererPixelByPixel) {
    for (const StampCase& c : kCases) {
        const Drawn fast = Draw(c, true), oracle = Draw(c, false);
        ASSERT_EQ(fast.drawn, oracle.drawn) << c.name;
        float worst = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const PF_PixelFloat& a = fast.raster.At(x, y);
                const PF_PixelFloat& b = oracle.raster.At(x, y);
                worst = std::max(worst, std::fabs(a.alpha - b.alpha));
                // Colour is compared only where both renderers put some alpha, because the colour
                // of a pixel with zero alpha carries no meaning.
                if (a.alpha > 0 && b.alpha > 0) {
                    ASSERT_NEAR(a.red, b.red, 1e-5f) << c.name << " at " << x << "," << y;
                    ASSERT_NEAR(a.blue, b.blue, 1e-5f) << c.name << " at " << x << "," << y;
                }
            }
        EXPECT_LE(worst, c.maxDifference) << c.name;
        const double total = TotalAlpha(oracle.raster);
        // A 3% margin plus 1 keeps small totals, such as a stamp mostly off the raster, from
        // failing on rounding alone.
        EXPECT_NEAR(TotalAlpha(fast.raster), total, total * 0.03 + 1) << c.name << ": the same coverage";
    }
}

TEST(RoundStampRender, ComposesOverPaintAsTheGenericRenderer) {
    // The left half holds paint at alpha 0.5 and blue 1, and the right half is clear. A stamp
    // centred near x 40 with radius 20 straddles x = 48, so it composites over both kinds of
    // pixel.
    TextureInfo under(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) under.At(x, y) = x < 48 ? PF_PixelFloat{0.5f, 0, 0, 1} : PF_PixelFloat{};
    const StampCase c = kCases[0];
    const Drawn fast = Draw(c, true, 0.6f, &under), oracle = Draw(c, false, 0.6f, &under);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const PF_PixelFloat& a = fast.raster.At(x, y);
            const PF_PixelFloat& b = oracle.raster.At(x, y);
            ASSERT_NEAR(a.alpha, b.alpha, 0.03f) << x << "," << y;
            if (std::min(a.alpha, b.alpha) < 0.05f) continue;  // colour of a faint edge hardly counts
            ASSERT_NEAR(a.red, b.red, 0.03f) << x << "," << y;
            ASSERT_NEAR(a.blue, b.blue, 0.03f) << x << "," << y;
        }
    // Pixel (0, 0) lies well outside a radius-20 stamp centred near (40, 42), so it must keep its
    // bytes exactly.
    EXPECT_EQ(std::memcmp(&fast.raster.At(0, 0), &under.At(0, 0), sizeof(PF_PixelFloat)), 0)
        << "pixels the tip misses keep their bytes";
}

TEST(RoundStampRender, NothingLandsOffTheRasterOrWhenFlattenedAway) {
    StampCase off = kCases[0];
    off.x = -100;
    EXPECT_FALSE(Draw(off, true).drawn);
    StampCase lost = kCases[0];
    // A NaN position must be refused, not drawn somewhere arbitrary.
    lost.x = std::nanf("");
    EXPECT_FALSE(Draw(lost, true).drawn) << "a position that is not a number";
    StampCase flat = kCases[0];
    // A y scale of 0 flattens the stamp to nothing; the raster must stay all zero.
    flat.scaleYFactor = 0;
    const Drawn d = Draw(flat, true);
    EXPECT_FALSE(d.drawn);
    EXPECT_EQ(TotalAlpha(d.raster), 0.0);
}

TEST(RoundStampRender, FlattenedOrTexturedTipsHaveNoFastLane) {
    TavrinRenderBrushInfo flattened;
    TavrinRenderBrushInfo::Request request;
    request.size = 10;
    request.roundness = 0.5f;
    request.fill = BrushColor{};
    flattened.CreateBrush(request);
    EXPECT_FALSE(flattened.AsRoundTip().has_value());
    TextureInfo texture(8, 8);
    TavrinRenderBrushInfo textured;
    TavrinRenderBrushInfo::Request fromTexture;
    fromTexture.texture = &texture;
    textured.CreateBrush(fromTexture);
    EXPECT_FALSE(textured.AsRoundTip().has_value());
}

// Stamps of every size the lane draws, turned, flattened, flipped, partly off the raster and at fractional
// places, over paint of mixed alpha (clear pixels included): the wider builds must give the four-lane bytes.
TextureInfo DrawnByBuild(RoundStampBuild build) {
    // Roughly a third of the pixels stay fully clear, and rows where y % 7 == 0 get alpha 0, so
    // clear paint is also exercised.
    TextureInfo raster(160, 120);
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if ((x / 3 + y / 2) % 3 != 0)
                raster.At(x, y) = {0.1f * float(x % 9), 0.3f, 0.6f, 0.05f * float(y % 7)};
    RoundTip tip;
    tip.radius = 20, tip.innerRadius = 12, tip.centreX = 20, tip.centreY = 20;
    tip.colour = {1, 0.9f, 0.4f, 0.1f};
    int k = 0;
    for (const float radius : {4.0f, 4.6f, 7.3f, 16.0f, 31.7f, 70.0f})
        for (const float angle : {0.0f, 27.0f})
            for (const float flatten : {1.0f, 0.4f, -1.0f}) {
                ++k;
                // The scale is the drawn radius over the tip's radius, e.g. 70 / 20 = 3.5.
                const double scale = radius / tip.radius;
                OX_Matrix3x3 forward;
                // Positions run from -15 up to 175 in x and 135 in y, so some stamps fall partly
                // off the 160 x 120 raster. A flatten of -1 mirrors the stamp.
                Transform_matrix3x3(std::fmod(k * 37.3, 190.0) - 15, std::fmod(k * 23.9, 150.0) - 15, scale,
                                    scale * flatten, angle, tip.centreX, tip.centreY, 1.0, 1.0, &forward);
                RoundStampJob job;
                // The opacity varies as 0.3 + 0.02 × (k % 30). A stamp that PrepareRoundStamp
                // refuses is skipped.
                if (PrepareRoundStamp(tip, forward, 0.3f + 0.02f * float(k % 30), raster.Row(0),
                                      raster.RowPixels(), raster.Width(), raster.Height(), job))
                    DrawRoundStampRows(job, job.top, job.bottom, build);
            }
    return raster;
}

TEST(RoundStampRender, EveryBuildGivesTheFourLaneBytes) {
    const TextureInfo four = DrawnByBuild(RoundStampBuild::kFour);
    int changed = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) changed += four.At(x, y).red > 0.85f;
    EXPECT_GT(changed, 2000) << "the stamps landed";
    for (const RoundStampBuild build :
         {RoundStampBuild::kWidest, RoundStampBuild::kAvx2, RoundStampBuild::kAvx512}) {
        // An unsupported build is still compared, and must match the four-lane result byte for
        // byte.
        if (!RoundStampBuildRuns(build))
            std::printf("build %d: not run by this CPU, drawn as four lanes\n", int(build));
        const TextureInfo wide = DrawnByBuild(build);
        EXPECT_EQ(std::memcmp(wide.Row(0), four.Row(0), sizeof(PF_PixelFloat) * 160 * 120), 0)
            << "build " << int(build);
    }
}

}  // namespace

/*
 * Checks where stamps land and what they draw. It covers spacing with the remainder carried across
 * joints, single-point strokes, independence from how samples are fed, pressure-driven radius,
 * determinism across worker counts against a stored golden raster, seeding, flattened rotated
 * stamps, texture flips, extreme sizes and the pen-recording parser. Most tests build a Painter,
 * stroke a few samples and inspect its stamp list or raster. When DAUBRIX_WRITE_GOLDEN is set, the
 * golden file is rewritten from the one-thread raster before it is read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "StrokeTestSupport.h"

namespace {

// Positions along x of every stamp position (stamps of one position coincide without scatter).
std::vector<float> Xs(const std::vector<StampPlacement>& stamps) {
    std::vector<float> xs;
    for (const StampPlacement& s : stamps) xs.push_back(s.x);
    return xs;
}

struct SpacingCase {
    const char* name;
    float radius;
    float spacing;
    float step;  // the rule: max(radius x spacing x 0.05, 1, or 0.1 for radii under 1.5)
};

// Examples: radius 10 at 25 % gives 10 × 25 × 0.05 = 12.5. At 1 % the product 0.5 is raised to the
// one-pixel floor. Radius 1 at 1 % gives 0.05, raised to 0.1 because the radius is under 1.5.
const SpacingCase kSpacing[] = {
    {"1 %: the one-pixel floor", 10, 1, 1.0f},
    {"25 %", 10, 25, 12.5f},
    {"small brush: the tenth-pixel floor", 1, 1, 0.1f},
};

TEST(StrokeWalk, StampsLandAtTheSpacingWithTheRemainderCarriedAcrossSegments) {
    for (const SpacingCase& c : kSpacing) {
        Painter painter(500, 200, RoundBrush(c.radius, c.spacing));
        // 400 pixels in two unequal segments: the carry must keep the rhythm across the joint.
        painter.Stroke(Painter::Samples({{50, 100}, {177, 100}, {450, 100}}));
        const std::vector<float> xs = Xs(painter.stamps);
        const int expected = int(std::floor(400.0f / c.step + 1e-3f)) + 1;
        ASSERT_NEAR(double(xs.size()), expected, 1.0) << c.name;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            // The tolerance grows with k because positions accumulate rounding along the walk; at
            // step 0.1 the 4000th stamp may be off by 0.42.
            ASSERT_NEAR(xs[k], 50 + c.step * k, 0.02f + 1e-4f * k) << c.name << " stamp " << k;
            ASSERT_EQ(painter.stamps[k].y, 100.0f);
        }
        EXPECT_LE(xs.back(), 450.0f) << c.name;
    }
}

// A single sample with count 3 gives three stamps, all at (20,20). The centre is nearly opaque,
// and (40,40), beyond radius 5, stays empty.
TEST(StrokeWalk, ZeroLengthStrokeDrawsOneSetAndCountDrawsCoincidentStamps) {
    StrokeRasterizeBrushParams p = RoundBrush(5);
    p.count = 3;
    Painter painter(64, 64, p);
    painter.Stroke(Painter::Samples({{20, 20}}));
    ASSERT_EQ(painter.stamps.size(), 3u);
    for (const StampPlacement& s : painter.stamps) {
        EXPECT_EQ(s.x, 20.0f);
        EXPECT_EQ(s.y, 20.0f);
    }
    EXPECT_GT(painter.raster.At(20, 20).alpha, 0.99f);
    EXPECT_EQ(painter.raster.At(40, 40).alpha, 0.0f);
}

// The stamps of a stroke fed to the handler `perCycle` samples at a time, the handler running
// `passes` times after each feed (a machine's timing decides both).
std::vector<StampPlacement> StampsFed(const StrokeRasterizeBrushParams& params,
                                      const std::vector<OX_PointerSampleData>& samples, int perCycle,
                                      int passes) {
    Painter painter(200, 120, params);
    // The clock starts at the first sample's time and then follows each appended sample. Idle
    // detection therefore depends only on sample times, not on how the samples are cut into
    // cycles.
    auto now = std::make_shared<double>(double(samples.front().time));
    painter.handler.SetClock([now] { return *now; });
    painter.handler.BeginStroke(&painter.renderData);
    for (std::size_t k = 0; k < samples.size();) {
        // When Append fails because the buffer is full, the handler runs a cycle to drain it
        // before the retry.
        for (int j = 0; j < perCycle && k < samples.size(); ++j, ++k) {
            while (!painter.handler.Grabber().Append(samples[k])) painter.handler.Rasterize();
            *now = double(samples[k].time);
        }
        for (int pass = 0; pass < passes; ++pass) painter.handler.Rasterize();
    }
    // EndStroke drains any held-back samples, so every feed pattern ends with the whole stroke
    // stamped.
    painter.handler.EndStroke();
    return painter.stamps;
}

// How the samples reach the handler must not change the stroke: fed one at a time, two at a time or all at
// once, the handler running once or twice in between, a smoothed stroke lifted and pressed again (a merged
// pair) stamps alike.
TEST(StrokeWalk, TheStampsDoNotDependOnHowTheSamplesArrive) {
    // Samples 3 and 4 share (80,78) and sample 4 is a release, forming the lift-and-press pair.
    // Feeding 100 samples per cycle takes all nine at once and serves as the reference.
    StrokeRasterizeBrushParams p = RoundBrush(5, 10);
    p.pathSmoothing = 1;
    std::vector<OX_PointerSampleData> samples = Painter::Samples(
        {{20, 60}, {40, 70}, {60, 76}, {80, 78}, {80, 78}, {100, 74}, {120, 66}, {140, 56}, {160, 50}});
    samples[4].buttonDown = false;  // the release between the pair
    const std::vector<StampPlacement> whole = StampsFed(p, samples, 100, 1);
    ASSERT_FALSE(whole.empty());
    for (const auto& [perCycle, passes] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}}) {
        const std::vector<StampPlacement> fed = StampsFed(p, samples, perCycle, passes);
        ASSERT_EQ(fed.size(), whole.size()) << perCycle << " a cycle, " << passes << " passes";
        for (std::size_t k = 0; k < whole.size(); ++k) {
            EXPECT_FLOAT_EQ(fed[k].x, whole[k].x)
                << perCycle << " a cycle, " << passes << " passes, stamp " << k;
            EXPECT_FLOAT_EQ(fed[k].y, whole[k].y)
                << perCycle << " a cycle, " << passes << " passes, stamp " << k;
        }
    }
}

TEST(StrokeWalk, PressureDrivesTheRadiusAlongTheSegment) {
    // Spacing 1 keeps the step at the one-pixel floor (10 × 1 × 0.05 = 0.5, under 1), so the 100
    // px segment gives about 100 stamps. Pressure 0.2 at the start gives radius 10 × 0.2 = 2, and
    // rising pressure never shrinks later stamps.
    StrokeRasterizeBrushParams p = RoundBrush(10, 1);
    p.sizeControl = kControlPenPressure;
    Painter painter(200, 100, p);
    painter.Stroke(Painter::Samples({{20, 50, 0.2f}, {120, 50, 1.0f}}));
    ASSERT_GT(painter.stamps.size(), 50u);
    EXPECT_NEAR(painter.stamps.front().radius, 2.0f, 1e-4f);
    for (std::size_t k = 1; k < painter.stamps.size(); ++k)
        EXPECT_GE(painter.stamps[k].radius, painter.stamps[k - 1].radius);
}

// A short pressure stroke with jitters that use the random source, drawn by a pool of the given size. Its
// widest stamps are larger than the radius up to which a stamp is drawn on the calling thread alone, so that
// the pool draws them.
constexpr int kGoldenWidth = 128;
constexpr int kGoldenHeight = 96;
constexpr float kPoolRadius = 32.0f;

struct PressureStrokeResult {
    TextureInfo raster;
    int pooledStamps = 0;  ///< stamps wider than kPoolRadius
};

// Seed 1234 fixes every jitter. Radius 48 under pressure up to 0.9 reaches 43.2 before jitter,
// above kPoolRadius, and pooledStamps counts such stamps so the caller can confirm the pool drew
// some.
PressureStrokeResult PressureStroke(int workers) {
    StrokeRasterizeBrushParams p = RoundBrush(48, 3);
    p.hardness = 0.4f;
    p.hardnessRadius = 19.2f;
    p.sizeControl = kControlPenPressure;
    p.sizeJitter = 30;
    p.angleJitter = 50;
    p.roundness = 0.6f;
    p.scatterAcross = 40;
    p.opacityJitter = 20;
    Painter painter(kGoldenWidth, kGoldenHeight, p, workers);
    painter.handler.SetRandomSeed(1234);
    painter.Stroke(
        Painter::Samples({{16, 20, 0.3f}, {40, 28, 0.7f}, {68, 48, 0.9f}, {96, 64, 0.8f}, {112, 80, 0.5f}}));
    // The raster is moved out, but painter.stamps is still read in the loop below.
    PressureStrokeResult result{std::move(painter.raster)};
    for (const StampPlacement& s : painter.stamps) result.pooledStamps += s.radius > kPoolRadius;
    return result;
}

std::string GoldenPath() {
    return std::string(DAUBRIX_SOURCE_DIR) + "/TavrinEffect/AE/brush/tests/data/pressure_stroke_golden.f32";
}

// The layout is two int32 values for width and height, then all pixels in one block starting at
// Row(0). That only works while rows lie contiguously.
void WriteGolden(const TextureInfo& image) {
    std::ofstream out(GoldenPath(), std::ios::binary);
    const std::int32_t size[2] = {image.Width(), image.Height()};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    out.write(reinterpret_cast<const char*>(image.Row(0)),
              std::streamsize(sizeof(PF_PixelFloat)) * size[0] * size[1]);
}

// Rejects a missing file, a short header or any dimension outside 1 to 4096 before allocating. A
// short pixel block makes the final read, and with it the function, fail.
bool ReadGolden(TextureInfo& image) {
    std::ifstream in(GoldenPath(), std::ios::binary);
    std::int32_t size[2] = {0, 0};
    if (!in.read(reinterpret_cast<char*>(size), sizeof size) || size[0] <= 0 || size[1] <= 0 ||
        size[0] > 4096 || size[1] > 4096)
        return false;
    image.Create(size[0], size[1]);
    return bool(in.read(reinterpret_cast<char*>(image.Row(0)),
                        std::streamsize(sizeof(PF_PixelFloat)) * size[0] * size[1]));
}

TEST(StrokeRaster, SameSeedSameRasterWithOneOrEightThreadsAndMatchesTheGolden) {
    const PressureStrokeResult oneThread = PressureStroke(1);
    const PressureStrokeResult eightThreads = PressureStroke(8);
    EXPECT_GT(eightThreads.pooledStamps, 5) << "stamps the pool draws";
    const TextureInfo& one = oneThread.raster;
    ASSERT_EQ(std::memcmp(one.Row(0), eightThreads.raster.Row(0),
                          sizeof(PF_PixelFloat) * kGoldenWidth * kGoldenHeight),
              0);
    if (std::getenv("DAUBRIX_WRITE_GOLDEN")) WriteGolden(one);
    TextureInfo golden;
    ASSERT_TRUE(ReadGolden(golden)) << GoldenPath();
    ASSERT_EQ(golden.Width(), kGoldenWidth);
    ASSERT_EQ(golden.Height(), kGoldenHeight);
    int painted = 0;
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x) {
            const PF_PixelFloat& a = one.At(x, y);
            const PF_PixelFloat& g = golden.At(x, y);
            // Platforms' maths libraries may differ in the last bits of sin and atan2.
            ASSERT_NEAR(a.alpha, g.alpha, 2e-3f) << x << "," << y;
            if (g.alpha > 0.01f) {
                ASSERT_NEAR(a.red, g.red, 2e-3f) << x << "," << y;
            }
            painted += g.alpha > 0.5f;
        }
    EXPECT_GT(painted, 1000) << "the golden holds a visible stroke";
}

// scatterAcross 100 makes placement draw on the random source, so seed 1 twice gives the same
// bytes and seed 2 gives different ones.
TEST(StrokeRaster, AnotherSeedGivesAnotherRaster) {
    StrokeRasterizeBrushParams p = RoundBrush(6, 10);
    p.scatterAcross = 100;
    auto paint = [&](std::uint32_t seed) {
        Painter painter(64, 48, p);
        painter.handler.SetRandomSeed(seed);
        painter.Stroke(Painter::Samples({{8, 24}, {56, 24}}));
        return std::move(painter.raster);
    };
    const TextureInfo a = paint(1), b = paint(1), c = paint(2);
    EXPECT_EQ(std::memcmp(a.Row(0), b.Row(0), sizeof(PF_PixelFloat) * 64 * 48), 0);
    EXPECT_NE(std::memcmp(a.Row(0), c.Row(0), sizeof(PF_PixelFloat) * 64 * 48), 0);
}

TEST(StrokeRaster, RotatedStampIsDrawnWholeWhenFlattenedAcrossItsTurn) {
    // Roundness jitter flattens y; turned by 90 degrees the long x axis points down the raster and must
    // not be cut to the flattened height.
    StrokeRasterizeBrushParams p = RoundBrush(20);
    p.angle = 90;
    p.roundnessJitter = 60;
    Painter painter(100, 100, p);
    painter.Stroke(Painter::Samples({{50, 50}}));
    ASSERT_EQ(painter.stamps.size(), 1u);
    ASSERT_LT(std::fabs(painter.stamps[0].scaleY), std::fabs(painter.stamps[0].scaleX) * 0.95f);
    EXPECT_GT(painter.raster.At(50, 33).alpha, 0.9f) << "the long axis reaches 17 pixels up";
    EXPECT_GT(painter.raster.At(50, 67).alpha, 0.9f);
    // Half the stamp's width times |scaleY| is the flattened half-extent across the stroke; two
    // pixels beyond it must stay empty.
    const float across = std::fabs(painter.stamps[0].scaleY) * painter.handler.BrushStamp().Width() * 0.5f;
    EXPECT_EQ(painter.raster.At(50 + int(across) + 2, 50).alpha, 0.0f) << "and the short one across";
}

// The texture's left half is opaque red and its right half opaque blue (alpha comes first in
// PF_PixelFloat). With flipX set, the halves swap, so the left is no longer red and the right no
// longer blue.
TEST(StrokeRaster, FlipsMirrorATextureBrush) {
    TextureInfo texture(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texture.At(x, y) = x < 8 ? PF_PixelFloat{1, 1, 0, 0} : PF_PixelFloat{1, 0, 0, 1};
    for (int flip = 0; flip < 2; ++flip) {
        StrokeRasterizeBrushParams p = RoundBrush(8);
        p.flipX = flip;
        Painter painter(40, 40, p, 1, &texture);
        painter.Stroke(Painter::Samples({{20, 20}}));
        const PF_PixelFloat& left = painter.raster.At(16, 20);
        const PF_PixelFloat& right = painter.raster.At(24, 20);
        ASSERT_GT(left.alpha, 0.5f);
        ASSERT_GT(right.alpha, 0.5f);
        EXPECT_EQ(left.red > 0.5f, flip == 0) << "flip " << flip;
        EXPECT_EQ(right.blue > 0.5f, flip == 0) << "flip " << flip;
    }
}

// A radius-0.5 brush must keep its peak alpha between 0.2 and 1 and leave nothing 4 px off the
// line. A radius-500 brush at the centre of 300 × 200 reaches the corners, about 180 px away.
TEST(StrokeRaster, SizeOneAndSizeThousand) {
    Painter tiny(40, 20, RoundBrush(0.5f, 1));
    tiny.Stroke(Painter::Samples({{5, 10}, {35, 10}}));
    EXPECT_FALSE(tiny.AnyNaN());
    float peak = 0;
    for (int x = 6; x < 34; ++x) peak = std::max(peak, tiny.raster.At(x, 10).alpha);
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(tiny.raster.At(20, 14).alpha, 0.0f);

    Painter huge(300, 200, RoundBrush(500));
    huge.Stroke(Painter::Samples({{150, 100}}));
    EXPECT_FALSE(huge.AnyNaN());
    EXPECT_GT(huge.raster.At(0, 0).alpha, 0.99f) << "a 1000-pixel brush covers the whole raster";
    EXPECT_GT(huge.raster.At(299, 199).alpha, 0.99f);
}

// Jitter 100 on both axes can flatten a stamp to zero scale. The line is stroked three times with
// seed 5 to reach such a stamp, and the raster must stay free of NaN.
TEST(StrokeRaster, FullRoundnessJitterSurvivesZeroScales) {
    StrokeRasterizeBrushParams p = RoundBrush(6, 1);
    p.roundnessJitter = 100;
    p.roundnessBothAxes = 1;
    Painter painter(420, 40, p);
    painter.handler.SetRandomSeed(5);
    std::vector<OX_PointerSampleData> line = Painter::Samples({{10, 20}, {410, 20}});
    painter.Stroke(line);
    painter.Stroke(line);
    painter.Stroke(line);
    int zero = 0;
    for (const StampPlacement& s : painter.stamps) zero += s.scaleX == 0 || s.scaleY == 0;
    EXPECT_GT(zero, 0) << "the seed must reach a flattened-away stamp";
    EXPECT_FALSE(painter.AnyNaN());
    EXPECT_GT(painter.raster.At(200, 20).alpha, 0.5f);
}

// The first seconds of the pen recording, with brushes large enough for the pool and jitters that draw on
// the random source: a flattened tip (the generic renderer) and a round one (the fast lane).
TextureInfo RecordedStroke(const std::vector<OX_PointerSampleData>& samples, float roundness, int workers) {
    StrokeRasterizeBrushParams p = RoundBrush(300, 15);
    p.hardness = 0.5f;
    p.hardnessRadius = 150;
    p.sizeControl = kControlPenPressure;
    p.minimumSize = 90;
    p.angleJitter = 100;
    p.roundness = roundness;
    p.scatterAlong = 30;
    p.pathSmoothing = kPathSmoothingFactor;
    p.pathAveraging = 0.5f;
    Painter painter(800, 600, p, workers);
    painter.handler.SetRandomSeed(99);
    painter.Stroke(samples);
    return std::move(painter.raster);
}

// Skips when the recording is absent and keeps at most 250 samples. For each roundness, the one-
// and eight-worker rasters must match byte for byte. A 4-px grid over 800 × 600 (30000 points)
// must find more than 2000 painted.
TEST(StrokeRaster, RecordedStrokeIsTheSameWithOneOrEightThreads) {
    std::vector<OX_PointerSampleData> samples;
    std::string error;
    const std::string path = std::string(DAUBRIX_FIXTURES_DIR) + "/strokes/painting30sec.dat";
    if (!LoadPenRecording(path, samples, error)) GTEST_SKIP() << "pen recording not available: " << error;
    samples.resize(std::min<std::size_t>(samples.size(), 250));  // two seconds at 125 Hz
    for (const float roundness : {0.5f, 1.0f}) {
        const TextureInfo one = RecordedStroke(samples, roundness, 1);
        const TextureInfo eight = RecordedStroke(samples, roundness, 8);
        EXPECT_EQ(std::memcmp(one.Row(0), eight.Row(0), sizeof(PF_PixelFloat) * 800 * 600), 0) << roundness;
        int painted = 0;
        for (int y = 0; y < 600; y += 4)
            for (int x = 0; x < 800; x += 4) painted += one.At(x, y).alpha > 0.1f;
        EXPECT_GT(painted, 2000) << roundness;
    }
}

// Each line holds time, x, y and pressure, and CRLF endings and blank lines are accepted. A
// pressure of 0 reads as button up. Lines with three or five fields are refused, with the line
// number in the error, and a missing file fails to load.
TEST(PenRecording, ReadsTimedSamplesAndRefusesABrokenLine) {
    std::vector<OX_PointerSampleData> samples;
    std::string error;
    ASSERT_TRUE(ParsePenRecording("0.0 10 20 0.5\n0.008 11 21 0\r\n\n", samples, error));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[0].pressure, 0.5f);
    EXPECT_TRUE(samples[0].buttonDown);
    EXPECT_FALSE(samples[1].buttonDown) << "no pressure: the pen is up";
    EXPECT_EQ(double(samples[1].time), 0.008);
    EXPECT_FALSE(ParsePenRecording("0.0 10 20\n", samples, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(ParsePenRecording("0.0 10 20 0.5 junk\n", samples, error));
    EXPECT_FALSE(LoadPenRecording("/nonexistent/recording.dat", samples, error));
}

}  // namespace

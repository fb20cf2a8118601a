// Four pixels drawn at once in vector lanes against the same four drawn one by one (the quad's blend, then
// the pixel's composite): the records' bytes must be equal over every case of the blend and the draw.
#include "GlimmetDrawFour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "foundation/CpuFeatures.h"

namespace {

using namespace tavrin;

// Hands each lane's blend to its pixel's composite, as the row's lookup does one pixel at a time.
struct LaneByLane {
    void Lane(int lane) { pixel = lanes[lane]; }
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength, float distance) {
        pixel->Add(model.operation, colour, strength, distance);
    }
    GlimmetPixelComposite* lanes[4] = {};
    GlimmetPixelComposite* pixel = nullptr;
};

// Values that reach each branch: zeros, ones, tiny ones whose products underflow, NaN now and then.
struct Draws {
    std::mt19937 random{54};
    float Unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); }
    float Pick(std::initializer_list<float> special) {
        const int k = int(random() % (special.size() + 3));
        return k < int(special.size()) ? special.begin()[k] : Unit();
    }
    float Alpha() { return Pick({0.0f, 1.0f, 1e-30f}); }
    PF_PixelFloat Pixel() { return {Alpha(), Unit(), Unit(), Unit()}; }
};

// One case: four quads of random samples, the lanes' fractions and distances, the pixels' sources and
// records; `operation` is that of every sample.
struct Case {
    std::deque<TavrinGlimmetSampleData> samples;
    TavrinQuadCache quads[4];
    TavrinFourReads reads{};
    PF_PixelFloat sources[4];
    GlimmetPixelRecord records[4];
    bool overInput[4];
    bool hit[4];

    Case(Draws& d, int32_t operation) {
        for (TavrinQuadCache& quad : quads) {
            for (const TavrinGlimmetSampleData*& s : quad.samples) {
                if (d.random() % 5 == 0) {
                    s = nullptr;
                    continue;
                }
                TavrinGlimmetSampleData& sample = samples.emplace_back();
                sample.red = d.Unit(), sample.green = d.Unit(), sample.blue = d.Unit();
                sample.alpha = d.Alpha(), sample.strength = d.Pick({0.0f, 1.0f, 1e-30f}),
                sample.operation = operation;
                s = &sample;
            }
            quad.KeepPaint();
        }
        const bool mode = d.random() % 2 == 0;
        for (int lane = 0; lane < 4; ++lane) {
            // Some lanes share a quad, as neighbouring pixels mostly do.
            reads.quads[lane] = &quads[d.random() % 3 == 0 ? 0 : lane];
            reads.fu[lane] = d.Pick({0.0f, 0.5f}), reads.fv[lane] = d.Pick({0.0f, 0.25f});
            reads.distance[lane] = d.Pick({0.0f, 1.0f, 1.5f, 0.99999994f});
            sources[lane] = d.Pixel();
            records[lane].result = d.Pixel();
            overInput[lane] = mode;
            hit[lane] = d.random() % 2 == 0;
        }
    }
    // The pixels' composites over the records as the case sets them.
    template <class Draw>
    std::vector<unsigned char> Drawn(Draw&& draw) {
        GlimmetPixelRecord kept[4];
        std::memcpy(kept, records, sizeof kept);
        std::deque<GlimmetPixelComposite> pixels;
        GlimmetPixelComposite* lanes[4];
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = &pixels.emplace_back(sources[lane], overInput[lane], kept[lane]);
            kept[lane].hit = hit[lane];
        }
        draw(lanes);
        std::vector<unsigned char> bytes;
        for (const GlimmetPixelRecord& r : kept) {
            bytes.push_back(r.hit);
            const auto* b = reinterpret_cast<const unsigned char*>(&r.result);
            bytes.insert(bytes.end(), b, b + sizeof r.result);
        }
        return bytes;
    }
};

// Both builds of the lanes: the widest the CPU runs, and the baseline.
class GlimmetDrawFourBuilds : public testing::TestWithParam<bool> {};

TEST_P(GlimmetDrawFourBuilds, FourLanesDrawWhatFourPixelsDrawOneByOne) {
    const bool widest = GetParam();
    if (widest && !CpuRunsAvx2()) GTEST_SKIP() << "the CPU does not run AVX2";
    Draws d;
    int changed = 0, kept = 0;
    for (int i = 0; i < 20000; ++i) {
        Case c(d, 1);
        const auto alone = c.Drawn([&](GlimmetPixelComposite*(&lanes)[4]) {
            LaneByLane sink;
            std::memcpy(sink.lanes, lanes, sizeof sink.lanes);
            TakeReadsLaneByLane(c.reads, sink);
        });
        bool lanes = false;
        const auto together =
            c.Drawn([&](GlimmetPixelComposite*(&pixels)[4]) { lanes = DrawFour(c.reads, pixels, widest); });
        ASSERT_TRUE(lanes) << "case " << i << ": every lane draws";
        ASSERT_EQ(together, alone) << "case " << i;
        const auto untouched = c.Drawn([](GlimmetPixelComposite*(&)[4]) {});
        for (int lane = 0; lane < 4; ++lane)
            (std::memcmp(&alone[17 * lane], &untouched[17 * lane], 17) == 0 ? kept : changed) += 1;
    }
    EXPECT_GT(changed, 10000) << "lanes drawn";
    EXPECT_GT(kept, 10000) << "lanes left as they were (no paint, weight 0)";
}

INSTANTIATE_TEST_SUITE_P(Lanes, GlimmetDrawFourBuilds, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Widest" : "Baseline";
                         });

TEST(GlimmetDrawFour, ALaneOfAnotherOperationLeavesAllFourToTheOneByOneDraw) {
    Draws d;
    for (const int32_t operation : {2, 3, 4, 9, 0}) {
        Case c(d, 1);
        TavrinGlimmetSampleData sample;
        sample.red = sample.alpha = sample.strength = 1.0f, sample.operation = operation;
        TavrinQuadCache other;
        for (const TavrinGlimmetSampleData*& s : other.samples) s = &sample;
        other.KeepPaint();
        c.reads.quads[2] = &other;
        bool lanes = true;
        const auto tried =
            c.Drawn([&](GlimmetPixelComposite*(&pixels)[4]) { lanes = DrawFour(c.reads, pixels); });
        EXPECT_FALSE(lanes) << operation;
        EXPECT_EQ(tried, c.Drawn([](GlimmetPixelComposite*(&)[4]) {})) << operation << ": nothing changed";
    }
}

}  // namespace

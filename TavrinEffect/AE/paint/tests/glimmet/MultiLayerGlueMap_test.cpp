#include "glimmet/MultiLayerGlueMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "GlimmetTestData.h"
#include "glimmet/TavrinMesh.h"

using namespace glimmet_test;
using tavrin::MinimalSampleData;

namespace {

struct Built {
    SampleRun run;
    TavrinMesh mesh;
    explicit Built(SampleRun samples) : run(std::move(samples)) { mesh.Init(run, 0, nullptr); }
};

}  // namespace

TEST(MultiLayerGlueMap, LevelSizesHalveUntilASideIsOne) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
        int usable;
    } cases[] = {
        {2, 2, {{1, 1}}, 0},
        {3, 5, {{1, 2}}, 0},
        {8, 8, {{4, 4}, {2, 2}, {1, 1}}, 2},
        {2, 100, {{1, 50}}, 0},
    };
    for (const Case& c : cases) {
        Built built(FullGrid(c.width, c.height));
        const MultiLayerGlueMapSet& set = built.mesh.GlueMaps();
        std::vector<std::pair<int, int>> sizes;
        for (const MultiLayerGlueMap* level : set.levels) sizes.emplace_back(level->Width(), level->Height());
        EXPECT_EQ(sizes, c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(built.mesh.LevelCount(), c.usable);
    }
    // 3 x 5: the pixels come from columns 0 to 1 and rows 0 to 3 (red = column / 3).
    Built odd(FullGrid(3, 5));
    const MultiLayerGlueMap& level = *odd.mesh.GlueMaps().levels[0];
    ASSERT_EQ(level.EntryCount(0, 1), 1);
    EXPECT_FLOAT_EQ(level.Entry(0, 1, 0).red, (0.0f + 1.0f / 3) / 2);
}

TEST(MultiLayerGlueMap, EachObjectAveragesOnlyItsOwnSamples) {
    SampleRun run = FullGrid(2, 2);
    run.samples[0].red = 0.2f;
    run.samples[1].red = 0.4f;
    run.samples[2].red = 0.8f;
    run.samples[2].materialId = Material(1, 0, 1, 0);
    run.samples[3].red = 0.9f;
    run.samples[3].strength = 0.0f;  // no colour of its own: adds nothing
    run.samples[3].materialId = Material(1, 0, 0, 1);
    Built built(run);
    const MultiLayerGlueMap& level = *built.mesh.GlueMaps().levels[0];
    ASSERT_EQ(level.EntryCount(0, 0), 2);  // the third object has only an unpainted sample
    EXPECT_FLOAT_EQ(level.Entry(0, 0, 0).red, 0.3f);
    EXPECT_EQ(level.Entry(0, 0, 0).materialId.flag, 0);
    EXPECT_FLOAT_EQ(level.Entry(0, 0, 1).red, 0.8f);
    EXPECT_TRUE(tavrin::MatchObjectID(level.Entry(0, 0, 1).materialId, Material(1, 0, 1, 0)));

    MinimalSampleData out;
    EXPECT_TRUE(level.GetSubpixel(0, 0, Material(1, 0, 1, 0), out));
    EXPECT_FLOAT_EQ(out.red, 0.8f);
    EXPECT_FALSE(level.GetSubpixel(0, 0, Material(1, 0, 0, 1), out));
}

TEST(MultiLayerGlueMap, SubpixelsBlendNeighboursAndFadeTowardsUnpaintedOnes) {
    SampleRun run = FullGrid(4, 2);  // level 1: two pixels
    for (auto& s : run.samples) s.red = 0.6f;
    for (int i : {2, 3, 6, 7}) run.samples[std::size_t(i)].alpha = 0.0f;  // the right pixel is unpainted
    Built built(run);
    const MultiLayerGlueMap& level = *built.mesh.GlueMaps().levels[0];
    ASSERT_EQ(level.Width(), 2);
    EXPECT_EQ(level.EntryCount(1, 0), 0);
    MinimalSampleData out;
    const tavrin::TavrinMaterialID none = Material(0);
    ASSERT_TRUE(level.GetSubpixel(0.0f, 0.0f, none, out));
    EXPECT_FLOAT_EQ(out.strength, 1.0f);
    ASSERT_TRUE(level.GetSubpixel(0.5f, 0.0f, none, out));
    EXPECT_FLOAT_EQ(out.red, 0.6f);
    EXPECT_FLOAT_EQ(out.strength, 0.5f);
    EXPECT_FALSE(level.GetSubpixel(1.0f, 0.0f, none, out));
    EXPECT_FALSE(level.GetSubpixel(-0.5f, 0.0f, none, out));
    EXPECT_FALSE(level.GetSubpixel(2.0f, 0.0f, none, out));
}

namespace {

// How many columns of the layer the band covers. Sanitizer builds take the same layers with a band of their
// first columns only: the far corner's cell still spans the maps over the whole layer.
#ifdef DAUBRIX_SANITIZED_BUILD
constexpr int kBandColumns = 256;
#else
constexpr int kBandColumns = 1 << 16;  // across every layer here
#endif

// A band of 8 rows of checkered cells across a layer of width x height cells (a cell in its far corner
// spans the map over the whole layer), red 0.2 and 0.8 in turn.
SampleRun BandAcross(int width, int height) {
    SampleRun run;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < std::min(width, kBandColumns); ++x)
            run.samples.push_back(OnCell(x, y, (x + y) % 2 == 0 ? 0.2f : 0.8f));
    run.samples.push_back(OnCell(width - 1, height - 1));
    return run;
}

}  // namespace

// A stroke across a frame of UHD size and above: its map takes more cells than a dense map may, and it
// keeps its levels all the same, each pixel the same as where the map is dense.
TEST(MultiLayerGlueMap, AStrokeAcrossAFrameAboveUHDGetsUsableLevels) {
    const Built uhd(BandAcross(3840, 2160));
    ASSERT_EQ(uhd.mesh.LevelCount(), 10);
    for (const auto& [width, height] : {std::pair{4096, 2160}, {6144, 3160}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Built above(BandAcross(width, height));
        ASSERT_EQ(above.mesh.LevelCount(), 10);
        for (int level = 0; level < 4; ++level) {
            const MultiLayerGlueMap& got = *above.mesh.GlueMaps().levels[std::size_t(level)];
            const MultiLayerGlueMap& dense = *uhd.mesh.GlueMaps().levels[std::size_t(level)];
            for (int y = 0; y < (8 >> level) / 2 + 1; ++y)
                for (int x = 0; x < (std::min(3840, kBandColumns) >> (level + 1)); ++x) {
                    ASSERT_EQ(got.EntryCount(x, y), dense.EntryCount(x, y)) << level << ": " << x << "," << y;
                    if (got.EntryCount(x, y) == 0) continue;
                    EXPECT_EQ(got.Entry(x, y, 0).red, dense.Entry(x, y, 0).red);
                    EXPECT_EQ(got.Entry(x, y, 0).strength, dense.Entry(x, y, 0).strength);
                }
        }
        // Seen at a quarter of its size, the checkered band is read from the levels: its mean, no shimmer.
        TavrinSampleDispenserHolder holder;
        TavrinMeshAccessData access;
        access.dispenserHolder = &holder;
        above.mesh.GetSample(101.0f, 3.0f, 0.0f, 0.25f, access);
        ASSERT_EQ(access.outputSamples.size, 1);
        EXPECT_NEAR(access.outputSamples.items[0]->red, 0.5f, 1e-6f);
    }
}

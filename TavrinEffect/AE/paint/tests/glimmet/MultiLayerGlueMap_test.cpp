#include "glimmet/MultiLayerGlueMap.h"

#include <gtest/gtest.h>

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

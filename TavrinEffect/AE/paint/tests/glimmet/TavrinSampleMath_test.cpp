/*
 * Tests the sample arithmetic: weighted summing and scaling of full and minimal samples, material
 * ID matching, and the mesh-group sort order. Every sample comes from Sample, which derives each
 * field from one base value. That lets each expected sum be worked out by hand and shows which
 * fields an operation left alone.
 */
#include "glimmet/TavrinSampleMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace tavrin;

namespace {

// Each float field is base plus its own fixed offset: red base, alpha base + 3, strength base + 4,
// refX base + 5, radius base + 9, idAlpha base + 10. operation is int32_t(base). cellX, cellY,
// radiusSquared and distance are fixed at 7, 9, 1234 and 42, so a change to them can only come
// from the operation under test.
TavrinGlimmetSampleData Sample(float base, int32_t group) {
    TavrinGlimmetSampleData s;
    s.red = base;
    s.green = base + 1;
    s.blue = base + 2;
    s.alpha = base + 3;
    s.cellX = 7;
    s.cellY = 9;
    s.strength = base + 4;
    s.operation = int32_t(base);
    s.refX = base + 5;
    s.refY = base + 6;
    s.refZ = base + 7;
    s.refW = base + 8;
    s.radius = base + 9;
    s.radiusSquared = 1234;
    s.materialId.flag = 1;
    s.materialId.red = base;
    s.idAlpha = base + 10;
    s.meshGroup = group;
    s.distance = 42;
    return s;
}

// Builds a TavrinMaterialID from a flag and three colour channels.
TavrinMaterialID Material(uint8_t flag, float r, float g, float b) {
    TavrinMaterialID m;
    m.flag = flag;
    m.red = r;
    m.green = g;
    m.blue = b;
    return m;
}

}  // namespace

// acc = Sample(1, 3) and s = Sample(10, 8), weight 0.5: red 1 + 10 * 0.5 = 6, alpha 4 + 13 * 0.5 =
// 10.5, refW 9 + 18 * 0.5 = 18. The identity fields operation, meshGroup, materialId and idAlpha
// are taken from s outright, not blended.
TEST(TavrinSampleMath, SumSamplesAddsWeightedFieldsAndTakesTheIdentityOfTheAddend) {
    TavrinGlimmetSampleData acc = Sample(1, 3);
    const TavrinGlimmetSampleData s = Sample(10, 8);
    SumSamples(acc, s, 0.5f);
    EXPECT_FLOAT_EQ(acc.red, 1 + 5);
    EXPECT_FLOAT_EQ(acc.alpha, 4 + 6.5f);
    EXPECT_FLOAT_EQ(acc.refX, 6 + 7.5f);
    EXPECT_FLOAT_EQ(acc.refW, 9 + 9);
    // Strength is summed with the same weight: 5 + 14 * 0.5 = 12.
    EXPECT_FLOAT_EQ(acc.strength, 5 + 7);
    EXPECT_FLOAT_EQ(acc.radius, 10 + 9.5f);
    EXPECT_EQ(acc.operation, 10);
    EXPECT_EQ(acc.meshGroup, 8);
    EXPECT_EQ(acc.materialId.red, 10);
    EXPECT_EQ(acc.idAlpha, 20);
    // Cell, radius squared and distance are the accumulator's own.
    EXPECT_EQ(acc.cellX, 7);
    EXPECT_EQ(acc.radiusSquared, 1234);
    EXPECT_EQ(acc.distance, 42);
}

// Sample(2, 0) scaled by 0.5: red 2 to 1, alpha 5 to 2.5, radius 11 to 5.5. radiusSquared becomes
// 5.5 squared, recomputed from the new radius rather than 1234 scaled. Strength stays 6.
TEST(TavrinSampleMath, MultSampleScalesColourPositionRadiusButNotStrength) {
    TavrinGlimmetSampleData s = Sample(2, 0);
    MultSample(s, 0.5f);
    EXPECT_FLOAT_EQ(s.red, 1);
    EXPECT_FLOAT_EQ(s.alpha, 2.5f);
    EXPECT_FLOAT_EQ(s.refW, 5);
    EXPECT_FLOAT_EQ(s.radius, 5.5f);
    EXPECT_FLOAT_EQ(s.radiusSquared, 5.5f * 5.5f);
    EXPECT_FLOAT_EQ(s.strength, 6);
}

// Sum: red 1 + 2 * 0.5 = 2, alpha gains 4 * 0.5 = 2, strength 1 + 3 * 0.5 = 2.5, and the material
// and idAlpha are copied from s. Scaling by 2 then doubles red and alpha, but strength keeps 2.5.
TEST(TavrinSampleMath, MinimalSamplesSumAndScale) {
    MinimalSampleData acc;
    acc.red = 1;
    acc.strength = 1;
    MinimalSampleData s;
    s.materialId = Material(1, 0.25f, 0.5f, 0.75f);
    s.idAlpha = 0.5f;
    s.red = 2;
    s.alpha = 4;
    s.strength = 3;
    SumMinimalSamples(acc, s, 0.5f);
    EXPECT_FLOAT_EQ(acc.red, 2);
    EXPECT_FLOAT_EQ(acc.alpha, 2);
    EXPECT_FLOAT_EQ(acc.strength, 2.5f);
    EXPECT_TRUE(MatchObjectID(acc.materialId, s.materialId));
    EXPECT_EQ(acc.idAlpha, 0.5f);
    MultMinimalSample(acc, 2);
    EXPECT_FLOAT_EQ(acc.red, 4);
    EXPECT_FLOAT_EQ(acc.alpha, 4);
    EXPECT_FLOAT_EQ(acc.strength, 2.5f);
}

// Each case is checked both ways round, so the match must be symmetric. A 0.0001 change in one
// channel breaks the match, so channels compare exactly.
TEST(TavrinSampleMath, MatchObjectIDTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TavrinMaterialID a, b;
        bool match;
    } cases[] = {
        {Material(0, 1, 2, 3), Material(0, 4, 5, 6), true},   // no ID pass: colours ignored
        {Material(1, 1, 2, 3), Material(0, 1, 2, 3), false},  // flags differ
        {Material(1, 1, 2, 3), Material(1, 1, 2, 3), true},
        {Material(1, 1, 2, 3), Material(1, 1, 2, 3.0001f), false},
        {Material(1, nan, 2, 3), Material(1, nan, 2, 3), false},  // NaN matches nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchObjectID(c.a, c.b), c.match);
        EXPECT_EQ(MatchObjectID(c.b, c.a), c.match);
    }
}

// Samples of groups 3, 1, 3, 2, 1 with bases 0 to 4. A stable sort must bring each group together
// in ascending order.
TEST(TavrinSampleMath, SortingByMeshGroupMakesGroupsConsecutive) {
    std::vector<TavrinGlimmetSampleData> samples;
    for (int32_t group : {3, 1, 3, 2, 1}) samples.push_back(Sample(float(samples.size()), group));
    std::stable_sort(samples.begin(), samples.end(), TavrinSampleIndexSortFunction);
    std::vector<int32_t> groups;
    for (const TavrinGlimmetSampleData& s : samples) groups.push_back(s.meshGroup);
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 1, 2, 3, 3}));
    // For two samples of one group the function returns false, as a strict ordering must.
    EXPECT_FALSE(TavrinSampleIndexSortFunction(samples[0], samples[1]));
}

/*
 * These tests cover the geometry helpers for distance, angle side and tangent points, and
 * Spline2D, a cubic curve with four control points evaluated by phase from 0 to 1. Its length
 * comes from stepCount chords and is cached until ResetData. SmoothedPath ties the two together:
 * it builds tangent points with CalcTangentsForMiddlePoint and joins successive samples with
 * Spline2D segments.
 */
#include "foundation/Spline2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 1e-5f;
// sqrt(1/2) is the cosine and sine of 45 degrees, used for the diagonal directions in the expected
// points.
const float kHalfRoot = std::sqrt(0.5f);

void ExpectNear(const OX_PointF& actual, const OX_PointF& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(Spline2D, DistanceIsEuclideanAndZeroForOnePoint) {
    EXPECT_FLOAT_EQ(OX_DistanceF({1, 2}, {4, 6}), 5.0f);
    EXPECT_EQ(OX_DistanceF({3, 3}, {3, 3}), 0.0f);
    EXPECT_FLOAT_EQ(Spline2D::Distance({0, 0}, {-3, 4}), 5.0f);
}

struct SideCase {
    float degreesA, degreesB;
    bool holds;
};

TEST(Spline2D, SideTestTakesTheShorterWayRound) {
    // Converts degrees to radians.
    constexpr float kRadians = 3.14159265f / 180.0f;
    const SideCase cases[] = {
        {10, 20, true},    // ten degrees up
        {20, 10, false},   // ten degrees down
        {350, 10, true},   // up through 0
        {10, 350, false},  // down through 0
        {0, 180, true},    // exactly half way counts when a < b
        {180, 0, false},   // but not when a > b
        {45, 45, false},   // equal angles fail
        {-90, 0, true},    // negative angles are taken to [0, 360)
        {720 + 30, 40, true},
    };
    for (const SideCase& c : cases) {
        // The check holds when the shorter way from a to b raises the angle; exactly half a turn
        // counts only when a < b. For example, 350 to 10 is 20 degrees up through zero.
        EXPECT_EQ(IsClockwiseRadiansAngDiffTheClosest(c.degreesA * kRadians, c.degreesB * kRadians), c.holds)
            << c.degreesA << " to " << c.degreesB;
    }
}

TEST(Spline2D, TangentPositionTurnsTowardsTheReferenceSide) {
    // The sign of the third argument picks the side: with angle 0 and length 2, 0.5 moves (1, 1)
    // to (1, -1) and -0.5 moves it to (1, 3).
    ExpectNear(GetTangetPosition({1, 1}, 0.0f, 0.5f, 2.0f), {1, -1});
    ExpectNear(GetTangetPosition({1, 1}, 0.0f, -0.5f, 2.0f), {1, 3});
}

struct TangentCase {
    const char* name;
    OX_PointF a, b, c;
    OX_PointF tangentIn, tangentOut;
};

class Tangents : public testing::TestWithParam<TangentCase> {};

TEST_P(Tangents, OfTheMiddleSample) {
    const TangentCase& c = GetParam();
    // The sentinel values make an output that is never written fail the comparison.
    OX_PointF tangentIn{-99, -99};
    OX_PointF tangentOut{-99, -99};
    CalcTangentsForMiddlePoint(c.a, c.b, c.c, 1.0f / 3.0f, tangentIn, tangentOut);
    ExpectNear(tangentIn, c.tangentIn);
    ExpectNear(tangentOut, c.tangentOut);
}

// Third of 0.33333 for a straight run; the full factor already at a right angle; the factor
// (45 / 90)^2 x 0.33333 at a 135-degree turn; none for a reversal.
const float kThird = 0.33333f;
const float kQuarterThird = 0.25f * 0.33333f;
// Travel turns from 0 to 135 degrees at the sharp turn; the tangents follow the mean, 67.5.
const float kTravel = 3 * 3.14159265f / 8;

// Each tangent point is scaled by the length of its own side. In the uneven case the incoming side
// is 2 long, so the in-point lies 2 x 0.33333 back, while the outgoing side is 1 long, giving
// 0.33333 forward. At a full reversal both points collapse onto the middle sample.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tangents,
    testing::Values(
        TangentCase{"StraightRun", {0, 0}, {1, 0}, {2, 0}, {1 - kThird, 0}, {1 + kThird, 0}},
        TangentCase{"StraightRunUnevenSpacing", {0, 0}, {2, 0}, {3, 0}, {2 - 2 * kThird, 0}, {2 + kThird, 0}},
        TangentCase{"StraightRunLeftwards", {2, 5}, {1, 5}, {0, 5}, {1 + kThird, 5}, {1 - kThird, 5}},
        TangentCase{"RightAngle",
                    {0, 0},
                    {1, 0},
                    {1, 1},
                    {1 - kThird * kHalfRoot, -kThird* kHalfRoot},
                    {1 + kThird * kHalfRoot, kThird* kHalfRoot}},
        TangentCase{"SharpTurn",
                    {0, 0},
                    {1, 0},
                    {1 - kHalfRoot, kHalfRoot},
                    {1 - kQuarterThird * std::cos(kTravel), -kQuarterThird* std::sin(kTravel)},
                    {1 + kQuarterThird * std::cos(kTravel), kQuarterThird* std::sin(kTravel)}},
        TangentCase{"FullReversal", {0, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 0}}),
    [](const testing::TestParamInfo<TangentCase>& info) { return std::string(info.param.name); });

TEST(Spline2D, PhaseEndsAreTheEndPointsExactly) {
    // Phase 0 and 1 must give the end points exactly, hence EXPECT_EQ rather than a tolerance.
    const Spline2D curve({0.1f, 0.7f}, {3, 9}, {-4, 2}, {5.3f, -1.9f});
    float x = 0;
    float y = 0;
    curve.GetValueAtPhase(0.0f, x, y);
    EXPECT_EQ(x, 0.1f);
    EXPECT_EQ(y, 0.7f);
    const OX_PointF end = curve.GetValueAtPhase(1.0f);
    EXPECT_EQ(end.x, 5.3f);
    EXPECT_EQ(end.y, -1.9f);
}

TEST(Spline2D, PhaseMatchesTheBernsteinForm) {
    const Spline2D curve(0, 0, 1, 3, 4, 3, 5, 0);
    for (int i = 0; i <= 20; ++i) {
        const float t = i / 20.0f;
        const float s = 1 - t;
        // P0 is the origin, so its (1 - t)^3 term drops out; P3 has y = 0, so its term appears
        // only in x.
        const OX_PointF expected{3 * s * s * t * 1 + 3 * s * t * t * 4 + t * t * t * 5,
                                 3 * s * s * t * 3 + 3 * s * t * t * 3};
        OX_PointF actual;
        curve.GetValueAtPhase(t, actual);
        ExpectNear(actual, expected);
    }
}

// The smoothed path of a polyline: each segment is a curve from one sample to the next with
// the samples' tangent points as control points, as the stroke intake builds it.
std::vector<Spline2D> SmoothedPath(const std::vector<OX_PointF>& samples) {
    // The outputs start as copies of the samples, so the two end samples keep their control points
    // on themselves.
    std::vector<OX_PointF> in(samples);
    std::vector<OX_PointF> out(samples);
    // Only interior samples have a neighbour on both sides, so only they get tangents.
    for (size_t k = 1; k + 1 < samples.size(); ++k) {
        CalcTangentsForMiddlePoint(samples[k - 1], samples[k], samples[k + 1], 1.0f / 3.0f, in[k], out[k]);
    }
    std::vector<Spline2D> path;
    for (size_t k = 0; k + 1 < samples.size(); ++k) {
        // Segment k runs from sample k through out[k] and in[k + 1] to sample k + 1.
        path.emplace_back(samples[k], out[k], in[k + 1], samples[k + 1]);
    }
    return path;
}

TEST(Spline2D, SmoothedPathOfAStraightPolylineStaysOnTheLine) {
    std::vector<Spline2D> path = SmoothedPath({{0, 2}, {1, 2}, {2, 2}, {3, 2}});
    ASSERT_EQ(path.size(), 3u);
    ExpectNear(path[1].GetValueAtPhase(0.5f), {1.5f, 2});
    // Control points a third of the way in make the phase run evenly along the segment.
    ExpectNear(path[1].GetValueAtPhase(0.25f), {1.25f, 2}, 1e-4f);
    EXPECT_NEAR(path[1].GetLength(), 1.0f, kTolerance);
}

TEST(Spline2D, SmoothedPathOfACornerIsContinuousAndRoundsTheCorner) {
    const std::vector<OX_PointF> samples = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Spline2D> path = SmoothedPath(samples);
    ASSERT_EQ(path.size(), 3u);
    for (size_t k = 0; k < path.size(); ++k) {
        ExpectNear(path[k].GetValueAtPhase(0.0f), samples[k]);
        ExpectNear(path[k].GetValueAtPhase(1.0f), samples[k + 1]);
    }
    // The middle side bulges outwards, symmetric about y = 5, through (10 + 3 x 0.33333 x 10 x
    // sqrt(1/2) / 4, 5) at its middle.
    ExpectNear(path[1].GetValueAtPhase(0.5f), {10 + 0.75f * kThird * 10 * kHalfRoot, 5}, 1e-4f);
    // Tangent continuity: the control points on either side of a sample are collinear with it.
    const OX_PointF before{path[0].x2, path[0].y2};
    const OX_PointF after{path[1].x1, path[1].y1};
    // A zero cross product of the two offsets from the sample (10, 0) means both control points
    // lie on one line through it.
    const float cross = (before.x - 10) * (after.y - 0) - (before.y - 0) * (after.x - 10);
    EXPECT_NEAR(cross, 0.0f, 1e-4f);
    const float length = path[1].GetLength();
    EXPECT_GT(length, 10.0f);
    // The upper bound is the chord plus twice the largest tangent offset.
    EXPECT_LT(length, 10.0f + 2 * kThird * 10 * kHalfRoot);
}

TEST(Spline2D, LengthIsTheSumOfHundredChordsAndIsCached) {
    Spline2D curve(0, 0, 0, 10, 10, 10, 10, 0);
    double fine = 0;
    OX_PointF previous{0, 0};
    for (int k = 1; k <= 100; ++k) {
        const OX_PointF point = curve.GetValueAtPhase(k / 100.0f);
        // The chords are summed in double at 100 steps, the default stepCount, and must match
        // GetLength to float precision.
        fine += std::hypot(double(point.x) - previous.x, double(point.y) - previous.y);
        previous = point;
    }
    EXPECT_FLOAT_EQ(curve.GetLength(), static_cast<float>(fine));
    EXPECT_FLOAT_EQ(curve.cachedLength, static_cast<float>(fine));

    // Init4Points moves the points, but GetLength keeps returning the cached value until
    // ResetData.
    curve.Init4Points(0, 0, 0, 0, 1, 0, 1, 0);
    EXPECT_FLOAT_EQ(curve.GetLength(), static_cast<float>(fine)) << "moved points keep the cached length";
    curve.ResetData();
    // After ResetData the length is computed again: the straight run from (0, 0) to (1, 0) is 1
    // long.
    EXPECT_NEAR(curve.GetLength(), 1.0f, kTolerance);
}

TEST(Spline2D, LengthOfACurveWithoutExtentOrStepsIsZeroAndNotCached) {
    Spline2D point(2, 3, 2, 3, 2, 3, 2, 3);
    // A curve that is a single point has length zero, and cachedLength stays 0.
    EXPECT_EQ(point.GetLength(), 0.0f);
    EXPECT_EQ(point.cachedLength, 0.0f);

    Spline2D noSteps(0, 0, 1, 1, 2, 2, 3, 3);
    // A stepCount below 1 gives length zero. With exactly 1, one chord from (0, 0) to (3, 3) gives
    // sqrt(18).
    noSteps.stepCount = 0.5f;
    EXPECT_EQ(noSteps.GetLength(), 0.0f);
    noSteps.stepCount = 1.0f;
    EXPECT_NEAR(noSteps.GetLength(), std::sqrt(18.0f), kTolerance) << "one chord, end to end";
}

TEST(Spline2D, ConstructorsSetTheDefaults) {
    const Spline2D empty;
    EXPECT_EQ(empty.stepCount, 100.0f);
    EXPECT_EQ(empty.cachedLength, 0.0f);
    const Spline2D fromPoints({1, 2}, {3, 4}, {5, 6}, {7, 8});
    const float expected[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The fields in order x0 to y3 match the constructor's point order.
    const float actual[] = {fromPoints.x0, fromPoints.y0, fromPoints.x1, fromPoints.y1,
                            fromPoints.x2, fromPoints.y2, fromPoints.x3, fromPoints.y3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(actual[i], expected[i]);
    }
    EXPECT_EQ(fromPoints.stepCount, 100.0f);
}

}  // namespace

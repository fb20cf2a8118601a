#include "glimmet/dxbatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "glimmet/dxbounds.h"

#if TAVRIN_GLIMMET_AVX2
#include "dxlanesAvx2Entry.h"
#endif

using gx::math3d::vector;

namespace {

// What the search's one-point evaluation gives at P, written out from its steps: the region method's point
// and weights, W = (1 - s - t) r0 + s r1 + t r2 and V = |q - P|^2 as floats, and whether P lies within W.
struct OnePoint {
    vector q;
    double s = 0.0, t = 0.0;
    float W = 0.0f, V = 0.0f;
    bool within = false;
};

OnePoint EvaluateOnePoint(const DX_PolygonShape& shape, const vector& P) {
    OnePoint r;
    gx::math3d::ClosestPointOnShape(shape.triangle, P, r.q, r.s, r.t);
    r.W = float((1.0 - r.s - r.t) * shape.radius[0] + r.s * shape.radius[1] + r.t * shape.radius[2]);
    r.V = float((r.q - P).dot(r.q - P));
    r.within = r.W > 0.0f && r.V <= r.W * r.W && std::isfinite(r.W) && std::isfinite(r.V);
    return r;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lane i of a four-point measure against the one-point evaluation of its point, bit for bit.
::testing::AssertionResult LaneMatches(const DX_FourEvaluations& four, unsigned within, int i,
                                       const OnePoint& one) {
    const bool same = SameBits(four.qx[i], one.q.x) && SameBits(four.qy[i], one.q.y) &&
                      SameBits(four.qz[i], one.q.z) && SameBits(four.s[i], one.s) &&
                      SameBits(four.t[i], one.t) && SameBits(four.W[i], one.W) &&
                      SameBits(four.V[i], one.V) && (((within >> i) & 1) != 0) == one.within;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "lane " << i << ": s " << four.s[i] << " / " << one.s << ", t " << four.t[i] << " / " << one.t
           << ", W " << four.W[i] << " / " << one.W << ", V " << four.V[i] << " / " << one.V << ", within "
           << ((within >> i) & 1) << " / " << one.within;
}

// Which of the seven regions the weights lie in: 0 inside, 1-3 edges, 4-6 corners.
int Region(double s, double t) {
    const bool zs = s == 0.0, zt = t == 0.0, zu = s + t == 1.0;
    if (zs && zt) return 4;
    if (zs && zu) return 6;
    if (zt && zu) return 5;
    return zt ? 1 : zs ? 2 : zu ? 3 : 0;
}

// A triangle with corners in [-1, 1]^3 and corner radii in [0.05, 1.5]; false where it has no plane.
bool RandomShape(std::mt19937& rng, DX_PolygonShape& shape) {
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0), radius(0.05, 1.5);
    const vector corners[3] = {{coordinate(rng), coordinate(rng), coordinate(rng)},
                               {coordinate(rng), coordinate(rng), coordinate(rng)},
                               {coordinate(rng), coordinate(rng), coordinate(rng)}};
    shape.triangle = gx::math3d::ShapeOf(corners);
    if (shape.triangle.degenerate) return false;
    for (double& r : shape.radius) r = radius(rng);
    return true;
}

// A query point in [-2, 2]^3, around the random triangles: every region of them is met.
vector RandomPoint(std::mt19937& rng) {
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    return {2 * coordinate(rng), 2 * coordinate(rng), 2 * coordinate(rng)};
}

class EachBatchBuild : public ::testing::TestWithParam<DX_BatchBuild> {
  protected:
    void SetUp() override {
        if (!DX_BatchBuildRuns(GetParam())) GTEST_SKIP() << "this CPU (or build) does not run this build";
    }
};

std::string BuildName(const ::testing::TestParamInfo<DX_BatchBuild>& info) {
    return info.param == DX_BatchBuild::kAvx2 ? "Avx2" : "Plain";
}

}  // namespace

// Random triangles and points around them, every lane of every build against the one-point evaluation:
// the same bits in all seven regions, inside the radius and beyond it.
TEST_P(EachBatchBuild, EveryLaneIsTheOnePointEvaluationBitForBit) {
    std::mt19937 rng(54);
    std::set<int> regions;
    int within = 0, beyond = 0;
    for (int i = 0; i < 20000; ++i) {
        DX_PolygonShape shape;
        if (!RandomShape(rng, shape)) continue;
        DX_FourPoints points;
        for (int lane = 0; lane < 4; ++lane) {
            const vector P = RandomPoint(rng);
            points.x[lane] = P.x, points.y[lane] = P.y, points.z[lane] = P.z;
        }
        DX_FourEvaluations four;
        const unsigned mask = DX_EvaluateFour(shape, points, four, GetParam());
        for (int lane = 0; lane < 4; ++lane) {
            const OnePoint one = EvaluateOnePoint(shape, {points.x[lane], points.y[lane], points.z[lane]});
            ASSERT_TRUE(LaneMatches(four, mask, lane, one)) << "triangle " << i;
            regions.insert(Region(one.s, one.t));
            (one.within ? within : beyond) += 1;
        }
    }
    EXPECT_EQ(regions, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_GT(within, 1000);
    EXPECT_GT(beyond, 1000);
}

// Neighbouring pixels of a surface seen through a UV pass: four points a pixel apart on a small triangle,
// mostly inside it, some just beyond an edge, as the render measures them.
TEST_P(EachBatchBuild, NeighbouringPixelsOnASmallTriangleMatchTheOnePointEvaluation) {
    const vector corners[3] = {{0.25, 0.25, 0.5}, {0.26, 0.25, 0.5004}, {0.25, 0.26, 0.4997}};
    DX_PolygonShape shape;
    shape.triangle = gx::math3d::ShapeOf(corners);
    shape.radius[0] = 0.015, shape.radius[1] = 0.014, shape.radius[2] = 0.016;
    unsigned found = 0;
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 24; column += 4) {
            DX_FourPoints points;
            for (int lane = 0; lane < 4; ++lane) {
                points.x[lane] = 0.2495 + (column + lane) / 1920.0 * 1.0;
                points.y[lane] = 0.2495 + row / 1080.0 * 0.5;
                points.z[lane] = 0.5 + 0.0001 * std::sin(points.x[lane] * 40.0);
            }
            DX_FourEvaluations four;
            const unsigned mask = DX_EvaluateFour(shape, points, four, GetParam());
            found += unsigned(__builtin_popcount(mask));
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE(
                    LaneMatches(four, mask, lane,
                                EvaluateOnePoint(shape, {points.x[lane], points.y[lane], points.z[lane]})))
                    << "row " << row << ", column " << column;
        }
    EXPECT_GT(found, 0u);
}

// Points no search should take: a radius of 0 (W = 0 never holds), a NaN or an infinite coordinate. Every
// build says no, as the one-point evaluation does.
TEST_P(EachBatchBuild, NoRadiusAndPointsThatAreNotNumbersAreNeverWithin) {
    const vector corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    DX_PolygonShape shape;
    shape.triangle = gx::math3d::ShapeOf(corners);
    const DX_FourPoints points{{0.2, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, 0.3},
                               {0.2, 0.2, 0.2, -HUGE_VAL},
                               {0.0, 0.0, 0.0, 0.0}};
    DX_FourEvaluations four;
    EXPECT_EQ(DX_EvaluateFour(shape, points, four, GetParam()), 0u);
    shape.radius[0] = shape.radius[1] = shape.radius[2] = 0.1;
    EXPECT_EQ(DX_EvaluateFour(shape, points, four, GetParam()), 1u);
}

// A scan's start against the one-point search's own start from a seed at the same distance (its far test,
// limit and windows), lane by lane and bit for bit, over any subset of scanning lanes: points from a
// millionth to 1e300 and not numbers, bounds from 0 to infinity, -0 and not numbers among them (which the
// lanes hand to the plain steps). The region holding the windows is the smallest and largest window end,
// as the one-point steps would take them in lane order.
TEST_P(EachBatchBuild, TheScanStartsEachLaneAsTheOnePointSearchStartsFromItsSeed) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 300), pick(0, 15);
    const auto coordinate = [&] {
        const int kind = pick(rng);
        if (kind == 0) return std::numeric_limits<double>::quiet_NaN();
        if (kind == 1) return pick(rng) < 8 ? HUGE_VAL : -HUGE_VAL;
        if (kind == 2) return 0.0;
        return unit(rng) * std::pow(10.0, kind < 8 ? 0 : exponent(rng));
    };
    const auto bound = [&] {
        const int kind = pick(rng);
        if (kind == 0) return std::numeric_limits<float>::quiet_NaN();
        if (kind == 1) return std::numeric_limits<float>::infinity();
        if (kind == 2) return pick(rng) < 8 ? 0.0f : -0.0f;
        if (kind == 3) return std::numeric_limits<float>::max();
        if (kind == 4) return std::numeric_limits<float>::denorm_min();
        return float(std::fabs(unit(rng)) * std::pow(10.0, exponent(rng) % 30 - 15));
    };
    int started = 0;
    for (int i = 0; i < 20000; ++i) {
        DX_FourPoints points;
        float bounds[4];
        for (int lane = 0; lane < 4; ++lane) {
            points.x[lane] = coordinate(), points.y[lane] = coordinate(), points.z[lane] = coordinate();
            bounds[lane] = bound();
        }
        DX_FourScan scan;
        scan.lanes = unsigned(pick(rng));
        const DX_Region all = DX_StartFour(points, bounds, scan, GetParam());
        DX_Region expected;
        for (int lane = 0; lane < 4; ++lane) {
            if ((scan.lanes >> lane & 1u) == 0) continue;
            ++started;
            const vector P{points.x[lane], points.y[lane], points.z[lane]};
            const gx::math3d::FarTest far = gx::math3d::FarTestAt(P);
            const double limit = far.Limit(bounds[lane]);
            const gx::math3d::AxisWindow xs(P.x, limit), ys(P.y, limit);
            const double got[] = {scan.x[lane],     scan.y[lane],          scan.z[lane],   scan.slack2[lane],
                                  scan.limit[lane], scan.boundLimit[lane], scan.xLo[lane], scan.xHi[lane],
                                  scan.yLo[lane],   scan.yHi[lane]};
            const double want[] = {P.x, P.y, P.z, far.slack2, limit, limit, xs.lo, xs.hi, ys.lo, ys.hi};
            for (std::size_t k = 0; k < std::size(want); ++k)
                ASSERT_TRUE(SameBits(got[k], want[k])) << "case " << i << " lane " << lane << " value " << k
                                                       << ": " << got[k] << " / " << want[k];
            expected.lo[0] = std::min(expected.lo[0], xs.lo),
            expected.hi[0] = std::max(expected.hi[0], xs.hi);
            expected.lo[1] = std::min(expected.lo[1], ys.lo),
            expected.hi[1] = std::max(expected.hi[1], ys.hi);
        }
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(all.lo[k], expected.lo[k]) << "case " << i << " axis " << k;
            ASSERT_EQ(all.hi[k], expected.hi[k]) << "case " << i << " axis " << k;
        }
    }
    EXPECT_GT(started, 30000);
}

INSTANTIATE_TEST_SUITE_P(Builds, EachBatchBuild,
                         ::testing::Values(DX_BatchBuild::kPlain, DX_BatchBuild::kAvx2), BuildName);

// A triangle without a plane is never measured: nothing is written and no lane holds.
TEST(dxbatch, ADegenerateTriangleHoldsNoPointAndWritesNothing) {
    const vector corners[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    DX_PolygonShape shape;
    shape.triangle = gx::math3d::ShapeOf(corners);
    shape.radius[0] = shape.radius[1] = shape.radius[2] = 10.0;
    const DX_FourPoints points{{0.5, 1, 1.5, 2}, {0.5, 1, 1.5, 2}, {0.5, 1, 1.5, 2}};
    DX_FourEvaluations four;
    std::memset(&four, 0x5a, sizeof four);
    EXPECT_EQ(DX_EvaluateFour(shape, points, four), 0u);
    DX_FourEvaluations untouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    EXPECT_EQ(std::memcmp(&four, &untouched, sizeof four), 0);
}

#if TAVRIN_GLIMMET_AVX2
// Each lane its own random triangle and point, as the render bench's floor measures a cell per lane: the lane
// pieces' region method gives every lane the one-point evaluation's weights bit for bit, in all seven
// regions.
TEST(dxlanes, ATrianglePerLaneGivesEachLaneTheOnePointWeights) {
    if (!DX_BatchBuildRuns(DX_BatchBuild::kAvx2)) GTEST_SKIP() << "this CPU does not run AVX2";
    std::mt19937 rng(55);
    std::set<int> regions;
    for (int i = 0; i < 20000; ++i) {
        FourRegionInputs in;
        double expectedS[4], expectedT[4];
        for (int lane = 0; lane < 4; ++lane) {
            DX_PolygonShape shape;
            while (!RandomShape(rng, shape)) {
            }
            const gx::math3d::TriangleShape& triangle = shape.triangle;
            const vector P = RandomPoint(rng), diff = triangle.origin - P;
            in.a[lane] = triangle.a, in.b[lane] = triangle.b, in.c[lane] = triangle.c,
            in.det[lane] = triangle.det;
            in.d[lane] = triangle.e0.dot(diff), in.e[lane] = triangle.e1.dot(diff);
            vector q;
            gx::math3d::ClosestPointOnShape(triangle, P, q, expectedS[lane], expectedT[lane]);
            regions.insert(Region(expectedS[lane], expectedT[lane]));
        }
        double s[4], t[4];
        RegionWeightsInLanesAvx2(in, s, t);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE(SameBits(s[lane], expectedS[lane]) && SameBits(t[lane], expectedT[lane]))
                << "quad " << i << ", lane " << lane << ": s " << s[lane] << " / " << expectedS[lane]
                << ", t " << t[lane] << " / " << expectedT[lane];
    }
    EXPECT_EQ(regions, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}
#endif

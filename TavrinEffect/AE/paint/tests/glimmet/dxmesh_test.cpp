#include "glimmet/dxmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <tuple>

#include "GlimmetTestData.h"
#include "glimmet/TavrinPolygonGrid.h"
#include "glimmet/TavrinSupermesh.h"
#include "glimmet/dxbatch.h"
#include "glimmet/dxshapecache.h"

using gx::math3d::vector;
using namespace glimmet_test;

namespace {

// Closest point on the segment a-b, written plainly.
vector OnSegment(const vector& P, const vector& a, const vector& b) {
    const vector d = b - a;
    const double t = std::clamp((P - a).dot(d) / d.dot(d), 0.0, 1.0);
    return a + d * t;
}

vector Cross(const vector& a, const vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The reference: the projection onto the plane when it falls inside, else the nearest edge point.
vector BruteForceClosest(const vector& P, const vector* t) {
    const vector n = Cross(t[1] - t[0], t[2] - t[0]);
    const vector projected = P - n * ((P - t[0]).dot(n) / n.dot(n));
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const vector edge = Cross(t[(i + 1) % 3] - t[i], projected - t[i]);
        inside = inside && edge.dot(n) >= 0.0;
    }
    if (inside) return projected;
    vector best = OnSegment(P, t[0], t[1]);
    for (int i = 1; i < 3; ++i) {
        const vector candidate = OnSegment(P, t[i], t[(i + 1) % 3]);
        if ((candidate - P).dot(candidate - P) < (best - P).dot(best - P)) best = candidate;
    }
    return best;
}

// Which of the seven regions the weights (s, t) lie in: 0 inside, 1-3 edges, 4-6 corners.
int Region(double s, double t) {
    const double eps = 1e-12, u = 1.0 - s - t;
    const bool zs = s < eps, zt = t < eps, zu = u < eps;
    if (zs && zt) return 4;
    if (zs && zu) return 6;
    if (zt && zu) return 5;
    if (zt) return 1;
    if (zs) return 2;
    if (zu) return 3;
    return 0;
}

// Every field the search writes, for comparing two results exactly.
std::vector<double> Fields(const DX_Vertex& a) {
    return {a.position.x, a.position.y, a.position.z, a.w.x, a.w.y, a.w.z, a.weightedRadius};
}
std::vector<double> Fields(const DX_ClosestUV& a) {
    return {a.u, a.v, a.distance, a.weightedRadius};
}

// What the search over a list tells of a result of the search over indices.
DX_ClosestUV ClosestUVOf(const DX_Vertex& a) {
    return {a.w.x, a.w.y, a.w.z, a.weightedRadius};
}

// The triangles shuffled, a third of them listed again further on, and the list's second half shuffled anew:
// lists that name triangles twice, the second time anywhere after the first.
std::vector<unsigned> ShuffledWithRepeats(std::vector<unsigned> all, std::mt19937& rng) {
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<unsigned> order = all;
    order.insert(order.end(), all.begin(), all.begin() + std::ptrdiff_t(all.size() / 3));
    std::shuffle(order.begin() + std::ptrdiff_t(all.size() / 2), order.end(), rng);
    return order;
}

// The search over laid-out candidates (`boxes`, assigned from `polygons`) at P against the list form over
// `order`: both find nothing, or the same answer. `found` tells whether the list form found one.
::testing::AssertionResult AnswersAsTheListForm(TavrinMeshAccessData& access, const DX_Vertex* vertices,
                                                const DX_Polygon* polygons, unsigned polygonCount,
                                                const std::vector<unsigned>& order, const vector& P,
                                                DX_CandidateBoxes& boxes, DX_ShapeCache& shapes,
                                                bool& found) {
    access.x = P.x, access.y = P.y, access.z = P.z;
    DX_Vertex expected{};
    DX_ClosestUV laidOut{};
    found = getClosestUVCoordinates(&access, polygonCount, vertices, polygons, P, expected, order.data(),
                                    unsigned(order.size()));
    if (getClosestUVCoordinates(&access, vertices, P, laidOut, boxes, shapes) != found)
        return ::testing::AssertionFailure()
               << "the list form " << (found ? "found" : "missed") << " a triangle";
    if (found && Fields(laidOut) != Fields(ClosestUVOf(expected)))
        return ::testing::AssertionFailure() << ::testing::PrintToString(Fields(laidOut)) << " against "
                                             << ::testing::PrintToString(Fields(ClosestUVOf(expected)));
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(dxmesh, ClosestPointOnATriangleMatchesTheReferenceInAllSevenRegions) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::set<int> regions;
    for (int i = 0; i < 20000; ++i) {
        const vector triangle[3] = {{coordinate(rng), coordinate(rng), coordinate(rng)},
                                    {coordinate(rng), coordinate(rng), coordinate(rng)},
                                    {coordinate(rng), coordinate(rng), coordinate(rng)}};
        if (gx::math3d::IsDegenerateTriangle(triangle)) continue;
        const vector P = {2 * coordinate(rng), 2 * coordinate(rng), 2 * coordinate(rng)};
        double s = 0, t = 0;
        const vector q = gx::math3d::calcClosesPointOnTriangle(P, triangle, &s, &t);
        const vector expected = BruteForceClosest(P, triangle);
        ASSERT_NEAR(std::sqrt((q - P).dot(q - P)), std::sqrt((expected - P).dot(expected - P)), 1e-9) << i;
        const vector fromWeights =
            triangle[0] + (triangle[1] - triangle[0]) * s + (triangle[2] - triangle[0]) * t;
        ASSERT_NEAR((fromWeights - q).dot(fromWeights - q), 0.0, 1e-20);
        regions.insert(Region(s, t));
    }
    EXPECT_EQ(regions, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(dxmesh, ADegenerateTriangleGivesACornerNotANaN) {
    const vector line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_TRUE(gx::math3d::IsDegenerateTriangle(line));
    const vector q = gx::math3d::calcClosesPointOnTriangle({2.5, 2, 2}, line);
    EXPECT_TRUE(q.finite());
    EXPECT_EQ(q.x, 2.0);
}

TEST(dxmesh, AGapAlongAnAxisIsHowFarOutsideAndNothingWhereABoundIsNotANumber) {
    // A box with a bound that is not a number must reach every point along that side: the searches measure
    // and window boxes by these gaps, and a NaN gap would make such a box never near.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    struct Case {
        const char* what;
        double p, lo, hi, gap;
    };
    const Case cases[] = {
        {"inside", 0.5, 0.0, 1.0, 0.0},
        {"on the low end", 0.0, 0.0, 1.0, 0.0},
        {"on the high end", 1.0, 0.0, 1.0, 0.0},
        {"below", -0.25, 0.0, 1.0, 0.25},
        {"above", 1.5, 0.0, 1.0, 0.5},
        {"low end not a number, inside the high end", 0.5, nan, 1.0, 0.0},
        {"low end not a number, above the high end", 2.0, nan, 1.0, 1.0},
        {"high end not a number, below the low end", -3.0, 0.0, nan, 3.0},
        {"high end not a number, inside", 0.5, 0.0, nan, 0.0},
        {"point not a number", nan, 0.0, 1.0, 0.0},
        {"unbounded", 5.0, -inf, inf, 0.0},
        {"point at infinity", inf, 0.0, 1.0, inf},
    };
    for (const Case& c : cases) {
        // Read at run time, as the searches read boxes: the compiler may fold constants its own way.
        const volatile double pv = c.p, lov = c.lo, hiv = c.hi;
        const double p = pv, lo = lov, hi = hiv;
        EXPECT_EQ(gx::math3d::AxisGap(p, lo, hi), c.gap) << c.what;
        // The same along each axis of a box distance, the other two inside.
        EXPECT_EQ(gx::math3d::BoxDistanceSquared({lo, 0.0, 0.0}, {hi, 1.0, 1.0}, {p, 0.5, 0.5}),
                  c.gap * c.gap)
            << c.what;
        EXPECT_EQ(gx::math3d::BoxDistanceSquared({0.0, lo, 0.0}, {1.0, hi, 1.0}, {0.5, p, 0.5}),
                  c.gap * c.gap)
            << c.what;
    }
}

namespace {

// A flat grid mesh whose cells sit at awkward positions (not representable in binary), so that points on
// the shared diagonals of its quads test the search's handling of shared edges.
struct GridMesh {
    SampleRun run;
    TavrinMesh mesh;
    TavrinMeshAccessData access;
    /// `bump`: how far the samples lie off a plane, up and down from one to the next.
    explicit GridMesh(int size, float bump = 0.0f) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float off = bump * float((x * 7 + y * 3) % 5 - 2);
                tavrin::TavrinGlimmetSampleData s =
                    At(0.1f + 0.0713f * x, 0.17f + 0.0391f * y + 0.013f * x, 0.3f + 0.021f * y + off, 0.05f);
                s.cellX = int16_t(x);
                s.cellY = int16_t(y);
                run.samples.push_back(s);
            }
        }
        mesh.Init(run, 0, nullptr);
        access.currentMesh = &mesh;
    }
    bool Find(const vector& P, DX_Vertex& out, const std::vector<unsigned>& indices) {
        access.x = P.x, access.y = P.y, access.z = P.z;
        return getClosestUVCoordinates(&access, unsigned(mesh.getPolygonCount()), mesh.getVertices(),
                                       mesh.getPolygons(), P, out, indices.data(), unsigned(indices.size()));
    }
    std::vector<unsigned> All() const {
        std::vector<unsigned> all(std::size_t(mesh.getPolygonCount()));
        for (unsigned i = 0; i < all.size(); ++i) all[i] = i;
        return all;
    }
};

// The reference: each candidate asked alone, in `order`, and of equally near ones the first kept. `tied`,
// when given, tells whether another candidate was as near as one kept.
bool OneByOne(GridMesh& grid, const vector& P, const std::vector<unsigned>& order, DX_Vertex& out,
              bool* tied = nullptr) {
    DX_Vertex single;
    float nearest = 0.0f;
    bool any = false;
    for (unsigned index : order) {
        if (!grid.Find(P, single, {index})) continue;
        const vector d = single.position - P;
        const float V = float(d.dot(d));
        if (tied != nullptr && any && V == nearest) *tied = true;
        if (any && !(V < nearest)) continue;
        out = single, nearest = V, any = true;
    }
    return any;
}

// A list of two runs: three quarters of the polygons shuffled, then half of those again in another order.
struct TwoRuns {
    std::vector<unsigned> first, second;
    TwoRuns(const std::vector<unsigned>& all, std::mt19937& rng) : first(all) {
        std::shuffle(first.begin(), first.end(), rng);
        first.resize(first.size() * 3 / 4);
        second = first;
        std::shuffle(second.begin(), second.end(), rng);
        second.resize(second.size() / 2);
    }
    std::vector<unsigned> Joined() const {
        std::vector<unsigned> joined = first;
        joined.insert(joined.end(), second.begin(), second.end());
        return joined;
    }
};

}  // namespace

TEST(dxmesh, PointsOnEdgesSharedByTwoTrianglesAreFound) {
    GridMesh grid(6);
    const std::vector<unsigned> all = grid.All();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> along(0.0, 1.0);
    int misses = 0;
    for (int32_t i = 0; i < grid.mesh.getPolygonCount(); ++i) {
        const DX_Polygon& p = grid.mesh.getPolygons()[i];
        const DX_Vertex* v = grid.mesh.getVertices();
        // The edge b-c of every triangle is shared with its quad's other triangle.
        for (int k = 0; k < 50; ++k) {
            const double t = along(rng);
            const vector P = v[p.b].position + (v[p.c].position - v[p.b].position) * t;
            DX_Vertex out;
            if (!grid.Find(P, out, all)) {
                ++misses;
                continue;
            }
            EXPECT_LT(out.w.z, 1e-6);
            EXPECT_GE(out.w.z, 0.0);
        }
    }
    EXPECT_EQ(misses, 0);
}

TEST(dxmesh, TheSearchMatchesABruteForceOverTheCandidates) {
    GridMesh grid(5);
    const std::vector<unsigned> all = grid.All();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(0.05, 0.45), y(0.1, 0.45), z(0.25, 0.42);
    int hits = 0;
    for (int q = 0; q < 3000; ++q) {
        const vector P{x(rng), y(rng), z(rng)};
        DX_Vertex out;
        const bool found = grid.Find(P, out, all);
        // The reference: the nearest triangle among those whose box holds P and whose radius reaches P.
        double best = -1;
        for (unsigned i : all) {
            const DX_Polygon& p = grid.mesh.getPolygons()[i];
            if (!p.box.contains(P)) continue;
            const DX_Vertex* v = grid.mesh.getVertices();
            const vector t[3] = {v[p.a].position, v[p.b].position, v[p.c].position};
            const vector c = BruteForceClosest(P, t);
            const double d = std::sqrt((c - P).dot(c - P));
            if (d <= 0.05 - 1e-6 && (best < 0 || d < best)) best = d;  // all radii are 0.05
        }
        if (best >= 0) {
            ASSERT_TRUE(found);
            EXPECT_NEAR(out.w.z, best / 0.05, 1e-5);
            EXPECT_NEAR(out.weightedRadius, 0.05f, 1e-6);
            ++hits;
        }
    }
    EXPECT_GT(hits, 100);
    DX_Vertex out;
    EXPECT_FALSE(grid.Find({0.2, 0.2, 0.3}, out, {}));  // no candidates: nothing, even on the mesh
}

TEST(dxmesh, VerticesWithoutPositiveRadiusNeverGiveANegativeOrNaNDistance) {
    // Near a vertex of radius 0 or below, the interpolated radius W is 0 or negative there.
    for (float radius : {0.0f, -0.5f}) {
        SampleRun run = FullGrid(2, 2);
        run.samples[2].radius = radius;
        TavrinMesh mesh;
        mesh.Init(run, 0, nullptr);
        TavrinMeshAccessData access;
        access.currentMesh = &mesh;
        const DX_Vertex* v = mesh.getVertices();
        for (const vector& offset : {vector{0, 0, 0}, vector{0, 0, 0.01}}) {
            const vector P = v[2].position + offset;
            access.x = P.x, access.y = P.y, access.z = P.z;
            DX_Vertex out;
            const unsigned indices[] = {0, 1};
            if (getClosestUVCoordinates(&access, unsigned(mesh.getPolygonCount()), v, mesh.getPolygons(), P,
                                        out, indices, 2)) {
                EXPECT_GE(out.w.z, 0.0) << radius;
                EXPECT_TRUE(std::isfinite(out.w.z)) << radius;
                EXPECT_GT(out.weightedRadius, 0.0f) << radius;
            }
        }
    }
}

TEST(dxmesh, ARadiusWhoseSquareOverflowsAFloatHoldsOnlyPointsAtAFiniteDistance) {
    // Radii of 1e20: the radius squared overflows a float, so within the radius the distance squared decides
    // alone whether it is finite. Points straight above a corner.
    SampleRun run = FullGrid(2, 2);
    for (tavrin::TavrinGlimmetSampleData& s : run.samples) s.radius = 1e20f;
    TavrinMesh mesh;
    mesh.Init(run, 0, nullptr);
    TavrinMeshAccessData access;
    access.currentMesh = &mesh;
    const DX_Vertex* v = mesh.getVertices();
    struct Case {
        double height;
        bool found;
    };
    // 1e19 squared is a float; 3e19 squared is not.
    for (const Case& c : {Case{0.0, true}, Case{1e19, true}, Case{3e19, false}}) {
        const vector P = v[0].position + vector{0, 0, c.height};
        access.x = P.x, access.y = P.y, access.z = P.z;
        const unsigned indices[] = {0, 1};
        DX_Vertex out;
        ASSERT_EQ(getClosestUVCoordinates(&access, unsigned(mesh.getPolygonCount()), v, mesh.getPolygons(), P,
                                          out, indices, 2),
                  c.found)
            << c.height;
        if (c.found) {
            EXPECT_NEAR(out.w.z, c.height / 1e20, 1e-7) << c.height;
        }
    }
}

TEST(dxmesh, APointOverTheSharedDiagonalMapsBetweenItsCornersFromEitherTriangle) {
    SampleRun run = FullGrid(2, 2);
    TavrinMesh mesh;
    mesh.Init(run, 0, nullptr);
    TavrinMeshAccessData access;
    access.currentMesh = &mesh;
    const DX_Vertex* v = mesh.getVertices();
    // A point on the shared diagonal (vertices 1 and 2), straight above it.
    const vector P = (v[1].position + v[2].position) * 0.5 + vector{0, 0, 0.001};
    access.x = P.x, access.y = P.y, access.z = P.z;
    for (const std::vector<unsigned>& order : {std::vector<unsigned>{0, 1}, std::vector<unsigned>{1, 0}}) {
        DX_Vertex out;
        ASSERT_TRUE(getClosestUVCoordinates(&access, 2, v, mesh.getPolygons(), P, out, order.data(), 2));
        EXPECT_NEAR(out.w.x, 0.5, 1e-9);
        EXPECT_NEAR(out.w.y, 0.5, 1e-9);
    }
    DX_Vertex out;
    EXPECT_FALSE(getClosestUVCoordinates(&access, &mesh, P, out));
}

TEST(dxmesh, SkippingFarTrianglesKeepsTheFirstOfTheNearestInAnyCandidateOrder) {
    // The reference asks each candidate alone and keeps the first strictly nearest, so a far triangle the
    // search skips, or a tie on a shared edge, shows as a different result.
    GridMesh grid(6);
    std::vector<unsigned> order = grid.All();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0.05, 0.5), y(0.1, 0.5), z(0.25, 0.45), along(0.0, 1.0);
    const DX_Vertex* v = grid.mesh.getVertices();
    int ties = 0, hits = 0;
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    for (int q = 0; q < 2000; ++q) {
        std::shuffle(order.begin(), order.end(), rng);
        vector P{x(rng), y(rng), z(rng)};
        if (q % 2 == 0) {  // on the shared edge b-c of a triangle: two triangles at one distance
            const DX_Polygon& p = grid.mesh.getPolygons()[order[0]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        }
        DX_Vertex reference{};
        bool tied = false;
        const bool any = OneByOne(grid, P, order, reference, &tied);
        ties += tied;
        DX_Vertex out{};
        DX_ClosestUV laidOut{};
        ASSERT_EQ(grid.Find(P, out, order), any) << q;
        // The same candidates laid out beforehand (as a kept candidate list is) answer alike.
        boxes.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), order.data(),
                     unsigned(order.size()));
        ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, laidOut, boxes, shapes), any) << q;
        if (!any) continue;
        ++hits;
        EXPECT_EQ(Fields(out), Fields(reference)) << q;
        EXPECT_EQ(Fields(laidOut), Fields(ClosestUVOf(reference))) << q;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(ties, 100);
}

TEST(dxmesh, AKeptListAnswersAsTheListFormWhileItServesManyPoints) {
    // One candidate list in a shuffled order serves a walk of nearby points, points on shared edges (ties)
    // and jumps: once ordered, it starts from the last winner and reads a window of it.
    GridMesh grid(6);
    std::vector<unsigned> order = grid.All();
    std::mt19937 rng(11);
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_real_distribution<double> x(0.05, 0.5), y(0.1, 0.5), z(0.25, 0.45), step(-0.004, 0.004),
        along(0.0, 1.0);
    const DX_Vertex* v = grid.mesh.getVertices();
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    boxes.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), order.data(),
                 unsigned(order.size()));
    vector P{0.2, 0.3, 0.35};
    int hits = 0;
    for (int q = 0; q < 3000; ++q) {
        P = {P.x + step(rng), P.y + step(rng), P.z + step(rng) * 0.25};
        if (q % 3 == 0) {  // on a shared edge
            const DX_Polygon& p = grid.mesh.getPolygons()[order[std::size_t(q) % order.size()]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        } else if (q % 97 == 0) {
            P = {x(rng), y(rng), z(rng)};
        }
        DX_Vertex expected{};
        DX_ClosestUV kept{};
        const bool found = grid.Find(P, expected, order);
        ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, kept, boxes, shapes), found) << q;
        if (!found) continue;
        ++hits;
        ASSERT_EQ(Fields(kept), Fields(ClosestUVOf(expected))) << q;
    }
    EXPECT_GT(hits, 2000);
}

TEST(dxmesh, ANewListStartsFromTheLastWinnerOnlyWhereItHoldsIt) {
    // Lists of half the triangles each, shuffled, take turns over a walk of nearby points (every third on
    // a shared edge): each new list starts from the last list's winner where it holds it, and must answer
    // as its own list form, never with a triangle it lacks.
    GridMesh grid(6);
    const std::vector<unsigned> all = grid.All();
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> step(-0.006, 0.006), along(0.0, 1.0);
    const DX_Vertex* v = grid.mesh.getVertices();
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    vector P{0.25, 0.3, 0.35};
    int seeded = 0, unseeded = 0, hits = 0;
    for (int q = 0; q < 3000; ++q) {
        std::vector<unsigned> list = all;
        std::shuffle(list.begin(), list.end(), rng);
        list.resize(list.size() / 2);
        boxes.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), list.data(),
                     unsigned(list.size()));
        (boxes.SeedPosition() < boxes.Count() ? seeded : unseeded) += 1;
        P = {std::clamp(P.x + step(rng), 0.05, 0.5), std::clamp(P.y + step(rng), 0.1, 0.5), P.z};
        if (q % 3 == 0) {
            const DX_Polygon& p = grid.mesh.getPolygons()[list[0]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        }
        DX_Vertex expected{};
        DX_ClosestUV laidOut{};
        const bool found = grid.Find(P, expected, list);
        ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, laidOut, boxes, shapes), found) << q;
        if (!found) continue;
        ++hits;
        ASSERT_EQ(Fields(laidOut), Fields(ClosestUVOf(expected))) << q;
    }
    EXPECT_GT(seeded, 1000);
    EXPECT_GT(unseeded, 500);
    EXPECT_GT(hits, 1500);
}

TEST(dxmesh, ATriangleBeyondADiagonalLiesAtLeastThatFar) {
    // Triangles at small and large coordinates, points near them, and distances right at the diagonal gap:
    // whenever the triangle is declared beyond, the brute-force distance must be at least that far.
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int beyond = 0;
    for (double origin : {0.0, 0.37, 900.0}) {
        for (int q = 0; q < 4000; ++q) {
            const double size = std::pow(10.0, -1.0 - 3.0 * (unit(rng) + 1.0));  // 1e-7 .. 1e-1
            const vector base{origin + unit(rng), origin + unit(rng), unit(rng)};
            const vector t[3] = {base, base + vector{unit(rng), unit(rng), unit(rng)} * size,
                                 base + vector{unit(rng), unit(rng), unit(rng)} * size};
            const vector P = base + vector{unit(rng), unit(rng), unit(rng)} * (3.0 * size);
            const vector c = BruteForceClosest(P, t);
            const double distance2 = (c - P).dot(c - P);
            for (double f : {0.25, 0.5, 1.0 - 1e-9, 1.0, 1.0 + 1e-9, 2.0}) {
                const double asked = distance2 * f;
                if (!gx::math3d::BeyondAlongDiagonals(P, t[0], t[1], t[2], asked)) continue;
                ++beyond;
                ASSERT_GE(distance2, asked * (1.0 - 1e-9)) << origin << " " << q << " " << f;
            }
        }
    }
    EXPECT_GT(beyond, 3000);
}

TEST(dxmesh, PointsJustAcrossASharedDiagonalFindWhatEachCandidateAloneFinds) {
    // Points at a table of distances off the edge two triangles share (on either side, on the surface and
    // above it): the diagonal bound must skip only a triangle that is strictly farther, so each form of
    // the search answers as the candidates asked one by one, of equal ones the first.
    GridMesh grid(6);
    std::vector<unsigned> order = grid.All();
    std::mt19937 rng(29);
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_real_distribution<double> along(0.0, 1.0);
    const DX_Vertex* v = grid.mesh.getVertices();
    DX_CandidateBoxes kept;
    DX_ShapeCache shapes;
    kept.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), order.data(),
                unsigned(order.size()));
    int queries = 0, hits = 0;
    for (unsigned i : order) {
        const DX_Polygon& p = grid.mesh.getPolygons()[i];
        const vector a = v[p.a].position, b = v[p.b].position, c = v[p.c].position;
        const vector normal = Cross(b - a, c - a), across = Cross(normal, c - b);
        const vector unitAcross = across * (1.0 / std::sqrt(across.dot(across)));
        const vector unitUp = normal * (1.0 / std::sqrt(normal.dot(normal)));
        for (double offset : {0.0, 1e-12, -1e-12, 1e-9, -1e-9, 1e-7, -1e-7, 1e-5, -1e-5, 1e-3, -1e-3}) {
            for (double up : {0.0, 1e-6, 0.01}) {
                const vector P = b + (c - b) * along(rng) + unitAcross * offset + unitUp * up;
                DX_Vertex reference{};
                const bool any = OneByOne(grid, P, order, reference);
                DX_Vertex listed{};
                DX_ClosestUV laidOut{}, fromKept{};
                DX_CandidateBoxes fresh;
                fresh.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), order.data(),
                             unsigned(order.size()));
                ASSERT_EQ(grid.Find(P, listed, order), any) << i << " " << offset << " " << up;
                ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, laidOut, fresh, shapes), any);
                ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, fromKept, kept, shapes), any);
                ++queries;
                if (!any) continue;
                ++hits;
                EXPECT_EQ(Fields(listed), Fields(reference)) << i << " " << offset << " " << up;
                EXPECT_EQ(Fields(laidOut), Fields(ClosestUVOf(reference))) << i << " " << offset << " " << up;
                EXPECT_EQ(Fields(fromKept), Fields(ClosestUVOf(reference)))
                    << i << " " << offset << " " << up;
            }
        }
    }
    EXPECT_GT(hits, queries * 9 / 10);
}

TEST(dxmesh, AKeptListMetAgainStartsFromTheMostRecentWinnerWhereItHoldsIt) {
    // Three kept lists of two thirds of the triangles each, shuffled, take turns over a walk of points
    // (every third on a shared edge), each met again after the others have answered, past the queries
    // that order a list. Each starts from the last winner of the list before when it holds it, and must
    // answer as its own list form.
    GridMesh grid(6);
    const std::vector<unsigned> all = grid.All();
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> step(-0.006, 0.006), along(0.0, 1.0);
    const DX_Vertex* v = grid.mesh.getVertices();
    const unsigned count = unsigned(grid.mesh.getPolygonCount());
    std::vector<unsigned> lists[3];
    DX_CandidateBoxes boxes[3];
    DX_ShapeCache shapes;
    for (int k = 0; k < 3; ++k) {
        lists[k] = all;
        std::shuffle(lists[k].begin(), lists[k].end(), rng);
        lists[k].resize(lists[k].size() * 2 / 3);
        boxes[k].Assign(grid.mesh.getPolygons(), count, lists[k].data(), unsigned(lists[k].size()));
    }
    vector P{0.25, 0.3, 0.35};
    int held = 0, lacked = 0, hits = 0, previous = 0;
    for (int q = 0; q < 3000; ++q) {
        const int k = (q / 2) % 3;  // two queries a turn
        if (k != previous) {
            const unsigned winner = boxes[previous].LastWinnerIndex();
            const auto at = std::find(lists[k].begin(), lists[k].end(), winner);
            boxes[k].StartFrom(winner);
            if (at != lists[k].end()) {
                ++held;
                ASSERT_EQ(boxes[k].Index(boxes[k].SeedPosition()), winner) << q;
            } else {
                ++lacked;
            }
            previous = k;
        }
        P = {std::clamp(P.x + step(rng), 0.05, 0.5), std::clamp(P.y + step(rng), 0.1, 0.5), P.z};
        if (q % 3 == 0) {
            const DX_Polygon& p = grid.mesh.getPolygons()[lists[k][std::size_t(q) % lists[k].size()]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        }
        DX_Vertex expected{};
        DX_ClosestUV kept{};
        const bool found = grid.Find(P, expected, lists[k]);
        ASSERT_EQ(getClosestUVCoordinates(&grid.access, v, P, kept, boxes[k], shapes), found) << q;
        if (!found) continue;
        ++hits;
        ASSERT_EQ(Fields(kept), Fields(ClosestUVOf(expected))) << q;
    }
    EXPECT_GT(held, 500);
    EXPECT_GT(lacked, 50);
    EXPECT_GT(hits, 1500);
}

TEST(dxmesh, AListMetAgainStartsFromTheFirstPlaceOfTheLastWinnerNearOrNot) {
    // Two runs, the second repeating part of the first, with the boxes near the low quarter of the mesh
    // kept apart: each polygon as the last winner puts the seed at its first place in the list, whether its
    // box is near or not; a polygon the list lacks leaves the seed where it was.
    GridMesh grid(6);
    const std::vector<unsigned> all = grid.All();
    std::mt19937 rng(7);
    const TwoRuns list(all, rng);
    const DX_Polygon* polygons = grid.mesh.getPolygons();
    DX_Region quarter;
    for (const DX_Polygon& p : std::span(polygons, all.size())) {
        quarter.lo[0] = std::min(quarter.lo[0], p.cornerLo.x),
        quarter.hi[0] = std::max(quarter.hi[0], p.cornerHi.x);
        quarter.lo[1] = std::min(quarter.lo[1], p.cornerLo.y),
        quarter.hi[1] = std::max(quarter.hi[1], p.cornerHi.y);
    }
    for (int axis = 0; axis < 2; ++axis) quarter.hi[axis] = (quarter.lo[axis] + quarter.hi[axis]) / 2;
    const std::span<const unsigned> runs[2] = {list.first, list.second};
    DX_CandidateBoxes boxes;
    boxes.Assign(polygons, unsigned(all.size()), runs, quarter);
    const std::vector<unsigned> joined = list.Joined();
    ASSERT_EQ(boxes.Count(), joined.size());
    int nearTwice = 0, farTwice = 0, lacked = 0;
    for (const unsigned polygon : all) {
        boxes.FollowWinner(~0u);  // another list's winner
        const unsigned before = boxes.SeedPosition();
        boxes.StartFrom(polygon);
        const auto at = std::find(joined.begin(), joined.end(), polygon);
        if (at == joined.end()) {
            ++lacked;
            EXPECT_EQ(boxes.SeedPosition(), before) << polygon;
            continue;
        }
        EXPECT_EQ(boxes.SeedPosition(), unsigned(at - joined.begin())) << polygon;
        EXPECT_EQ(boxes.LastWinnerIndex(), polygon);
        const bool near = std::any_of(boxes.Near().begin(), boxes.Near().end(),
                                      [&](const DX_CandidateBoxes::Entry& e) { return e.index == polygon; });
        if (std::count(joined.begin(), joined.end(), polygon) == 2) (near ? nearTwice : farTwice) += 1;
    }
    EXPECT_GT(nearTwice, 3);
    EXPECT_GT(farTwice, 3);
    EXPECT_GT(lacked, 3);
}

TEST(dxmesh, AListReadingOnlyItsNearBoxesAnswersAsTheWholeList) {
    // A shuffled list keeps apart the boxes near a region placed about a walk of points near the surface
    // (every third on a shared edge, some jumps far off): regions from a point to most of the mesh, the walk
    // often near their edges, some missing it; most lists serve 8 points, some 80. Every answer must equal
    // the list form's, whether the search window fell inside the region or not.
    GridMesh grid(6);
    std::vector<unsigned> order = grid.All();
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> x(0.05, 0.5), y(0.1, 0.5), step(-0.004, 0.004), along(0.0, 1.0),
        unit(-1.0, 1.0);
    const double widths[] = {0.0, 0.005, 0.02, 0.05, 0.3};
    const DX_Vertex* v = grid.mesh.getVertices();
    const auto surface = [](double px, double py) {  // the grid's plane, near enough for "near the surface"
        return 0.3 + 0.021 * (py - 0.17 - 0.013 * (px - 0.1) / 0.0713) / 0.0391;
    };
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    vector P{0.25, 0.3, 0.35};
    int hits = 0, fewer = 0, lists = 0, next = 0;
    for (int q = 0; q < 6000; ++q) {
        if (q == next) {
            next = q + (++lists % 3 == 0 ? 80 : 8);
            std::shuffle(order.begin(), order.end(), rng);
            const double w = widths[std::size_t(lists) % std::size(widths)];
            const double cx = P.x + w * unit(rng), cy = P.y + w * unit(rng);
            boxes.Assign(grid.mesh.getPolygons(), unsigned(grid.mesh.getPolygonCount()), order.data(),
                         unsigned(order.size()), DX_Region{{cx - w, cy - w}, {cx + w, cy + w}});
            // Near: every candidate whose corner box overlaps the region along x and y, in list order.
            std::vector<unsigned> expected, kept;
            for (unsigned i = 0; i < order.size(); ++i) {
                const DX_Polygon& p = grid.mesh.getPolygons()[order[i]];
                if (std::max(p.cornerLo.x, cx - w) <= std::min(p.cornerHi.x, cx + w) &&
                    std::max(p.cornerLo.y, cy - w) <= std::min(p.cornerHi.y, cy + w))
                    expected.push_back(i);
            }
            for (const DX_CandidateBoxes::Entry& e : boxes.Near()) {
                ASSERT_EQ(boxes.Index(e.position), e.index);
                kept.push_back(e.position);
            }
            ASSERT_EQ(kept, expected) << q;
            fewer += kept.size() < boxes.Count();
        }
        P.x = std::clamp(P.x + step(rng), 0.05, 0.5), P.y = std::clamp(P.y + step(rng), 0.1, 0.5);
        P.z = surface(P.x, P.y) + 0.01 * unit(rng);
        if (q % 3 == 0) {  // on a shared edge: ties
            const DX_Polygon& p = grid.mesh.getPolygons()[order[std::size_t(q) % order.size()]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        } else if (q % 89 == 0) {
            P = {x(rng), y(rng), 0.35};
        }
        bool any = false;
        ASSERT_TRUE(AnswersAsTheListForm(grid.access, v, grid.mesh.getPolygons(),
                                         unsigned(grid.mesh.getPolygonCount()), order, P, boxes, shapes, any))
            << q;
        hits += any;
    }
    EXPECT_GT(hits, 4000);
    EXPECT_GT(fewer, 150);
}

// One mesh's arrays as a search is handed them, and the access record its eligibility test reads.
struct MeshArrays {
    GridMesh* grid;
    const DX_Vertex* vertices;
    const DX_Polygon* polygons;
};

TEST(dxmesh, ListsSharingOneShapeCacheAnswerEachFromItsOwnArrays) {
    // Two lists take turns with one shape cache, each over its own arrays: two meshes whose polygon indices
    // name other triangles, one mesh's polygons over two vertex arrays, one vertex array under two polygon
    // arrays (corners turned), and a vertex array changed in place, the cache cleared. Every answer must be
    // the list form's over the arrays that list was handed.
    GridMesh big(6), small(5);
    const DX_Vertex* bigVertices = big.mesh.getVertices();
    std::vector<DX_Vertex> inPlace(bigVertices, bigVertices + big.mesh.getVertexCount()), other = inPlace;
    for (std::size_t i = 0; i < other.size(); ++i) other[i].w.z *= 0.55 + 0.1 * double(i % 5);
    const DX_Polygon* bigPolygons = big.mesh.getPolygons();
    std::vector<DX_Polygon> turned(bigPolygons, bigPolygons + big.mesh.getPolygonCount());
    for (DX_Polygon& p : turned) std::tie(p.a, p.b, p.c) = std::make_tuple(p.b, p.c, p.a);
    struct Stage {
        const char* what;
        MeshArrays lists[2];
        bool changeInPlace;
    };
    const Stage stages[] = {
        {"two meshes",
         {{&big, inPlace.data(), bigPolygons}, {&small, small.mesh.getVertices(), small.mesh.getPolygons()}},
         false},
        {"two vertex arrays",
         {{&big, inPlace.data(), bigPolygons}, {&big, other.data(), bigPolygons}},
         false},
        {"two polygon arrays",
         {{&big, inPlace.data(), bigPolygons}, {&big, inPlace.data(), turned.data()}},
         false},
        {"radii changed in place, the cache cleared",
         {{&big, inPlace.data(), bigPolygons}, {&small, small.mesh.getVertices(), small.mesh.getPolygons()}},
         true},
    };
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> step(-0.004, 0.004), unit(-1.0, 1.0);
    DX_ShapeCache shapes;
    vector P{0.25, 0.3, 0.35};
    for (const Stage& stage : stages) {
        if (stage.changeInPlace) {
            for (std::size_t i = 0; i < inPlace.size(); i += 2) inPlace[i].w.z *= 0.5;
            shapes.Clear();
        }
        DX_CandidateBoxes boxes[2];
        std::vector<unsigned> orders[2];
        for (int k = 0; k < 2; ++k) {
            orders[k] = stage.lists[k].grid->All();
            std::shuffle(orders[k].begin(), orders[k].end(), rng);
            boxes[k].Assign(stage.lists[k].polygons, unsigned(orders[k].size()), orders[k].data(),
                            unsigned(orders[k].size()));
        }
        int hits[2] = {0, 0};
        for (int q = 0; q < 600; ++q) {
            const int k = q % 2;
            const MeshArrays& arrays = stage.lists[k];
            P.x = std::clamp(P.x + step(rng), 0.1, 0.38), P.y = std::clamp(P.y + step(rng), 0.18, 0.36);
            P.z = 0.3 + 0.021 * (P.y - 0.17 - 0.013 * (P.x - 0.1) / 0.0713) / 0.0391 + 0.03 * unit(rng);
            bool any = false;
            ASSERT_TRUE(AnswersAsTheListForm(arrays.grid->access, arrays.vertices, arrays.polygons,
                                             unsigned(orders[k].size()), orders[k], P, boxes[k], shapes, any))
                << stage.what << ", " << q;
            hits[k] += any;
        }
        EXPECT_GT(std::min(hits[0], hits[1]), 100) << stage.what;
    }
}

TEST(dxmesh, AListGatheredAfterAWinnerStartsFromItsFirstPlaceAndAnswersAsTheListForm) {
    // Lists of two runs, the second repeating part of the first, over polygons of which some are degenerate,
    // each gathered after another list's winner with the boxes near a region about the walk kept apart. The
    // seed must be the winner's first place in the list, near or not (the list's size when it lacks it), and
    // every answer the list form's: points on shared edges (ties), off the surface, and not numbers at all.
    GridMesh grid(6);
    const std::vector<unsigned> all = grid.All();
    const DX_Vertex* v = grid.mesh.getVertices();
    std::vector<DX_Polygon> polygons(grid.mesh.getPolygons(), grid.mesh.getPolygons() + all.size());
    for (std::size_t i = 3; i < polygons.size(); i += 7)
        polygons[i] = DX_Polygon(v, polygons[i].a, polygons[i].a, polygons[i].c);
    const unsigned count = unsigned(polygons.size());
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> step(-0.006, 0.006), along(0.0, 1.0), unit(-1.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    std::vector<unsigned> joined;
    vector P{0.25, 0.3, 0.35};
    unsigned lastWinner = ~0u;
    int nearSeeds = 0, farSeeds = 0, lacked = 0, repeated = 0, hits = 0, notNumbers = 0;
    for (int q = 0; q < 4000; ++q) {
        if (q % 4 == 0) {
            const TwoRuns list(all, rng);
            joined = list.Joined();
            const std::span<const unsigned> runs[2] = {list.first, list.second};
            // From a point to most of the mesh, off centre, some missing the walk.
            const double w = 0.04 * (unit(rng) + 1.0), cx = P.x + 0.06 * unit(rng),
                         cy = P.y + 0.06 * unit(rng);
            boxes.FollowWinner(lastWinner);
            boxes.Assign(polygons.data(), count, runs, DX_Region{{cx - w, cy - w}, {cx + w, cy + w}});
            const auto at = std::find(joined.begin(), joined.end(), lastWinner);
            ASSERT_EQ(boxes.SeedPosition(), unsigned(at - joined.begin())) << q;
            if (at == joined.end()) {
                ++lacked;
            } else {
                const bool near =
                    std::any_of(boxes.Near().begin(), boxes.Near().end(),
                                [&](const DX_CandidateBoxes::Entry& e) { return e.index == lastWinner; });
                (near ? nearSeeds : farSeeds) += 1;
                repeated += std::count(joined.begin(), joined.end(), lastWinner) == 2;
            }
        }
        P = {std::clamp(P.x + step(rng), 0.05, 0.5), std::clamp(P.y + step(rng), 0.1, 0.5), P.z};
        if (q % 3 == 0) {  // on a shared edge of a listed triangle: ties
            const DX_Polygon& p = polygons[joined[std::size_t(q) % joined.size()]];
            P = v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
        }
        vector asked = P;
        if (q % 29 == 0) (q % 58 == 0 ? asked.x : asked.z) = nan, ++notNumbers;
        bool any = false;
        ASSERT_TRUE(
            AnswersAsTheListForm(grid.access, v, polygons.data(), count, joined, asked, boxes, shapes, any))
            << q;
        if (!any) continue;
        ++hits;
        lastWinner = boxes.LastWinnerIndex();
    }
    EXPECT_GT(nearSeeds, 200);
    EXPECT_GT(farSeeds, 20);
    EXPECT_GT(lacked, 20);
    EXPECT_GT(repeated, 100);
    EXPECT_GT(notNumbers, 100);
    EXPECT_GT(hits, 2000);
}

TEST(dxmesh, APointThatLeftTheLastWinnerAnswersAsTheListFormFromATriangleUnderIt) {
    // A walk whose steps leave the last winner well behind, so that the search starts from a near triangle
    // under the point instead: on shared edges and at corners (ties between that triangle and ones earlier in
    // the list), off the surface beyond some corners' radii (the triangle under the point may not hold it),
    // over triangles listed twice and triangles with the corners of others. Every answer must be the list
    // form's.
    GridMesh grid(6);
    std::vector<unsigned> order;
    const unsigned count = unsigned(grid.mesh.getPolygonCount());
    std::vector<DX_Vertex> v(grid.mesh.getVertices(), grid.mesh.getVertices() + grid.mesh.getVertexCount());
    for (std::size_t i = 0; i < v.size(); ++i) v[i].w.z *= 0.3 + 0.15 * double(i % 5);
    std::vector<DX_Polygon> polygons(grid.mesh.getPolygons(), grid.mesh.getPolygons() + count);
    for (std::size_t i = 5; i + 1 < polygons.size(); i += 9) polygons[i + 1] = polygons[i];
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> jump(-0.09, 0.09), along(0.0, 1.0), unit(-1.0, 1.0);
    const auto surface = [](double px, double py) {  // the grid's plane, near enough for "near the surface"
        return 0.3 + 0.021 * (py - 0.17 - 0.013 * (px - 0.1) / 0.0713) / 0.0391;
    };
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    vector P{0.25, 0.3, 0.35};
    int hits = 0, misses = 0, shared = 0;
    for (int q = 0; q < 6000; ++q) {
        if (q % 10 == 0) {
            order = ShuffledWithRepeats(grid.All(), rng);
            const double w = 0.1 + 0.05 * unit(rng);
            boxes.Assign(polygons.data(), count, order.data(), unsigned(order.size()),
                         DX_Region{{P.x - w, P.y - w}, {P.x + w, P.y + w}});
        }
        P.x = std::clamp(P.x + jump(rng), 0.12, 0.45), P.y = std::clamp(P.y + 0.5 * jump(rng), 0.2, 0.45);
        P.z = surface(P.x, P.y) + 0.04 * unit(rng);
        if (q % 3 == 0) {  // on a shared edge, or at a corner
            const DX_Polygon& p = polygons[order[std::size_t(q) % order.size()]];
            P = q % 2 == 0 ? v[p.a].position
                           : v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
            ++shared;
        }
        bool any = false;
        ASSERT_TRUE(
            AnswersAsTheListForm(grid.access, v.data(), polygons.data(), count, order, P, boxes, shapes, any))
            << q;
        (any ? hits : misses) += 1;
    }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 200);
    EXPECT_GT(shared, 1500);
}

TEST(dxmesh, PointsWalkingAlongRowsAnswerAsTheListFormFromTheNearBoxesTheyShare) {
    // Rows of points in steps far shorter than a cell (so that neighbouring queries share the near boxes
    // about them), crossing cells, shared edges and corners, stepping onto box edges exactly, some off the
    // surface beyond the radii and some not numbers; the list names a third of its triangles twice and is
    // gathered anew now and then between queries, sometimes about a region the walk has left. Every answer
    // must be the list form's.
    GridMesh grid(6);
    const unsigned count = unsigned(grid.mesh.getPolygonCount());
    const DX_Polygon* polygons = grid.mesh.getPolygons();
    const DX_Vertex* v = grid.mesh.getVertices();
    std::mt19937 rng(57);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), along(0.0, 1.0);
    const auto surface = [](double px, double py) {  // the grid's plane, near enough for "near the surface"
        return 0.3 + 0.021 * (py - 0.17 - 0.013 * (px - 0.1) / 0.0713) / 0.0391;
    };
    DX_CandidateBoxes boxes;
    DX_ShapeCache shapes;
    std::vector<unsigned> order;
    int hits = 0, edges = 0, notNumbers = 0;
    for (int q = 0; q < 12000; ++q) {
        const int row = q / 600, column = q % 600;
        vector P{0.12 + 0.0006 * column, 0.2 + 0.012 * row + 0.0004 * column, 0.0};
        P.z = surface(P.x, P.y) + (q % 7 == 0 ? 0.08 : 0.005) * unit(rng);
        if (q % 250 == 0) {
            order = ShuffledWithRepeats(grid.All(), rng);
            const double w = 0.08 + 0.04 * unit(rng), off = q % 500 == 0 ? 0.15 : 0.0;
            boxes.Assign(polygons, count, order.data(), unsigned(order.size()),
                         DX_Region{{P.x + off - w, P.y - w}, {P.x + off + w, P.y + w}});
        }
        const DX_Polygon& p = polygons[order[std::size_t(q) % order.size()]];
        if (q % 5 == 1) {  // on a shared edge or a corner: ties
            P = q % 2 == 0 ? v[p.b].position
                           : v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
            ++edges;
        } else if (q % 5 == 3) {  // on a box edge along x or y
            (q % 2 == 0 ? P.x : P.y) = q % 4 == 3 ? (q % 2 == 0 ? p.cornerHi.x : p.cornerHi.y)
                                                  : (q % 2 == 0 ? p.cornerLo.x : p.cornerLo.y);
            ++edges;
        } else if (q % 97 == 0) {
            P.x = std::numeric_limits<double>::quiet_NaN();
            ++notNumbers;
        }
        bool any = false;
        ASSERT_TRUE(AnswersAsTheListForm(grid.access, v, polygons, count, order, P, boxes, shapes, any)) << q;
        hits += any;
    }
    EXPECT_GT(hits, 6000);
    EXPECT_GT(edges, 4000);
    EXPECT_GT(notNumbers, 50);
}

namespace {

// Four points a row of pixels apart, but for `jumper` (when below 4), which lies elsewhere on the mesh: it
// leaves the last winner the others share.
DX_FourPoints FourAlongARow(const vector& start, double step, int jumper, const vector& elsewhere) {
    DX_FourPoints points{};
    for (int lane = 0; lane < 4; ++lane) {
        const vector P =
            lane == jumper ? elsewhere : vector{start.x + step * lane, start.y + 0.3 * step * lane, start.z};
        points.x[lane] = P.x, points.y[lane] = P.y, points.z[lane] = P.z;
    }
    return points;
}

}  // namespace

TEST(dxmesh, FourPointsAtOnceAnswerAsFourOnePointSearches) {
    // Rows of points in steps far shorter than a cell, searched four at a time over a list that is gathered
    // anew now and then (naming a third of its triangles twice, its near region sometimes beside the row),
    // against the one-point search asked for each point in turn over a list of its own: off the surface
    // beyond the radii, on shared edges and corners, on box edges, not numbers, and a lane that leaves the
    // others' last winner at every position. Both builds; every field the same, bit for bit.
    GridMesh grid(6, 0.006f);  // bumpy: a triangle beside the one under a point may lie nearer
    const unsigned count = unsigned(grid.mesh.getPolygonCount());
    const DX_Polygon* polygons = grid.mesh.getPolygons();
    const DX_Vertex* v = grid.mesh.getVertices();
    const auto surface = [](double px,
                            double py) {  // the grid's mean plane, near enough for "near the surface"
        return 0.3 + 0.021 * (py - 0.17 - 0.013 * (px - 0.1) / 0.0713) / 0.0391;
    };
    for (const DX_BatchBuild build : {DX_BatchBuild::kPlain, DX_BatchBuild::kAvx2}) {
        if (!DX_BatchBuildRuns(build)) continue;
        std::mt19937 rng(73);
        std::uniform_real_distribution<double> unit(-1.0, 1.0), along(0.0, 1.0), step(0.0002, 0.003);
        DX_CandidateBoxes four, one;
        DX_ShapeCache fourShapes, oneShapes;
        std::vector<unsigned> order;
        int hits = 0, unusual = 0;
        for (int q = 0; q < 4000; ++q) {
            const int row = q / 200, column = q % 200;
            const double dx = step(rng);
            vector start{0.12 + 0.0015 * column, 0.2 + 0.012 * row + 0.0004 * column, 0.0};
            start.z = surface(start.x, start.y) + (q % 7 == 0 ? 0.08 : 0.005) * unit(rng);
            if (q % 100 == 0) {
                order = ShuffledWithRepeats(grid.All(), rng);
                const double w = 0.08 + 0.04 * unit(rng), off = q % 200 == 0 ? 0.15 : 0.0;
                const DX_Region near{{start.x + off - w, start.y - w}, {start.x + off + w, start.y + w}};
                four.Assign(polygons, count, order.data(), unsigned(order.size()), near);
                one.Assign(polygons, count, order.data(), unsigned(order.size()), near);
            }
            const DX_Polygon& p = polygons[order[std::size_t(q) % order.size()]];
            vector elsewhere{0.12 + 0.3 * along(rng), 0.2 + 0.25 * along(rng), 0.0};
            elsewhere.z = surface(elsewhere.x, elsewhere.y) + 0.005 * unit(rng);
            if (q % 5 == 1) {  // on a shared edge or a corner: ties
                elsewhere = q % 2 == 0 ? v[p.b].position
                                       : v[p.b].position + (v[p.c].position - v[p.b].position) * along(rng);
            } else if (q % 5 == 3) {  // on a box edge along x or y
                (q % 2 == 0 ? elsewhere.x : elsewhere.y) = q % 4 == 3
                                                               ? (q % 2 == 0 ? p.cornerHi.x : p.cornerHi.y)
                                                               : (q % 2 == 0 ? p.cornerLo.x : p.cornerLo.y);
            } else if (q % 97 == 0) {
                elsewhere.x = std::numeric_limits<double>::quiet_NaN();
            }
            const int jumper = q % 3 == 0 ? 4 : (q / 3) % 4;  // a third of the fours stay together
            unusual += jumper < 4;
            const DX_FourPoints points = FourAlongARow(start, dx, jumper, elsewhere);
            DX_ClosestUV fromFour[4], fromOne[4];
            const unsigned found =
                getClosestUVCoordinatesFour(&grid.access, v, points, fromFour, four, fourShapes, build);
            for (int lane = 0; lane < 4; ++lane) {
                const vector P{points.x[lane], points.y[lane], points.z[lane]};
                grid.access.x = P.x, grid.access.y = P.y, grid.access.z = P.z;
                const bool any = getClosestUVCoordinates(&grid.access, v, P, fromOne[lane], one, oneShapes);
                ASSERT_EQ((found >> lane & 1u) != 0, any) << q << " lane " << lane;
                if (!any) continue;
                ++hits;
                ASSERT_EQ(Fields(fromFour[lane]), Fields(fromOne[lane])) << q << " lane " << lane;
            }
        }
        EXPECT_GT(hits, 9000);
        EXPECT_GT(unusual, 2000);
    }
}

TEST(dxmesh, TheGridSearchIsUnsureOfATriangleWhoseBoxAsPlacedDoesNotStrictlyHoldThePoint) {
    // One triangle whose box begins at x = 0.25 (its left corner lies one radius to the right), and points
    // just right of that bound: within the triangle's radius and its box, but where the lookup table, which
    // places boxes and walks to points in floats, may not list it. Only the list can answer there; a little
    // further in, where the float box strictly holds the point, the grid search answers itself.
    const double radius = double(0.01f);
    DX_Vertex vertices[3];
    vertices[0].position = {0.25 + radius, 0.5, 0.5};
    vertices[1].position = {0.36, 0.45, 0.5};
    vertices[2].position = {0.36, 0.55, 0.5};
    for (DX_Vertex& vertex : vertices) vertex.w = {0.0, 0.0, radius};
    const DX_Polygon polygon(vertices, 0, 1, 2);
    const unsigned cell[1] = {0};
    DX_ShapeCache shapes;
    const auto search = [&](const vector& P, DX_ClosestUV& out) {
        DX_CellSearch grid(vertices, &polygon, P, shapes);
        return grid.Measure(cell) ? grid.Answer(out) : DX_CellAnswer::kUnsure;
    };
    int unsure = 0;
    for (const double in : {1e-9, 4e-9, 1e-8, 1.4e-8}) {
        const vector P{polygon.box.center.x - polygon.box.r.x + in, 0.5, 0.5};
        if (!polygon.box.contains(P) || PolygonListedOnPathTo(polygon, P)) continue;
        // The nearest point is the left corner, nearer than its radius.
        ASSERT_LT(vertices[0].position.x - P.x, radius * (1.0 - 1e-7));
        DX_ClosestUV out{};
        EXPECT_EQ(search(P, out), DX_CellAnswer::kUnsure) << in;
        ++unsure;
    }
    EXPECT_GT(unsure, 0);
    const vector inside{polygon.box.center.x - polygon.box.r.x + 1e-6, 0.5, 0.5};
    ASSERT_TRUE(PolygonListedOnPathTo(polygon, inside));
    DX_ClosestUV out{};
    ASSERT_EQ(search(inside, out), DX_CellAnswer::kFound);
    EXPECT_NEAR(out.distance, 1.0 - 1e-6 / radius, 1e-6);
}

namespace {

// One large flat triangle of radius 0.01 at z = 0.5, corners a = (0.2, 0.2), b = (0.8, 0.2), c = (0.5, 0.8).
struct LoneFixture {
    static constexpr float kRadius = 0.01f;
    DX_Vertex vertices[3];
    DX_Polygon polygon;
    DX_ShapeCache shapes;
    DX_LoneTriangle lone;
    LoneFixture() {
        vertices[0].position = {0.2, 0.2, 0.5};
        vertices[1].position = {0.8, 0.2, 0.5};
        vertices[2].position = {0.5, 0.8, 0.5};
        for (int i = 0; i < 3; ++i) vertices[i].w = {double(i), double(i) * 0.5, double(kRadius)};
        polygon = DX_Polygon(vertices, 0, 1, 2);
        lone.Keep(vertices, &polygon, 0);
    }
    DX_CellAnswer Searched(const vector& P, DX_ClosestUV& out) {
        const unsigned cell[1] = {0};
        DX_CellSearch search(vertices, &polygon, P, shapes);
        return search.Measure(cell) ? search.Answer(out) : DX_CellAnswer::kUnsure;
    }
};

DX_FourPoints FourPointsOf(const vector (&points)[4]) {
    DX_FourPoints four;
    for (int lane = 0; lane < 4; ++lane)
        four.x[lane] = points[lane].x, four.y[lane] = points[lane].y, four.z[lane] = points[lane].z;
    return four;
}

// How many lanes a sweep saw answered and left: both well represented, neither side of its comparison is
// vacuous.
struct LaneTally {
    unsigned answered = 0, left = 0;
};

// Each lane of `asked` answered (bit i of `answered`) exactly where the one-point answer of its triangle
// (polygons[index[i]]) answers its point, with that answer's very fields.
void ExpectLanesAnsweredAsEachAlone(const DX_Vertex* vertices, const DX_Polygon* polygons,
                                    const unsigned (&index)[4], const vector (&points)[4], unsigned asked,
                                    unsigned answered, const DX_ClosestUV (&four)[4], LaneTally& tally) {
    EXPECT_EQ(answered & ~asked, 0u);
    for (int lane = 0; lane < 4; ++lane) {
        if (!((asked >> lane) & 1u)) continue;
        DX_LoneTriangle one;
        one.Keep(vertices, polygons, index[lane]);
        DX_ClosestUV alone{};
        const bool answers =
            one.Answers(vertices, polygons, points[lane], alone) == DX_LoneTriangle::kAnswered;
        EXPECT_EQ(((answered >> lane) & 1u) != 0, answers) << "lane " << lane;
        if (answers && ((answered >> lane) & 1u)) {
            EXPECT_EQ(Fields(four[lane]), Fields(alone)) << "lane " << lane;
        }
        (answers ? tally.answered : tally.left) += 1;
    }
}

}  // namespace

TEST(dxmesh, ALoneTriangleAnswersPointsDeepInsideItAsTheCellSearchDoesAndNamesTheEdgeBeyondOthers) {
    LoneFixture f;
    struct Case {
        vector P;
        int expected;  ///< kAnswered, kCannot or the edge
    };
    const Case cases[] = {
        {{0.5, 0.4, 0.5}, DX_LoneTriangle::kAnswered},
        {{0.5, 0.4, 0.505}, DX_LoneTriangle::kAnswered},  // above it, within the radius
        {{0.3, 0.25, 0.4999}, DX_LoneTriangle::kAnswered},
        {{0.5, 0.4, 0.52}, DX_LoneTriangle::kCannot},       // above it beyond the radius: no paint
        {{0.5, 0.2001, 0.5}, DX_LoneTriangle::kAnswered},   // 1e-4 inside: deeper than the point is far
        {{0.5, 0.2001, 0.5005}, DX_LoneTriangle::kCannot},  // 5e-4 above, 1e-4 deep: another may be nearer
        {{0.5, 0.15, 0.5}, 0},                              // below edge a-b
        {{0.75, 0.6, 0.5}, 1},                              // right of b-c
        {{0.25, 0.6, 0.5}, 2},                              // left of c-a
        {{0.5, -0.2, 0.5}, 0},                              // below a-b, by less than its length
        {{0.5, -0.5, 0.5}, DX_LoneTriangle::kCannot},       // far below a-b: left to the search
    };
    for (const Case& c : cases) {
        DX_ClosestUV fromLone{}, fromSearch{};
        const int answer = f.lone.Answers(f.vertices, &f.polygon, c.P, fromLone);
        EXPECT_EQ(answer, c.expected) << c.P.x << "," << c.P.y << "," << c.P.z;
        if (answer != DX_LoneTriangle::kAnswered) continue;
        ASSERT_EQ(f.Searched(c.P, fromSearch), DX_CellAnswer::kFound);
        EXPECT_EQ(Fields(fromLone), Fields(fromSearch));
    }
    // Kept for other arrays, it answers nothing of these.
    DX_Polygon other = f.polygon;
    DX_ClosestUV out{};
    EXPECT_EQ(f.lone.Answers(f.vertices, &other, {0.5, 0.4, 0.5}, out), DX_LoneTriangle::kCannot);
}

TEST(dxmesh, ALoneTriangleDoesNotAnswerAPointItsBoxAsPlacedDoesNotStrictlyHold) {
    // Points deep inside the triangle seen along z, just under the top of its box (one radius above it):
    // within its radius and its box, but where the lookup table, which places boxes and walks to points in
    // floats, may not list it. Only the list can answer there.
    LoneFixture f;
    const double top = f.polygon.box.center.z + f.polygon.box.r.z;
    int left = 0;
    for (const double below : {1e-9, 4e-9, 1e-8, 1.4e-8}) {
        const vector P{0.5, 0.4, top - below};
        if (!f.polygon.box.contains(P) || PolygonListedOnPathTo(f.polygon, P)) continue;
        DX_ClosestUV out{};
        EXPECT_EQ(f.lone.Answers(f.vertices, &f.polygon, P, out), DX_LoneTriangle::kCannot) << below;
        ++left;
    }
    EXPECT_GT(left, 0);
    const vector lower{0.5, 0.4, top - 1e-6};
    ASSERT_TRUE(PolygonListedOnPathTo(f.polygon, lower));
    DX_ClosestUV out{};
    EXPECT_EQ(f.lone.Answers(f.vertices, &f.polygon, lower, out), DX_LoneTriangle::kAnswered);
}

TEST(dxmesh, ALoneTriangleAnswersFourPointsAtOnceAsItAnswersEachAlone) {
    LoneFixture f;
    struct Case {
        vector points[4];
        unsigned lanes, expected;
    };
    const Case cases[] = {
        // All deep inside.
        {{{0.4, 0.4, 0.5}, {0.45, 0.4, 0.505}, {0.5, 0.4, 0.4999}, {0.55, 0.4, 0.5}}, 15, 15},
        // The same, the lanes asked for alone.
        {{{0.4, 0.4, 0.5}, {0.45, 0.4, 0.505}, {0.5, 0.4, 0.4999}, {0.55, 0.4, 0.5}}, 5, 5},
        // Near the edge a-b and above it, beyond the radius: not answered.
        {{{0.3, 0.2001, 0.5}, {0.4, 0.2001, 0.5005}, {0.5, 0.3, 0.52}, {0.6, 0.3, 0.5}}, 15, 9},
        // Outside, left of c-a, and right of b-c.
        {{{0.1, 0.3, 0.5}, {0.3, 0.3, 0.5}, {0.5, 0.3, 0.5}, {0.9, 0.3, 0.5}}, 15, 6},
    };
    for (const DX_BatchBuild build : {DX_BatchBuild::kPlain, DX_BatchBuild::kAvx2}) {
        if (!DX_BatchBuildRuns(build)) continue;
        for (std::size_t row = 0; row < std::size(cases); ++row) {
            const Case& c = cases[row];
            DX_ClosestUV four[4];
            const unsigned answered =
                f.lone.AnswersFour(f.vertices, &f.polygon, FourPointsOf(c.points), c.lanes, four, build);
            EXPECT_EQ(answered, c.expected) << row;
            LaneTally tally;
            ExpectLanesAnsweredAsEachAlone(f.vertices, &f.polygon, {0, 0, 0, 0}, c.points, c.lanes, answered,
                                           four, tally);
        }
    }
    // The edge toward points just beyond one, and none toward points inside or far beyond.
    EXPECT_EQ(f.lone.EdgeToward({0.5, 0.15, 0.5}), 0);
    EXPECT_EQ(f.lone.EdgeToward({0.75, 0.6, 0.5}), 1);
    EXPECT_EQ(f.lone.EdgeToward({0.5, 0.4, 0.5}), DX_LoneTriangle::kCannot);
    EXPECT_EQ(f.lone.EdgeToward({0.5, -0.5, 0.5}), DX_LoneTriangle::kCannot);
}

TEST(dxmesh, ALoneTriangleAnswersFourScatteredPointsInLanesAsItAnswersEachAlone) {
    // Points inside, near and beyond each edge, above and below the triangle; points just under the top of
    // its box, where only its box as placed tells; and points whose depth inside the edge a-b about equals
    // their height above the triangle, where the far test's limit tells. In every mix of lanes asked for,
    // each build answers the lanes the one-point answer answers, with its very fields.
    LoneFixture f;
    const double top = f.polygon.box.center.z + f.polygon.box.r.z;
    std::mt19937 rng(54);
    std::uniform_real_distribution<double> across(0.1, 0.9), height(0.48, 0.52), below(-9.0, -5.0),
        ratio(1.0 - 3e-6, 1.0 + 3e-6), along(0.4, 0.6);
    const auto point = [&](int family) -> vector {
        if (family == 0) return {across(rng), across(rng), height(rng)};
        if (family == 1) return {along(rng), 0.4, top - std::pow(10.0, below(rng))};
        const double h = 0.004;
        return {along(rng), 0.2 + h * ratio(rng), 0.5 + h};
    };
    for (const DX_BatchBuild build : {DX_BatchBuild::kPlain, DX_BatchBuild::kAvx2}) {
        if (!DX_BatchBuildRuns(build)) continue;
        LaneTally tally;
        for (int round = 0; round < 6000; ++round) {
            vector points[4];
            for (vector& P : points) P = point(int(rng() % 3));
            const unsigned lanes = unsigned(round) & 15u;
            DX_ClosestUV four[4];
            const unsigned answered =
                f.lone.AnswersFour(f.vertices, &f.polygon, FourPointsOf(points), lanes, four, build);
            SCOPED_TRACE(round);
            ExpectLanesAnsweredAsEachAlone(f.vertices, &f.polygon, {0, 0, 0, 0}, points, lanes, answered,
                                           four, tally);
            if (HasFailure()) return;
        }
        EXPECT_GT(tally.answered, 1000u);
        EXPECT_GT(tally.left, 1000u);
    }
}

TEST(dxmesh, FourPointsEachInATriangleOfItsOwnAreAnsweredAsEachAlone) {
    // Four triangles apart, each with its own height, corner radii and texture-map positions (the last
    // one tilted); each lane's point placed by its own triangle: inside it, just under the top of its box,
    // or as deep inside its edge a-b as it lies above it. Each build answers the lanes the one-point answer
    // answers, with its very fields.
    constexpr int kTriangles = 4;
    DX_Vertex vertices[3 * kTriangles];
    std::vector<DX_Polygon> polygons;
    for (int k = 0; k < kTriangles; ++k) {
        const double dx = 1.0 * k, z = 0.5 + 0.1 * k;
        // No two edges of a length; the last one tilted, its third corner higher.
        const vector corners[3] = {
            {0.2 + dx, 0.2, z}, {0.8 + dx, 0.2, z}, {0.45 + dx, 0.8, k == 3 ? z + 0.3 : z}};
        for (int i = 0; i < 3; ++i) {
            // The odd ones with one radius at every corner, so that points under the top of the box lie
            // within it.
            const double radius = k % 2 == 1 ? 0.004 + 0.003 * k : 0.004 + 0.003 * (i + k);
            vertices[3 * k + i].position = corners[i];
            vertices[3 * k + i].w = {double(i + k), double(i) * 0.5 - k, radius};
        }
        polygons.emplace_back(vertices, 3 * k, 3 * k + 1, 3 * k + 2);
    }
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> across(0.1, 0.9), height(-0.02, 0.02), below(-9.0, -5.0),
        ratio(1.0 - 3e-6, 1.0 + 3e-6), along(0.4, 0.6);
    const auto point = [&](int k, int family) -> vector {
        const DX_Polygon& polygon = polygons[std::size_t(k)];
        const double dx = 1.0 * k, z = vertices[3 * k].position.z;
        if (family == 0) return {dx + across(rng), across(rng), z + height(rng)};
        if (family == 1)
            return {dx + along(rng), 0.4,
                    polygon.box.center.z + polygon.box.r.z - std::pow(10.0, below(rng))};
        const double h = 0.002;
        return {dx + along(rng), 0.2 + h * ratio(rng), z + h};
    };
    for (const DX_BatchBuild build : {DX_BatchBuild::kPlain, DX_BatchBuild::kAvx2}) {
        if (!DX_BatchBuildRuns(build)) continue;
        LaneTally tally;
        for (int round = 0; round < 6000; ++round) {
            DX_LanesApart apart;
            DX_FourPoints points;
            vector P[4];
            DX_LoneTriangle lone;
            for (int lane = 0; lane < 4; ++lane) {
                const int k = int(rng() % kTriangles);
                P[lane] = point(k, int(rng() % 3));
                points.x[lane] = P[lane].x, points.y[lane] = P[lane].y, points.z[lane] = P[lane].z;
                lone.Keep(vertices, polygons.data(), unsigned(k));
                lone.Walk({vertices, polygons.data(), nullptr, 0}, points, lane, lane + 1, apart);
            }
            DX_ClosestUV four[4];
            const unsigned answered = DX_AnswerApart(vertices, polygons.data(), apart, points, four, build);
            SCOPED_TRACE(round);
            ExpectLanesAnsweredAsEachAlone(vertices, polygons.data(), apart.index, P, apart.held, answered,
                                           four, tally);
            if (HasFailure()) return;
        }
        EXPECT_GT(tally.answered, 1000u);
        EXPECT_GT(tally.left, 1000u);
    }
}

namespace {

// A strip of triangles across x, two a square, turning either way and at heights of their own, listed in a
// grid that knows which stands across each edge.
struct TriangleStrip {
    static constexpr int kSquares = 6;
    std::vector<DX_Vertex> vertices;
    std::vector<DX_Polygon> polygons;
    TavrinPolygonGrid grid;

    TriangleStrip() {
        // Corners 2i below and 2i + 1 above, their columns unevenly spaced.
        for (int i = 0; i <= kSquares; ++i)
            for (int row = 0; row < 2; ++row) {
                DX_Vertex v;
                v.position = {0.1 * i + 0.013 * (i % 3) * row, 0.1 * row, 0.5 + 0.01 * i}, v.w = {0, 0, 0.01};
                vertices.push_back(v);
            }
        for (uint32_t i = 0; i < kSquares; ++i) {
            const uint32_t lo = 2 * i, hi = 2 * i + 1, nextLo = 2 * i + 2, nextHi = 2 * i + 3;
            if (i % 2 == 0) {
                polygons.emplace_back(vertices.data(), lo, nextLo, hi);
                polygons.emplace_back(vertices.data(), nextLo, nextHi, hi);
            } else {  // clockwise
                polygons.emplace_back(vertices.data(), lo, hi, nextLo);
                polygons.emplace_back(vertices.data(), nextLo, hi, nextHi);
            }
        }
        std::vector<unsigned> indices(polygons.size());
        for (unsigned k = 0; k < indices.size(); ++k) indices[k] = k;
        grid.Build(vertices.data(), polygons.data(), indices);
    }
    DX_LoneWalk Walk() const { return grid.LoneWalk(vertices.data(), polygons.data(), 2); }
};

// What a walk of four lanes in turn gives, each lane it stopped at walked past as the render searches it:
// where each walk stopped and the triangle it kept there, and the lanes noted.
struct WalkedLanes {
    std::vector<std::pair<int, unsigned>> stops;
    DX_LanesApart apart;

    bool Located(int lane) const { return (apart.held >> lane) & 1u; }
};

WalkedLanes WalkLanes(const TriangleStrip& strip, unsigned start, const vector (&P)[4], DX_BatchBuild build) {
    DX_FourPoints points;
    for (int lane = 0; lane < 4; ++lane)
        points.x[lane] = P[lane].x, points.y[lane] = P[lane].y, points.z[lane] = P[lane].z;
    WalkedLanes walked;
    DX_LoneTriangle lone;
    lone.Keep(strip.vertices.data(), strip.polygons.data(), start);
    for (int lane = 0; lane < 4; ++lane) {
        lane = lone.Walk(strip.Walk(), points, lane, 4, walked.apart, build);
        walked.stops.emplace_back(lane, lone.Index());
    }
    return walked;
}

}  // namespace

TEST(dxmesh, AWalkAcrossLoneTrianglesReachesTheTriangleOfEachPointInEitherBuild) {
    const TriangleStrip strip;
    const unsigned triangles = unsigned(strip.polygons.size());
    for (unsigned k = 0; k < triangles; ++k) ASSERT_TRUE(strip.grid.StandsAlone(k)) << k;
    // From the first triangle: one in the second square's upper triangle (three edges away) is beyond the
    // steps; one in the first square's upper triangle is reached, and so is the next from there.
    {
        const vector P[4] = {{0.35, 0.05, 0.5}, {0.08, 0.08, 0.5}, {0.15, 0.09, 0.5}, {0.15, 0.2, 0.5}};
        const WalkedLanes walked = WalkLanes(strip, 0, P, DX_BatchBuild::kPlain);
        EXPECT_FALSE(walked.Located(0));
        EXPECT_TRUE(walked.Located(1));
        EXPECT_EQ(walked.apart.index[1], 1u);
        EXPECT_TRUE(walked.Located(2));
        EXPECT_EQ(walked.apart.index[2], 3u);
        EXPECT_FALSE(walked.Located(3)) << "no triangle stands above the strip";
        EXPECT_EQ(walked.apart.held, 0b0110u);
    }
    // Scattered points from a random start, each lane walked from the last one's triangle: the wider build
    // locates the same lanes in the same triangles, with the very depths and lengths, and keeps the same.
    if (!DX_BatchBuildRuns(DX_BatchBuild::kAvx2)) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(54);
    std::uniform_real_distribution<double> x(-0.02, 0.1 * TriangleStrip::kSquares + 0.02), y(-0.02, 0.12);
    int located = 0, stepped = 0, lost = 0;
    for (int round = 0; round < 4000; ++round) {
        vector P[4];
        // Mostly near the last lane, as the pixels of a row lie.
        P[0] = {x(rng), y(rng), 0.5};
        for (int lane = 1; lane < 4; ++lane)
            P[lane] = rng() % 4 == 0 ? vector{x(rng), y(rng), 0.5}
                                     : vector{P[lane - 1].x + 0.04 * (y(rng) - 0.05), y(rng), 0.5};
        const unsigned start = unsigned(rng() % triangles);
        const WalkedLanes plain = WalkLanes(strip, start, P, DX_BatchBuild::kPlain);
        const WalkedLanes wide = WalkLanes(strip, start, P, DX_BatchBuild::kAvx2);
        SCOPED_TRACE(round);
        ASSERT_EQ(wide.stops, plain.stops);
        for (int lane = 0; lane < 4; ++lane) located += plain.Located(lane), lost += !plain.Located(lane);
        for (std::size_t k = 0; k < plain.stops.size(); ++k)
            stepped += plain.stops[k].second != (k == 0 ? start : plain.stops[k - 1].second);
        ASSERT_EQ(wide.apart.held, plain.apart.held);
        for (int lane = 0; lane < 4; ++lane) {
            if (!((plain.apart.held >> lane) & 1u)) continue;
            EXPECT_EQ(wide.apart.index[lane], plain.apart.index[lane]) << lane;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(wide.apart.depth[k][lane], plain.apart.depth[k][lane]) << lane << " " << k;
                EXPECT_EQ(wide.apart.length2[k][lane], plain.apart.length2[k][lane]) << lane << " " << k;
            }
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(located, 4000);
    EXPECT_GT(stepped, 1000);
    EXPECT_GT(lost, 1000);
}

namespace {

// The answer of the search over every polygon of these arrays at P, as the render takes it.
DX_CellAnswer SearchAll(const std::vector<DX_Vertex>& vertices, const std::vector<DX_Polygon>& polygons,
                        const vector& P, DX_ClosestUV& out) {
    std::vector<unsigned> all(polygons.size());
    for (unsigned k = 0; k < all.size(); ++k) all[k] = k;
    DX_ShapeCache shapes;
    DX_CellSearch search(vertices.data(), polygons.data(), P, shapes);
    return search.Measure(all) ? search.Answer(out) : DX_CellAnswer::kUnsure;
}

}  // namespace

TEST(dxmesh, APointOnAnEdgeTwoLoneTrianglesShareIsAnsweredByThePairAsByTheSearch) {
    // Points along every shared edge of the strip, on it and beside it, below, on and above the triangles:
    // where the pair of a kept triangle and the one across answers, the search over every triangle finds
    // the very same. On an edge itself neither triangle alone answers, and the pair mostly does.
    TriangleStrip strip;
    for (std::size_t i = 0; i < strip.vertices.size(); ++i)
        strip.vertices[i].w.x = double(i), strip.vertices[i].w.y = 0.25 * double(i * i % 5);
    const DX_LoneWalk walk = strip.Walk();
    int onEdge = 0, onEdgeAnswered = 0, answered = 0;
    for (unsigned k = 0; k < strip.polygons.size(); ++k)
        for (int edge = 0; edge < 3; ++edge) {
            if (strip.grid.Across(k, edge) == ~0u) continue;
            const DX_Polygon& polygon = strip.polygons[k];
            const uint32_t corners[3] = {polygon.a, polygon.b, polygon.c};
            const vector& from = strip.vertices[corners[edge]].position;
            const vector& to = strip.vertices[corners[(edge + 1) % 3]].position;
            for (const double along : {0.01, 0.05, 0.2, 0.5, 0.7, 0.95})
                for (const double beside : {0.0, 1e-7, -1e-7, 2e-3, -2e-3})
                    for (const double above : {-0.004, 0.0, 0.003}) {
                        vector P = from + (to - from) * along;
                        P.x += beside, P.z += above;
                        SCOPED_TRACE(testing::Message()
                                     << k << " " << edge << " " << along << " " << beside << " " << above);
                        DX_LoneTriangle lone;
                        lone.Keep(strip.vertices.data(), strip.polygons.data(), k);
                        DX_ClosestUV out{}, expected{};
                        const bool pair = lone.AnswersBeside(walk, P, out);
                        if (beside == 0.0) {
                            ++onEdge, onEdgeAnswered += pair;
                            DX_ClosestUV alone{};
                            EXPECT_NE(lone.Answers(strip.vertices.data(), strip.polygons.data(), P, alone),
                                      DX_LoneTriangle::kAnswered);
                        }
                        if (!pair) continue;
                        ++answered;
                        ASSERT_EQ(SearchAll(strip.vertices, strip.polygons, P, expected),
                                  DX_CellAnswer::kFound);
                        EXPECT_EQ(Fields(out), Fields(expected));
                        EXPECT_EQ(lone.Index(), k) << "the kept triangle stays";
                    }
        }
    EXPECT_GT(onEdgeAnswered, onEdge / 2);
    EXPECT_GT(answered, onEdgeAnswered);
}

TEST(dxmesh, APairLeavesToTheSearchWhatAnotherTriangleMayAnswer) {
    // Two triangles on either side of the edge from (0, 0) to (1, 0), P just above the edge. Level, they lie
    // equally near it: only the list's order tells. Creased, the upper one lies nearer. A triangle standing
    // upright on the edge, through P, lies nearest: it stays out of both interiors, and the boxes of the two,
    // which end at the edge, do not reach into it either. With a low upper one, P lies nearer to that one's
    // other edge at (0, 0) than to the upper one: a steep triangle across that edge lies nearer still.
    enum class Third { kNone, kUpright, kSteep };
    struct Pair {
        std::vector<DX_Vertex> vertices;
        std::vector<DX_Polygon> polygons;
        TavrinPolygonGrid grid;
        Pair(const vector& upperApex, double lowerApexZ, Third third) {
            const vector corners[6] = {{0, 0, 0.5},           {1, 0, 0.5},   upperApex,
                                       {0.5, -1, lowerApexZ}, {0.5, 0, 0.6}, {0.2, 0.3, 5.0}};
            for (int i = 0; i < 6; ++i) {
                DX_Vertex v;
                v.position = corners[i], v.w = {double(i), 2.0 - i, 0.1};
                vertices.push_back(v);
            }
            polygons = {DX_Polygon(vertices.data(), 0, 1, 2), DX_Polygon(vertices.data(), 1, 0, 3)};
            if (third == Third::kUpright) polygons.emplace_back(vertices.data(), 0, 1, 4);
            if (third == Third::kSteep) polygons.emplace_back(vertices.data(), 2, 0, 5);
            std::vector<unsigned> indices(polygons.size());
            for (unsigned k = 0; k < indices.size(); ++k) indices[k] = k;
            grid.Build(vertices.data(), polygons.data(), indices);
        }
    };
    struct Case {
        vector upperApex;
        double lowerApexZ;
        Third third;
        vector P;
        bool answered;
    };
    const vector level{0.5, 1, 0.5}, raised{0.5, 1, 0.6}, low{1, 0.15, 0.6};
    const vector middle{0.5, 0.0, 0.52}, nearLowEdge{0.1, 0.0, 0.52};
    const Case cases[] = {
        {level, 0.5, Third::kNone, middle, false},      {raised, 0.5, Third::kNone, middle, true},
        {raised, 0.5, Third::kUpright, middle, false},  {low, 0.45, Third::kNone, nearLowEdge, false},
        {low, 0.45, Third::kSteep, nearLowEdge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.upperApex.x << " " << c.upperApex.z << " " << int(c.third) << " " << c.P.x);
        const Pair pair(c.upperApex, c.lowerApexZ, c.third);
        ASSERT_TRUE(pair.grid.StandsAlone(0) && pair.grid.StandsAlone(1));
        ASSERT_EQ(pair.grid.Across(1, 0), 0u);
        DX_LoneTriangle lone;
        lone.Keep(pair.vertices.data(), pair.polygons.data(), 1);
        DX_ClosestUV out{}, expected{};
        const DX_LoneWalk walk = pair.grid.LoneWalk(pair.vertices.data(), pair.polygons.data(), 2);
        EXPECT_EQ(lone.AnswersBeside(walk, c.P, out), c.answered);
        const DX_CellAnswer searched = SearchAll(pair.vertices, pair.polygons, c.P, expected);
        if (c.answered) {
            ASSERT_EQ(searched, DX_CellAnswer::kFound);
            EXPECT_EQ(Fields(out), Fields(expected));
        }
        if (c.third == Third::kNone) continue;
        // The third triangle is the one the search finds: nearer than the upper one.
        ASSERT_EQ(searched, DX_CellAnswer::kFound);
        const vector upper[3] = {pair.vertices[0].position, pair.vertices[1].position,
                                 pair.vertices[2].position};
        const vector q = gx::math3d::calcClosesPointOnTriangle(c.P, upper);
        const double upperDistance = std::sqrt((q - c.P).dot(q - c.P)) / 0.1;
        EXPECT_LT(expected.distance, upperDistance * (1.0 - 1e-6));
        ASSERT_TRUE(pair.grid.StandsAlone(2) || c.third == Third::kUpright);
    }
}

TEST(dxmesh, ALoneTriangleKeptAfterAnotherAnswersWithItsOwnMeasures) {
    // Two triangles sharing the edge from (0.2, 0.2) to (0.8, 0.2), the second below it with other radii
    // and texture-map positions: kept one after the other, the second answers as a lone one kept alone.
    DX_Vertex vertices[4];
    const vector corners[4] = {{0.2, 0.2, 0.5}, {0.8, 0.2, 0.5}, {0.5, 0.8, 0.5}, {0.5, -0.4, 0.52}};
    for (int i = 0; i < 4; ++i)
        vertices[i].position = corners[i], vertices[i].w = {i * 3.0, 1.0 - i, 0.02 + 0.01 * i};
    const DX_Polygon polygons[2] = {DX_Polygon(vertices, 0, 1, 2), DX_Polygon(vertices, 1, 0, 3)};
    DX_LoneTriangle walked, alone;
    DX_ClosestUV out{}, expected{};
    walked.Keep(vertices, polygons, 0);
    ASSERT_EQ(walked.Answers(vertices, polygons, {0.5, 0.4, 0.5}, out), DX_LoneTriangle::kAnswered);
    const vector below{0.5, 0.0, 0.51};
    EXPECT_EQ(walked.Answers(vertices, polygons, below, out), 0);  // beyond the shared edge
    walked.Keep(vertices, polygons, 1);
    alone.Keep(vertices, polygons, 1);
    ASSERT_EQ(alone.Answers(vertices, polygons, below, expected), DX_LoneTriangle::kAnswered);
    ASSERT_EQ(walked.Answers(vertices, polygons, below, out), DX_LoneTriangle::kAnswered);
    EXPECT_EQ(Fields(out), Fields(expected));
}

/*
 * Tests TavrinSuperLUT, an octree of TavrinMiniLUT nodes that lists sample pointers and polygon
 * indices. Samples go in through SetSampleWithRad and are checked two ways: by walking the tree
 * (AllPlacements, NodeCount) and by point, cube and nearest-neighbour queries against a
 * brute-force scan of the same samples. Polygons go in through SetPolygon and are checked through
 * GetPolygonArray and GetPolygonPath. A path's reach and runs must agree with the plain list and
 * with a walk resumed from a kept access record. Fixed-seed mt19937 generators make every random
 * fixture repeat run to run.
 */
#include "glimmet/TavrinSuperLUT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "GlimmetTestData.h"
#include "glimmet/TavrinEligibility.h"

using glimmet_test::At;
using glimmet_test::Material;
using tavrin::TavrinGlimmetSampleData;

namespace {

// One listing of one sample in one node.
struct Placement {
    const TavrinMiniLUT* node;
    const TavrinGlimmetSampleData* sample;
};

// Depth-first walk with an explicit stack over children 0 to 7, skipping null ones. A sample
// listed in several nodes yields one Placement per node.
std::vector<Placement> AllPlacements(const TavrinMiniLUT* root) {
    std::vector<Placement> out;
    std::vector<const TavrinMiniLUT*> pending{root};
    while (!pending.empty()) {
        const TavrinMiniLUT* node = pending.back();
        pending.pop_back();
        for (const TavrinGlimmetSampleData* s : node->Samples()) out.push_back({node, s});
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i) != nullptr) pending.push_back(node->Child(i));
        }
    }
    return out;
}

// Same walk, counting nodes; a table holding nothing counts 1, its root.
int NodeCount(const TavrinMiniLUT* root) {
    int count = 0;
    std::vector<const TavrinMiniLUT*> pending{root};
    while (!pending.empty()) {
        const TavrinMiniLUT* node = pending.back();
        pending.pop_back();
        ++count;
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i) != nullptr) pending.push_back(node->Child(i));
        }
    }
    return count;
}

// Closed-interval overlap of [lo, hi] with [centre - half, centre + half], so cubes that only
// share a face still touch.
bool Touches(float lo, float hi, float centre, float half) {
    return lo <= centre + half && centre - half <= hi;
}

// The sample is an axis-aligned cube of half-side radius around its reference point, and the node
// is a cube of half-side HalfSize. They touch only if they overlap on all three axes.
bool CubeTouchesNode(const TavrinGlimmetSampleData& s, const TavrinMiniLUT& n) {
    const float r = s.radius, h = n.HalfSize();
    return Touches(s.refX - r, s.refX + r, n.CenterX(), h) &&
           Touches(s.refY - r, s.refY + r, n.CenterY(), h) && Touches(s.refZ - r, s.refZ + r, n.CenterZ(), h);
}

// Largest per-axis distance at most radius: any point query here must list the sample.
bool CubeContains(const TavrinGlimmetSampleData& s, float x, float y, float z) {
    return std::fabs(x - s.refX) <= s.radius && std::fabs(y - s.refY) <= s.radius &&
           std::fabs(z - s.refZ) <= s.radius;
}

// Radii are log-uniform from 1e-3 to 0.3, so every node size between gets samples. A deque is used
// because the table keeps the samples' addresses, and push_back on a deque leaves earlier elements
// where they are.
std::deque<TavrinGlimmetSampleData> RandomSamples(std::mt19937& rng, int count, float lo, float hi) {
    std::uniform_real_distribution<float> position(lo, hi);
    std::uniform_real_distribution<float> logRadius(std::log(1e-3f), std::log(0.3f));
    std::deque<TavrinGlimmetSampleData> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(At(position(rng), position(rng), position(rng), std::exp(logRadius(rng))));
    return samples;
}

// GetSamplesArray points access.currentSamples at a list, or leaves it null where there is none;
// null gives an empty set.
std::set<const TavrinGlimmetSampleData*> Found(TavrinSuperLUT& lut, TavrinMeshAccessData& access, float x,
                                               float y, float z) {
    lut.GetSamplesArray(x, y, z, access);
    std::set<const TavrinGlimmetSampleData*> found;
    if (access.currentSamples != nullptr)
        found.insert(access.currentSamples->begin(), access.currentSamples->end());
    return found;
}

// Polygons that are only boxes, of every size from 1e-3 to 0.3, around -0.5 to 1.5.
std::vector<DX_Polygon> RandomBoxes(std::mt19937& rng, int count) {
    // Each axis draws its own half-size, so the boxes are not cubes.
    std::uniform_real_distribution<double> centre(-0.5, 1.5);
    std::uniform_real_distribution<double> logHalf(std::log(1e-3), std::log(0.3));
    std::vector<DX_Polygon> polygons(static_cast<std::size_t>(count));
    for (DX_Polygon& p : polygons) {
        p.box.center = {centre(rng), centre(rng), centre(rng)};
        p.box.r = {std::exp(logHalf(rng)), std::exp(logHalf(rng)), std::exp(logHalf(rng))};
    }
    return polygons;
}

// Stores the polygons, every other one under a material with an ID (1, 1, 0, 0) and the rest without.
void StoreUnderTwoMaterials(TavrinSuperLUT& lut, const std::vector<DX_Polygon>& polygons) {
    TavrinMeshAccessData build;
    for (unsigned i = 0; i < polygons.size(); ++i) {
        // Even indices get no ID and odd ones get (1, 1, 0, 0). SetPolygon takes the material from
        // the record, so it is set before each call.
        build.material.materialId = i % 2 == 0 ? Material(0) : Material(1, 1, 0, 0);
        lut.SetPolygon(polygons[i], i, build);
    }
}

}  // namespace

// Worked bound: a radius of 0.3 belongs at half size 0.5, since 0.5 >= 0.3 and 0.5 < 0.6. Half
// size 0.25 is too small and 1.0 is not below 0.6. Every placement must also touch the sample's
// cube.
TEST(TavrinSuperLUT, SamplesLandInEveryTouchedNodeOfTheirSizeAndPointQueriesFindThem) {
    struct Range {
        float lo, hi;
    } ranges[] = {{0.0f, 1.0f}, {-1.5f, 2.5f}};  // inside the unit cube, and around it (the root grows)
    for (const Range& range : ranges) {
        std::mt19937 rng(1234);
        std::deque<TavrinGlimmetSampleData> samples = RandomSamples(rng, 400, range.lo, range.hi);
        TavrinSuperLUT lut(nullptr);
        TavrinMeshAccessData access;
        // The table holds &s, the deque element itself, which lives as long as the deque.
        for (const TavrinGlimmetSampleData& s : samples) lut.SetSampleWithRad(&s, access);

        std::vector<Placement> placements = AllPlacements(lut.Root());
        for (const Placement& p : placements) {
            EXPECT_GE(p.node->HalfSize(), p.sample->radius);
            EXPECT_LT(p.node->HalfSize(), 2 * p.sample->radius);
            EXPECT_TRUE(CubeTouchesNode(*p.sample, *p.node));
        }
        // Every sample is stored at least once, and once per node.
        std::set<std::pair<const TavrinMiniLUT*, const TavrinGlimmetSampleData*>> unique;
        // insert's second member is false for a pair seen before, so listing a sample twice in one
        // node fails here.
        for (const Placement& p : placements) EXPECT_TRUE(unique.insert({p.node, p.sample}).second);
        std::set<const TavrinGlimmetSampleData*> stored;
        for (const Placement& p : placements) stored.insert(p.sample);
        // Every distinct sample is listed somewhere; none was dropped.
        EXPECT_EQ(stored.size(), samples.size());

        std::uniform_real_distribution<float> query(range.lo, range.hi);
        // Brute force: each sample whose cube holds the query point must be found. Extra finds
        // pass, and only misses fail.
        for (int q = 0; q < 2000; ++q) {
            const float x = query(rng), y = query(rng), z = query(rng);
            const std::set<const TavrinGlimmetSampleData*> found = Found(lut, access, x, y, z);
            for (const TavrinGlimmetSampleData& s : samples) {
                if (CubeContains(s, x, y, z)) {
                    EXPECT_TRUE(found.count(&s)) << x << " " << y << " " << z;
                }
            }
        }
    }
}

TEST(TavrinSuperLUT, PolygonQueriesFindEveryPolygonWhoseBoxHoldsThePoint) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> centre(-0.5, 1.5);
    const std::vector<DX_Polygon> polygons = RandomBoxes(rng, 500);
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (unsigned i = 0; i < polygons.size(); ++i) lut.SetPolygon(polygons[i], i, access);
    for (int q = 0; q < 2000; ++q) {
        // The point is rounded to float first, so the double box test and the float query judge
        // the same point.
        const double x = float(centre(rng)), y = float(centre(rng)), z = float(centre(rng));
        // The index array is emptied before each query, so found holds only this query's indices.
        ResetArray(access.polygonIndices);
        lut.GetPolygonArray(float(x), float(y), float(z), access);
        const std::set<unsigned> found(access.polygonIndices.begin(), access.polygonIndices.end());
        for (unsigned i = 0; i < polygons.size(); ++i) {
            if (polygons[i].box.contains({x, y, z})) {
                EXPECT_TRUE(found.count(i)) << i;
            }
        }
    }
}

TEST(TavrinSuperLUT, APolygonWhoseBoxAsPlacedStrictlyHoldsAPointLiesOnThePointsPath) {
    // Small boxes whose low x lies a rounding step below the root's centre plane x = 0.5, and points
    // between that bound and the plane: the table places a box and walks to a point in floats, so a box
    // that holds the point in double precision can lie wholly above the plane as placed while the point's
    // walk turns below it. Where the certificate says so, the walk lists the polygon; and such misses do
    // occur, so a certificate taken from the double box would be wrong.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> below(1e-8, 6e-8), half(1e-3, 1e-2), across(0.2, 0.8);
    std::vector<DX_Polygon> polygons(400);
    for (DX_Polygon& p : polygons) {
        p.box.r = {half(rng), half(rng), half(rng)};
        // Centre x is 0.5 - below + r.x, so the box's low x sits at 0.5 - below, between 1e-8 and
        // 6e-8 under the root's centre plane.
        p.box.center = {0.5 - below(rng) + p.box.r.x, across(rng), across(rng)};
    }
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (unsigned i = 0; i < polygons.size(); ++i) lut.SetPolygon(polygons[i], i, access);
    int certified = 0, heldButMissed = 0;
    for (const DX_Polygon& face : polygons)
        for (const double x : {0.5 - 2e-8, 0.5 - 1e-9, 0.5, 0.5 + 1e-9, face.box.center.x}) {
            const gx::math3d::vector P{x, face.box.center.y, face.box.center.z};
            ResetArray(access.polygonIndices);
            lut.GetPolygonArray(float(P.x), float(P.y), float(P.z), access);
            const std::set<unsigned> listed(access.polygonIndices.begin(), access.polygonIndices.end());
            for (unsigned i = 0; i < polygons.size(); ++i) {
                // Whenever PolygonListedOnPathTo certifies polygon i for P, the walk to P must
                // list i.
                if (PolygonListedOnPathTo(polygons[i], P)) {
                    ++certified;
                    EXPECT_TRUE(listed.count(i)) << i;
                }
                // Boxes that hold P in double precision yet are not listed.
                if (polygons[i].box.contains(P) && !listed.count(i)) ++heldButMissed;
            }
        }
    EXPECT_GT(certified, 400);
    // Requiring at least one such miss keeps the fixture where float placement and double
    // containment disagree.
    EXPECT_GT(heldButMissed, 0);
}

TEST(TavrinSuperLUT, PointsAPathsReachHoldsHaveThatPath) {
    // Polygons of all sizes without material and under one material; points near a queried point, from
    // far to a float step away, must have its path wherever its reach says so, under either material. The
    // path's runs are the point's list.
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> centre(-0.5, 1.5), unit(-1.0, 1.0);
    TavrinSuperLUT lut(nullptr);
    StoreUnderTwoMaterials(lut, RandomBoxes(rng, 600));
    int held = 0, missed = 0, nonEmpty = 0;
    for (const tavrin::TavrinMaterialID& asked : {Material(0), Material(1, 1, 0, 0)}) {
        TavrinMeshAccessData access;
        access.material.materialId = asked;
        for (int q = 0; q < 1500; ++q) {
            const float a[3] = {float(centre(rng)), float(centre(rng)), float(centre(rng))};
            TavrinPathReach reach;
            // GetPolygonPath also fills reach, the region around the point within which the same
            // path holds.
            const TavrinPolygonPath path = lut.GetPolygonPath(a[0], a[1], a[2], access, reach);
            // A reach must at least hold the point it was made for.
            ASSERT_TRUE(reach.Holds(a[0], a[1], a[2]));
            // The path's runs, joined, are the point's list.
            std::vector<unsigned> joined;
            for (const auto& run : TavrinSuperLUT::PolygonRuns(path, access))
                joined.insert(joined.end(), run.begin(), run.end());
            ResetArray(access.polygonIndices);
            lut.GetPolygonArray(a[0], a[1], a[2], access);
            // The runs, joined in order, must equal GetPolygonArray's list element for element.
            ASSERT_EQ(joined,
                      std::vector<unsigned>(access.polygonIndices.begin(), access.polygonIndices.end()))
                << q;
            nonEmpty += !joined.empty();
            // From a step of 0.1 down to 1e-7, b may land outside a's reach. Such points are only
            // counted; inside the reach, b's path must equal a's.
            for (float step : {0.1f, 0.01f, 1e-3f, 1e-5f, 1e-7f}) {
                const float b[3] = {a[0] + step * float(unit(rng)), a[1] + step * float(unit(rng)),
                                    a[2] + step * float(unit(rng))};
                TavrinPathReach other;
                const TavrinPolygonPath bPath = lut.GetPolygonPath(b[0], b[1], b[2], access, other);
                if (!reach.Holds(b[0], b[1], b[2])) {
                    ++missed;
                    continue;
                }
                ++held;
                EXPECT_TRUE(bPath == path) << q << " step " << step;
            }
        }
    }
    // The lower bounds ensure that both branches, and non-empty paths, were actually exercised.
    EXPECT_GT(held, 3000);
    EXPECT_GT(missed, 1000);
    EXPECT_GT(nonEmpty, 1000);
}

TEST(TavrinSuperLUT, APathLeadsIntoTheOldRootAfterTheRootGrows) {
    // A small polygon in the unit cube, then one far off: the root grows above the old one, and a walk
    // must still lead down into the old root to the first polygon.
    DX_Polygon inside, far;
    inside.box.center = {0.3, 0.3, 0.3}, inside.box.r = {0.01, 0.01, 0.01};
    far.box.center = {6.0, 6.0, 6.0}, far.box.r = {0.01, 0.01, 0.01};
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    lut.SetPolygon(inside, 0, access);
    // The root as it stood before the far polygon forced growth.
    const TavrinMiniLUT* unitRoot = lut.Root();
    lut.SetPolygon(far, 1, access);
    ASSERT_NE(lut.Root(), unitRoot);
    // Each point's runs must list exactly its own polygon: 0 at 0.3, 1 at 6.0.
    for (const auto& [at, index] : {std::pair{0.3f, 0u}, std::pair{6.0f, 1u}}) {
        TavrinPathReach reach;
        const TavrinPolygonPath path = lut.GetPolygonPath(at, at, at, access, reach);
        std::vector<unsigned> joined;
        for (const auto& run : TavrinSuperLUT::PolygonRuns(path, access))
            joined.insert(joined.end(), run.begin(), run.end());
        EXPECT_EQ(joined, std::vector<unsigned>{index}) << at;
    }
}

namespace {

// True when a node under `node`, not `node` itself, holds polygons.
bool PolygonsUnderChildren(const TavrinMiniLUT& node) {
    // Recurses through all eight children. A child counts if it lists polygons or has a descendant
    // that does; node's own polygons do not count.
    for (int i = 0; i < 8; ++i) {
        const TavrinMiniLUT* child = node.Child(i);
        if (child != nullptr && (child->Polygons().size > 0 || PolygonsUnderChildren(*child))) return true;
    }
    return false;
}

}  // namespace

TEST(TavrinSuperLUT, WhereNothingBelowThePathsLastNodeHoldsPolygonsTheReachSpansThatNode) {
    // Polygons of all sizes and samples under them (nodes that hold samples alone): where no node under the
    // path's last polygon node holds polygons, every point of that node's cube has the path, and the reach
    // must hold the centres of all eight of its octants, not only the point's own.
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> centre(-0.5, 1.5);
    TavrinSuperLUT lut(nullptr);
    StoreUnderTwoMaterials(lut, RandomBoxes(rng, 600));
    const std::deque<TavrinGlimmetSampleData> samples = RandomSamples(rng, 400, -0.5f, 1.5f);
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData& s : samples) lut.SetSampleWithRad(&s, access);
    int spanning = 0, narrower = 0;
    for (int q = 0; q < 3000; ++q) {
        const float a[3] = {float(centre(rng)), float(centre(rng)), float(centre(rng))};
        TavrinPathReach reach;
        const TavrinPolygonPath path = lut.GetPolygonPath(a[0], a[1], a[2], access, reach);
        // Points whose path has no polygon node of its own are skipped.
        if (path.own == nullptr) continue;
        const TavrinMiniLUT& node = *path.own;
        // Where polygons lie deeper, the reach may be narrower than the node, so nothing is
        // asserted.
        if (PolygonsUnderChildren(node)) {
            ++narrower;
            continue;
        }
        ++spanning;
        // quarter is the offset from the node's centre to each octant's centre. For half size 0.25
        // at centre 0.5 the octant centres lie at 0.375 and 0.625 on each axis. Bits 4, 2 and 1 of
        // the octant pick the high or low side in x, y and z.
        const float quarter = 0.5f * node.HalfSize();
        for (int octant = 0; octant < 8; ++octant) {
            const auto at = [&](int bit, float c) { return c + (octant & bit ? quarter : -quarter); };
            ASSERT_TRUE(reach.Holds(at(4, node.CenterX()), at(2, node.CenterY()), at(1, node.CenterZ())))
                << q << " octant " << octant;
        }
    }
    EXPECT_GT(spanning, 500);
    EXPECT_GT(narrower, 100);
}

// A fresh root has half size 0.5. A radius-0.3 sample belongs at half size 0.5, yet the root must
// double to 1.0, keeping the old root as its child at the sample's point.
TEST(TavrinSuperLUT, RootGrowsTowardsSamplesAndKeepsTheOldRootAsAChild) {
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    const TavrinMiniLUT* unitRoot = lut.Root();
    const TavrinGlimmetSampleData big = At(0.5f, 0.5f, 0.5f, 0.3f);
    lut.SetSampleWithRad(&big, access);
    ASSERT_EQ(lut.Root()->HalfSize(), 1.0f);
    EXPECT_EQ(lut.Root()->Child(lut.Root()->ChildIndex(0.5f, 0.5f, 0.5f)), unitRoot);
    for (const Placement& p : AllPlacements(lut.Root())) EXPECT_EQ(p.node->HalfSize(), 0.5f);

    const TavrinGlimmetSampleData far = At(6.0f, 0.5f, 0.5f, 0.01f);
    lut.SetSampleWithRad(&far, access);
    // A sample at x = 6 needs a root of half size at least 4.
    EXPECT_GE(lut.Root()->HalfSize(), 4.0f);
    EXPECT_TRUE(lut.Root()->IsSampleInRangeForTopLut(&far));
    // After growth, both the far sample and the first one are still found.
    EXPECT_TRUE(Found(lut, access, 6.0f, 0.5f, 0.5f).count(&far));
    EXPECT_TRUE(Found(lut, access, 0.5f, 0.5f, 0.5f).count(&big));
}

// twin has every field equal to a's but its own address, and it is not stored again. FindIdentical
// returns the stored a. Changing meshGroup alone makes a distinct sample, listed beside a.
TEST(TavrinSuperLUT, TheSameSampleTwiceIsStoredOnce) {
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    const TavrinGlimmetSampleData a = At(0.3f, 0.3f, 0.3f, 0.01f);
    TavrinGlimmetSampleData twin = a;
    lut.SetSampleWithRad(&a, access);
    lut.SetSampleWithRad(&twin, access);
    TavrinGlimmetSampleData otherGroup = a;
    otherGroup.meshGroup = 1;
    lut.SetSampleWithRad(&otherGroup, access);
    const std::set<const TavrinGlimmetSampleData*> found = Found(lut, access, 0.3f, 0.3f, 0.3f);
    EXPECT_EQ(found, (std::set<const TavrinGlimmetSampleData*>{&a, &otherGroup}));
    EXPECT_EQ(lut.FindIdentical(&twin, access), &a);
}

// Materials rotate over no ID and three distinct IDs, which gives one table per ID, three in all.
TEST(TavrinSuperLUT, MaterialTablesNeverAnswerForAnotherObject) {
    std::mt19937 rng(7);
    std::deque<TavrinGlimmetSampleData> samples = RandomSamples(rng, 300, 0.0f, 1.0f);
    const tavrin::TavrinMaterialID materials[] = {Material(0), Material(1, 1, 0, 0), Material(1, 0, 1, 0),
                                                  Material(1, 1, 0, 1)};
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i].materialId = materials[i % 4];
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData build;
    for (const TavrinGlimmetSampleData& s : samples) lut.SetSampleWithRad(&s, build);
    EXPECT_EQ(lut.MaterialLUTCount(), 3);

    std::uniform_real_distribution<float> query(0.0f, 1.0f);
    for (const tavrin::TavrinMaterialID& asked : materials) {
        TavrinMeshAccessData access;
        access.material.materialId = asked;
        for (int q = 0; q < 300; ++q) {
            const float x = query(rng), y = query(rng), z = query(rng);
            const std::set<const TavrinGlimmetSampleData*> found = Found(lut, access, x, y, z);
            // No found sample may belong to another object; samples without an ID are always
            // allowed.
            for (const TavrinGlimmetSampleData* s : found)
                EXPECT_TRUE(s->materialId.flag == 0 || tavrin::MatchObjectID(s->materialId, asked));
            for (const TavrinGlimmetSampleData& s : samples) {
                // Asking for Material(0) matches no flagged ID, since flags differ, so then only
                // samples without an ID are wanted.
                const bool wanted = s.materialId.flag == 0 || tavrin::MatchObjectID(s.materialId, asked);
                if (wanted && CubeContains(s, x, y, z)) {
                    EXPECT_TRUE(found.count(&s));
                }
            }
        }
    }
}

// GetSamplesCube collects the lists of nodes touched by a cube of half-side 0.05. Every sample
// whose centre lies within Euclidean distance 0.05 must be in one of them.
TEST(TavrinSuperLUT, CubeQueriesReturnTheListsOfTouchedNodes) {
    std::mt19937 rng(5);
    std::deque<TavrinGlimmetSampleData> samples = RandomSamples(rng, 300, 0.0f, 1.0f);
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData& s : samples) lut.SetSampleWithRad(&s, access);
    std::uniform_real_distribution<float> query(0.0f, 1.0f);
    for (int q = 0; q < 300; ++q) {
        const float x = query(rng), y = query(rng), z = query(rng), r = 0.05f;
        TavrinSampleListRefs lists;
        lut.GetSamplesCube(x, y, z, r, lists, access);
        std::set<const TavrinGlimmetSampleData*> found;
        for (const TavrinSampleList* list : lists) found.insert(list->begin(), list->end());
        for (const TavrinGlimmetSampleData& s : samples) {
            const float d = std::sqrt((s.refX - x) * (s.refX - x) + (s.refY - y) * (s.refY - y) +
                                      (s.refZ - z) * (s.refZ - z));
            if (d < r) {
                EXPECT_TRUE(found.count(&s));
            }
        }
    }
}

// Non-finite or very large coordinates, and zero, negative, NaN or infinite radii, are all
// refused. The root keeps half size 0.5, stays the only node and lists nothing.
TEST(TavrinSuperLUT, NonFiniteHugeOrEmptyEntriesAreNotStored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TavrinGlimmetSampleData bad[] = {
        At(nan, 0.5f, 0.5f, 0.01f),   At(0.5f, inf, 0.5f, 0.01f), At(1e30f, 0.5f, 0.5f, 0.01f),
        At(0.5f, 0.5f, -3e6f, 0.01f), At(0.5f, 0.5f, 0.5f, 0.0f), At(0.5f, 0.5f, 0.5f, -0.1f),
        At(0.5f, 0.5f, 0.5f, nan),    At(0.5f, 0.5f, 0.5f, inf),
    };
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData& s : bad) lut.SetSampleWithRad(&s, access);
    EXPECT_EQ(lut.Root()->HalfSize(), 0.5f);
    EXPECT_EQ(NodeCount(lut.Root()), 1);
    EXPECT_TRUE(AllPlacements(lut.Root()).empty());

    DX_Polygon nanBox;
    nanBox.box.center = {0.5, 0.5, 0.5};
    nanBox.box.r = {double(nan), 0.1, 0.1};
    // A polygon box with a NaN half-size is refused the same way: no node is added.
    lut.SetPolygon(nanBox, 0, access);
    EXPECT_EQ(NodeCount(lut.Root()), 1);
}

// A denormal radius would call for ever smaller nodes; placement stops at kMinNodeHalfSize, and
// the point query still finds the sample.
TEST(TavrinSuperLUT, ATinyRadiusStopsAtTheSmallestNode) {
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    const TavrinGlimmetSampleData tiny = At(0.25f, 0.25f, 0.25f, std::numeric_limits<float>::denorm_min());
    lut.SetSampleWithRad(&tiny, access);
    std::vector<Placement> placements = AllPlacements(lut.Root());
    ASSERT_FALSE(placements.empty());
    for (const Placement& p : placements) EXPECT_EQ(p.node->HalfSize(), kMinNodeHalfSize);
    EXPECT_TRUE(Found(lut, access, 0.25f, 0.25f, 0.25f).count(&tiny));
}

// NaN matches nothing, so fifty samples flagged with a NaN red give no material table.
TEST(TavrinSuperLUT, ANaNMaterialColourMakesNoTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<TavrinGlimmetSampleData> samples;
    for (int i = 0; i < 50; ++i) {
        samples.push_back(At(0.01f * i, 0.5f, 0.5f, 0.01f));
        samples.back().materialId = Material(1, nan, 0.5f, 0.5f);
    }
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData& s : samples) lut.SetSampleWithRad(&s, access);
    EXPECT_EQ(lut.MaterialLUTCount(), 0);
}

// After the adjustment, radiusSquared is 0.01 and every placement is at least half size 0.1. x =
// 0.39 is 0.09 from the centre: outside the old 0.01 cube, inside the new 0.1 cube.
TEST(TavrinSuperLUT, AdjustingTheRadiusMovesTheSample) {
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    TavrinGlimmetSampleData s = At(0.3f, 0.3f, 0.3f, 0.01f);
    lut.SetSampleWithRad(&s, access);
    lut.AdjustSampleWithRad(&s, 0.1f, access);
    EXPECT_EQ(s.radiusSquared, 0.1f * 0.1f);
    for (const Placement& p : AllPlacements(lut.Root())) EXPECT_GE(p.node->HalfSize(), 0.1f);
    EXPECT_TRUE(Found(lut, access, 0.39f, 0.3f, 0.3f).count(&s));
}

// here and beside are 0.04 apart in x with radius 0.01. A lookup at here's centre must also return
// the lists that hold beside.
TEST(TavrinSuperLUT, NearestNeighboursIncludeTheNeighbouringNodes) {
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    const TavrinGlimmetSampleData here = At(0.26f, 0.26f, 0.26f, 0.01f);
    const TavrinGlimmetSampleData beside = At(0.30f, 0.26f, 0.26f, 0.01f);
    lut.SetSampleWithRad(&here, access);
    lut.SetSampleWithRad(&beside, access);
    TavrinSampleListRefs lists;
    const float point[3] = {0.26f, 0.26f, 0.26f};
    lut.FindNearestNeighbors(point, lists, access);
    std::set<const TavrinGlimmetSampleData*> found;
    for (const TavrinSampleList* list : lists) found.insert(list->begin(), list->end());
    EXPECT_TRUE(found.count(&here));
    EXPECT_TRUE(found.count(&beside));
}

// Find succeeds only on an exact triple given to Add; (1, 2, 6) mixes keys of two entries and
// finds nothing.
TEST(Tavrin_WildLUT, FindNeedsAllThreeKeys) {
    Tavrin_WildLUT wild;
    int a = 0, b = 0;
    wild.Add(1, 2, 3, &a);
    wild.Add(1, 5, 6, &b);
    EXPECT_EQ(wild.Find(1, 2, 3), &a);
    EXPECT_EQ(wild.Find(1, 5, 6), &b);
    EXPECT_EQ(wild.Find(1, 2, 6), nullptr);  // every key exists, but on different tables
    EXPECT_EQ(wild.Find(1, 2, 4), nullptr);
    EXPECT_EQ(wild.Find(0, 2, 3), nullptr);
}

TEST(TavrinSuperLUT, AWalkFromTheLastOneFindsWhatAFreshWalkFinds) {
    // One record walks on from its last walk, over steps from far to a float step (and none), under
    // either material; a fresh record for each point must find the same path, reach and lists.
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> centre(-0.5, 1.5), unit(-1.0, 1.0);
    TavrinSuperLUT lut(nullptr);
    StoreUnderTwoMaterials(lut, RandomBoxes(rng, 600));
    TavrinMeshAccessData kept;
    float p[3] = {0.5f, 0.5f, 0.5f};
    int withRuns = 0;
    for (int q = 0; q < 4000; ++q) {
        // The step cycles with q through five sizes, the last 0, so some queries repeat the
        // previous point.
        const float step = std::array{0.3f, 0.01f, 1e-4f, 1e-7f, 0.0f}[std::size_t(q) % 5];
        for (float& c : p) c = std::clamp(c + step * float(unit(rng)), -0.5f, 1.5f);
        // Every 97th query jumps to a random point, so the kept record must also handle a long
        // move.
        if (q % 97 == 0) p[0] = float(centre(rng)), p[1] = float(centre(rng)), p[2] = float(centre(rng));
        // The material flips every seven queries, so a kept walk must not carry one table's state
        // into the other's.
        const auto material = (q / 7) % 2 == 0 ? Material(0) : Material(1, 1, 0, 0);
        TavrinMeshAccessData fresh;
        fresh.material.materialId = kept.material.materialId = material;
        TavrinPathReach keptReach, freshReach;
        const TavrinPolygonPath keptPath = lut.GetPolygonPath(p[0], p[1], p[2], kept, keptReach);
        const TavrinPolygonPath freshPath = lut.GetPolygonPath(p[0], p[1], p[2], fresh, freshReach);
        ASSERT_TRUE(keptPath == freshPath) << q;
        for (int axis = 0; axis < 3; ++axis) {
            // The reach boxes must match exactly on each axis, not just overlap.
            ASSERT_EQ(keptReach.lo[axis], freshReach.lo[axis]) << q;
            ASSERT_EQ(keptReach.hi[axis], freshReach.hi[axis]) << q;
        }
        const TavrinPolygonRuns& keptRuns = TavrinSuperLUT::PolygonRuns(keptPath, kept);
        const TavrinPolygonRuns& freshRuns = TavrinSuperLUT::PolygonRuns(freshPath, fresh);
        ASSERT_EQ(keptRuns.size(), freshRuns.size()) << q;
        for (std::size_t r = 0; r < keptRuns.size(); ++r) {
            // Runs compare by data pointer and size, so both records' runs point into the same
            // storage.
            ASSERT_EQ(keptRuns[r].data(), freshRuns[r].data()) << q;
            ASSERT_EQ(keptRuns[r].size(), freshRuns[r].size()) << q;
        }
        withRuns += !keptRuns.empty();
    }
    EXPECT_GT(withRuns, 1500);
}

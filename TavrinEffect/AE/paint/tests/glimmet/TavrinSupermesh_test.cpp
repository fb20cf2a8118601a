#include "glimmet/TavrinSupermesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "GlimmetTestData.h"

using namespace glimmet_test;
using tavrin::TavrinGlimmetSampleData;

namespace {

struct Gatherer {
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    Gatherer(double x, double y, double z, float searchRadius) {
        access.dispenserHolder = &holder;
        access.x = x, access.y = y, access.z = z;
        access.searchRadius = searchRadius;
    }
    std::vector<const TavrinGlimmetSampleData*> Gather(const TavrinSupermesh& supermesh) {
        supermesh.GetSamplesArray(access);
        EXPECT_EQ(access.currentSamples, &access.outputSamples);
        return {access.outputSamples.begin(), access.outputSamples.end()};
    }
};

// Sanitizer builds take every kThinning-th row of the sweeps and a kThinning-th of the long walk, and check a
// kThinning-th of the points of the sweep that must outnumber the kept lists against a fresh record: the
// same surfaces and steps, at a size an instrumented run takes in minutes rather than hours.
#ifdef DAUBRIX_SANITIZED_BUILD
constexpr int kThinning = 4;
#else
constexpr int kThinning = 1;
#endif

// The reference position of cell (x, y) (see OnCell).
double CellX(double x) {
    return 0.3 + 0.01 * x;
}

}  // namespace

TEST(TavrinSupermesh, EachRunOfAMeshGroupMakesOneMesh) {
    SampleRun run{{OnCell(0, 0, 0, 1), OnCell(1, 0, 0, 1), OnCell(0, 0, 0, 2), OnCell(0, 0, 0, 1)}};
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    ASSERT_EQ(supermesh.MeshCount(), 3);
    EXPECT_EQ(supermesh.Mesh(0).SampleCount(), 2);
    EXPECT_EQ(supermesh.Mesh(2).FirstSample(), run.Sample(3));
}

TEST(TavrinSupermesh, TheTextureAntiAliasingBoostTable) {
    struct Case {
        double scale;
        float boost;
        double result;
    } cases[] = {
        {0.5, 0.0f, 0.5},   {0.5, -1.0f, 1.0},  {0.5, -2.0f, 1.0}, {0.5, 1.0f, 0.25},
        {0.5, 0.5f, 0.375}, {0.5, -0.5f, 0.75}, {4.0, -0.5f, 2.5},
    };
    for (const Case& c : cases) EXPECT_NEAR(ApplyTextureAABoost(c.scale, c.boost), c.result, 1e-6) << c.boost;
}

TEST(TavrinSupermesh, APointOnThePaintedSurfaceGetsTheSampleThere) {
    SampleRun run = FullGrid(4, 4);  // red = column / 4
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer g(CellX(1.5), CellX(2.0), 0.5, 0.01f);  // scale 0.8 / 1: magnified, full resolution
    g.access.searchRadius = 0.004f;
    const std::vector<const TavrinGlimmetSampleData*> found = g.Gather(supermesh);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0]->red, 1.5f / 4, 1e-4f);
    EXPECT_NEAR(found[0]->distance, 0.0f, 1e-4f);
    // Seen from far away (a search radius of 3 cells), the pyramid blends in.
    Gatherer far(CellX(1.5), CellX(2.0), 0.5, 0.03f);
    EXPECT_EQ(far.Gather(supermesh).size(), 1u);
}

TEST(TavrinSupermesh, AnotherObjectsPaintIsNotGathered) {
    SampleRun run = FullGrid(3, 3);
    for (auto& s : run.samples) s.materialId = Material(1, 0.25f, 0.5f, 0.75f);
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer same(CellX(1), CellX(1), 0.5, 0.004f);
    same.access.material.materialId = Material(1, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(same.Gather(supermesh).size(), 1u);
    Gatherer other(CellX(1), CellX(1), 0.5, 0.004f);
    other.access.material.materialId = Material(1, 0.25f, 0.5f, 0.7f);
    EXPECT_TRUE(other.Gather(supermesh).empty());
    Gatherer none(CellX(1), CellX(1), 0.5, 0.004f);
    EXPECT_TRUE(none.Gather(supermesh).empty());
}

TEST(TavrinSupermesh, TwoMeshesCoveringThePointEachGiveOneSampleInMeshOrder) {
    SampleRun run;
    for (int group : {7, 9}) {
        SampleRun grid = FullGrid(3, 3);
        for (auto& s : grid.samples) s.meshGroup = group, s.green = float(group);
        run.samples.insert(run.samples.end(), grid.samples.begin(), grid.samples.end());
    }
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer g(CellX(0.5), CellX(1.5), 0.5, 0.004f);
    const std::vector<const TavrinGlimmetSampleData*> found = g.Gather(supermesh);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->green, 7.0f);
    EXPECT_EQ(found[1]->green, 9.0f);
}

TEST(TavrinSupermesh, AwayFromAnySurfaceNearbySamplesAreAveragedOncePerMesh) {
    // Isolated cells make no triangles. The first sample straddles the centre planes of the unit cube, so it
    // is stored in eight nodes; the second lies inside one node.
    TavrinGlimmetSampleData straddling = At(0.5f, 0.5f, 0.5f, 0.02f);
    straddling.red = 1.0f, straddling.strength = 1.0f;
    TavrinGlimmetSampleData inside = At(0.54f, 0.54f, 0.54f, 0.005f);
    inside.cellX = 5, inside.cellY = 5;
    inside.red = 0.0f, inside.strength = 0.5f;
    SampleRun run{{straddling, inside}};
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    ASSERT_EQ(supermesh.Mesh(0).getPolygonCount(), 0);

    const double P[3] = {0.51, 0.51, 0.51};
    const float R = 0.08f;
    Gatherer g(P[0], P[1], P[2], R);
    const std::vector<const TavrinGlimmetSampleData*> found = g.Gather(supermesh);
    ASSERT_EQ(found.size(), 1u);
    // The reference, written plainly: weights 1 - d / R, strength sum of w^2 s over the weight sum, colour
    // the weighted mean of the painted samples.
    double weights = 0, strength = 0, colour = 0, colourWeight = 0;
    for (const TavrinGlimmetSampleData& s : run.samples) {
        const double d = std::sqrt(3 * (P[0] - s.refX) * (P[0] - s.refX));
        const double w = 1 - d / R;
        weights += w, strength += w * w * s.strength, colour += w * s.red, colourWeight += w;
    }
    EXPECT_NEAR(found[0]->strength, strength / weights, 1e-5);
    EXPECT_NEAR(found[0]->red, colour / colourWeight, 1e-5);
    EXPECT_EQ(found[0]->distance, 0.0f);
    EXPECT_EQ(found[0]->refX, straddling.refX);  // the first hit's template

    Gatherer off(P[0], P[1], P[2], R);
    off.access.textureAABoost = -1.0f;  // no fallback
    EXPECT_TRUE(off.Gather(supermesh).empty());
    Gatherer far(0.9, 0.9, 0.9, R);
    EXPECT_TRUE(far.Gather(supermesh).empty());
}

TEST(TavrinSupermesh, OneSampleInReachGivesItsColourAndAFadedStrength) {
    TavrinGlimmetSampleData alone = At(0.5f, 0.5f, 0.5f, 0.01f);
    alone.red = 0.7f, alone.strength = 0.8f;
    SampleRun run{{alone}};
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer g(0.51, 0.5, 0.5, 0.04f);
    const std::vector<const TavrinGlimmetSampleData*> found = g.Gather(supermesh);
    ASSERT_EQ(found.size(), 1u);
    const float w = 1.0f - 0.01f / 0.04f;
    EXPECT_NEAR(found[0]->strength, w * 0.8f, 1e-5f);
    EXPECT_NEAR(found[0]->red, 0.7f, 1e-5f);
}

TEST(TavrinSupermesh, LiveLayerPaintIsSkippedWithoutALiveLayer) {
    // On the surface and off it, where the samples nearby are averaged instead: without a live layer
    // nothing, with one the live layer's colour.
    SampleRun run = FullGrid(3, 3);
    for (auto& s : run.samples) s.operation = 9;
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    std::vector<PF_PixelFloat> pixels(16 * 16, PF_PixelFloat{1.0f, 0.25f, 0.5f, 0.75f});
    for (const double z : {0.5, 0.52}) {
        Gatherer g(CellX(1), CellX(1), z, 0.02f);
        EXPECT_TRUE(g.Gather(supermesh).empty()) << z;

        Gatherer live(CellX(1), CellX(1), z, 0.02f);
        live.access.liveLayer.Init(pixels.data(), 16, 16, 16, OX_GenericImageBuffer::kFloatBitsPerPixel);
        const std::vector<const TavrinGlimmetSampleData*> found = live.Gather(supermesh);
        ASSERT_EQ(found.size(), 1u) << z;
        EXPECT_FLOAT_EQ(found[0]->red, 0.25f) << z;
        EXPECT_FLOAT_EQ(found[0]->alpha, 1.0f) << z;
    }
}

namespace {

// What a gather found, by value: the results of two access records compare field by field.
std::vector<std::vector<float>> Found(TavrinMeshAccessData& access, const TavrinSupermesh& supermesh) {
    supermesh.GetSamplesArray(access);
    std::vector<std::vector<float>> found;
    for (const TavrinGlimmetSampleData* s : access.outputSamples)
        found.push_back({s->red, s->green, s->blue, s->alpha, s->strength, s->distance});
    return found;
}

}  // namespace

namespace {

// Cells of 10 x 10 in mesh group 3, of two objects side by side (red 0.25 left of column 5, 0.75 from it on),
// or of no object left of column 5 and object 0.75 from it on.
void AddTwoObjects(SampleRun& run, bool tilted, bool leftWithoutObject = false) {
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            TavrinGlimmetSampleData s = OnCell(x, y, 0.1f * float(x), 3);
            if (tilted) s.refZ = 0.45f + 0.004f * float(x + y);
            s.materialId = x >= 5              ? Material(1, 0.75f, 0.5f, 0.5f)
                           : leftWithoutObject ? Material(0)
                                               : Material(1, 0.25f, 0.5f, 0.5f);
            run.samples.push_back(s);
        }
}

// Looks a point up for a material with a kept record and with a fresh one; `found` counts the points where
// the fresh one finds paint.
testing::AssertionResult KeptFindsWhatFreshFinds(Gatherer& kept, const TavrinSupermesh& supermesh, double x,
                                                 double y, double z, const tavrin::TavrinMaterialID& material,
                                                 int& found) {
    kept.access.x = x, kept.access.y = y, kept.access.z = z;
    kept.access.material.materialId = material;
    Gatherer fresh(x, y, z, 0.004f);
    fresh.access.material.materialId = material;
    const auto expected = Found(fresh.access, supermesh);
    found += expected.empty() ? 0 : 1;
    if (Found(kept.access, supermesh) == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << x << "," << y << "," << z << " object " << int(material.flag) << " " << material.red;
}

}  // namespace

TEST(TavrinSupermesh, OneAccessRecordSweepingTheFrameFindsWhatAFreshOneFinds) {
    // Two meshes, the second of two objects on a tilted surface; a raster sweep crosses many lookup nodes,
    // both objects, points off every surface and points beyond every mesh's bounds. The sweeping record
    // keeps its candidate lists between points; a fresh record per point gathers them anew.
    SampleRun run = FullGrid(12, 12);
    AddTwoObjects(run, true);
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer sweep(0, 0, 0, 0.004f);
    int found = 0, points = 0;
    for (const tavrin::TavrinMaterialID& material : {Material(0), Material(1, 0.25f, 0.5f, 0.5f)})
        for (double z : {0.5, 0.47, 0.9})
            for (int row = -3; row < 40; row += kThinning)
                for (int column = -3; column < 40; ++column, ++points)
                    ASSERT_TRUE(KeptFindsWhatFreshFinds(sweep, supermesh, CellX(column * 0.33),
                                                        CellX(row * 0.33), z, material, found));
    EXPECT_GT(found, points / 8);
    EXPECT_LT(found, points);
}

TEST(TavrinSupermesh, ARecordWanderingOverTwoMeshesFindsWhatAFreshOneFinds) {
    // A wide mesh and, over part of it, a small one of wider samples, whose lookup nodes are coarser: a
    // point wandering in small steps, at heights only the wide mesh reaches now and then, leaves the lists'
    // reaches and the small mesh's bounds often and in every direction. The record then meets its lists
    // again in other orders than a sweep's, at times through a list of the other mesh.
    SampleRun run = FullGrid(24, 24);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) {
            TavrinGlimmetSampleData s = OnCell(x, y, 0.9f, 1);
            s.radius = 0.016f, s.radiusSquared = s.radius * s.radius;
            run.samples.push_back(s);
        }
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    ASSERT_EQ(supermesh.MeshCount(), 2);
    Gatherer wandering(0, 0, 0, 0.004f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> step(-0.45, 0.45);
    double column = 10.0, row = 10.0;
    int found = 0;
    const int points = 20000 / kThinning;
    for (int i = 0; i < points; ++i) {
        column = std::clamp(column + step(rng), -3.0, 27.0), row = std::clamp(row + step(rng), -3.0, 27.0);
        const double z = i % 3 == 0 ? 0.5 : 0.506;
        ASSERT_TRUE(
            KeptFindsWhatFreshFinds(wandering, supermesh, CellX(column), CellX(row), z, Material(0), found))
            << "step " << i;
    }
    EXPECT_GT(found, points / 2);
    EXPECT_LT(found, points);
}

TEST(TavrinSupermesh, EachObjectInTurnAtOnePointFindsWhatAFreshRecordFinds) {
    // Two objects side by side on one surface, or paint of no object beside an object's; at each point one
    // record asks for no object and for each object in turn: a list kept for one table must not serve
    // another's.
    for (const bool leftWithoutObject : {false, true}) {
        SampleRun run;
        AddTwoObjects(run, false, leftWithoutObject);
        TavrinSupermesh supermesh;
        supermesh.Init(run, nullptr);
        Gatherer turns(0, 0, 0, 0.004f);
        int found = 0, asked = 0;
        for (int row = -1; row < 32; row += kThinning)
            for (int column = -1; column < 32; ++column)
                for (const tavrin::TavrinMaterialID& material :
                     {Material(0), Material(1, 0.25f, 0.5f, 0.5f), Material(1, 0.75f, 0.5f, 0.5f)}) {
                    ASSERT_TRUE(KeptFindsWhatFreshFinds(turns, supermesh, CellX(column * 0.33),
                                                        CellX(row * 0.33), 0.5, material, found))
                        << (leftWithoutObject ? "no object beside one" : "two objects");
                    ++asked;
                }
        EXPECT_GT(found, asked / 4);
    }
}

TEST(TavrinSupermesh, ARecordKeptAcrossRowsMeetsTheListsOfTheRowsAboveAgain) {
    // Rows a 48th of a cell apart: each lookup node spans several rows. A record kept over the frame finds
    // the lists of the rows above; a record per row gathers every list of its row anew. Both find the same.
    SampleRun run = FullGrid(24, 24);
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer kept(0, 0, 0, 0.004f);
    uint64_t perRowGathers = 0;
    for (int row = 0; row < 66; ++row) {
        Gatherer perRow(0, 0, 0, 0.004f);
        for (int column = 0; column < 66; ++column) {
            const double x = CellX(column * 0.33), y = CellX(row * 0.33);
            kept.access.x = perRow.access.x = x, kept.access.y = perRow.access.y = y;
            kept.access.z = perRow.access.z = 0.5;
            ASSERT_EQ(Found(kept.access, supermesh), Found(perRow.access, supermesh)) << x << "," << y;
        }
        perRowGathers += perRow.access.candidates.gathered;
    }
    EXPECT_GT(kept.access.candidates.gathered, 0u);
    EXPECT_LT(kept.access.candidates.gathered * 2, perRowGathers);
}

TEST(TavrinSupermesh, ARecordAskedForMoreListsThanItKeepsFindsWhatAFreshOneFinds) {
    // A sweep whose lists outnumber those a record keeps, done twice. Within a sweep each list is met again
    // on the next rows while it is still kept, so it is gathered once; the second sweep meets only lists
    // replaced long since. A fresh record per point gathers every list anew; both find the same. Points a
    // tenth of a cell apart: each triangle spans enough of them for lists to serve.
    SampleRun run = FullGrid(48, 48);
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer kept(0, 0, 0, 0.004f);
    std::set<std::tuple<const TavrinMesh*, const TavrinMiniLUT*, const TavrinMiniLUT*>> lists;
    uint64_t gathered[2] = {};
    int found = 0, points = 0;
    for (int sweep = 0; sweep < 2; ++sweep) {
        const uint64_t before = kept.access.candidates.gathered;
        for (int row = 0; row < 480; row += 10)
            for (int column = 0; column < 480; ++column) {
                const double x = CellX(column * 0.1), y = CellX(row * 0.1);
                // Every point moves the kept record on; every kThinning-th is checked against a fresh one.
                if (column % kThinning == 0) {
                    ASSERT_TRUE(KeptFindsWhatFreshFinds(kept, supermesh, x, y, 0.5, Material(0), found));
                    ++points;
                } else {
                    kept.access.x = x, kept.access.y = y, kept.access.z = 0.5;
                    Found(kept.access, supermesh);
                }
                const TavrinCandidateCache& list = *kept.access.candidates.current;
                lists.insert({list.mesh, list.path.own, list.path.material});
            }
        gathered[sweep] = kept.access.candidates.gathered - before;
    }
    EXPECT_GT(lists.size(), 2 * TavrinCandidateLists::kLists);
    EXPECT_EQ(gathered[0], lists.size());
    EXPECT_EQ(gathered[1], lists.size());
    EXPECT_GT(found, points * 3 / 4);
}

namespace {

// What a lookup handed over, by value: operation, colour, strength and distance of each sample in order.
using Handed = std::vector<std::vector<float>>;

std::vector<float> Paint(int32_t operation, const float colour[4], float strength, float distance) {
    return {float(operation), colour[0], colour[1], colour[2], colour[3], strength, distance};
}

class RecordingSink final : public TavrinSampleSink {
  public:
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength,
              float distance) override {
        handed.push_back(Paint(model.operation, colour, strength, distance));
    }
    Handed handed;
};

// A sink whose type the lookup knows: the full-resolution reads come to its Take straight, the others
// through the access record's sink, all of them into one record in order.
struct DirectSink {
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength, float distance) {
        record.handed.push_back(Paint(model.operation, colour, strength, distance));
        ++straight;
    }
    RecordingSink record;
    int straight = 0;
};

// Paint of every kind of read: full-resolution blends and whole cells of a 12 x 12 grid (pyramid levels at
// large search radii), each cell with its own operation so that a blend's identity shows; live-layer paint
// on a second mesh; a lone sample with no triangles, found by proximity alone.
struct EveryKindOfRead {
    SampleRun run;
    std::vector<PF_PixelFloat> live = std::vector<PF_PixelFloat>(8 * 8);
    TavrinSupermesh supermesh;
    EveryKindOfRead() {
        run = FullGrid(12, 12);
        for (std::size_t i = 0; i < run.samples.size(); ++i) {
            TavrinGlimmetSampleData& s = run.samples[i];
            s.operation = int32_t(1 + i % 4), s.green = 0.05f * float(i % 7),
            s.strength = 0.25f + 0.05f * float(i % 5);
        }
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                TavrinGlimmetSampleData s = OnCell(x, y, 0.5f, 1);
                s.operation = kLiveLayerOperation, s.refZ = 0.52f;
                run.samples.push_back(s);
            }
        TavrinGlimmetSampleData alone = At(0.35f, 0.35f, 0.8f, 0.01f);
        alone.meshGroup = 2, alone.red = 0.7f, alone.strength = 0.8f, alone.operation = 2;
        run.samples.push_back(alone);
        supermesh.Init(run, nullptr);
        for (std::size_t i = 0; i < live.size(); ++i) live[i] = {1.0f, 0.01f * float(i), 0.5f, 0.25f};
    }
    void ShowLiveLayer(TavrinMeshAccessData& access) {
        access.liveLayer.Init(live.data(), 8, 8, 8, OX_GenericImageBuffer::kFloatBitsPerPixel);
    }
};

// Points with no sample, one and several were met, and reads taken both straight and through the interface.
void ExpectEveryKindOfReadMet(const int (&kinds)[3], int straight, int throughTheInterface) {
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_GT(straight, 0) << "full-resolution reads taken straight";
    EXPECT_GT(throughTheInterface, 0) << "levels, live layer and proximity through the interface";
}

}  // namespace

// A render's sink takes, sample for sample and bit for bit, what the output array lists: full-resolution
// blends and whole cells, pyramid levels (large search radii), live-layer paint, the proximity fallback
// away from every surface and nothing beyond it; each cell has its own operation, so a blend's identity
// shows. So does a sink whose type the lookup knows, which takes the full-resolution reads straight.
TEST(TavrinSupermesh, ASinkTakesWhatTheOutputArrayListsInOrder) {
    EveryKindOfRead paint;
    const TavrinSupermesh& supermesh = paint.supermesh;
    Gatherer listed(0, 0, 0, 0), sunk(0, 0, 0, 0), direct(0, 0, 0, 0);
    int straight = 0, throughTheInterface = 0;
    for (Gatherer* g : {&listed, &sunk, &direct}) paint.ShowLiveLayer(g->access);
    int kinds[3] = {};  // points with nothing, one sample, more
    for (const float radius : {0.004f, 0.012f, 0.03f, 0.09f})
        for (const double z : {0.5, 0.52, 0.81})
            for (int row = -2; row < 40; row += kThinning)
                for (int column = -2; column < 40; ++column) {
                    const double x = CellX(column * 0.33), y = CellX(row * 0.33);
                    for (Gatherer* g : {&listed, &sunk, &direct})
                        g->access.x = x, g->access.y = y, g->access.z = z, g->access.searchRadius = radius;
                    Handed expected;
                    for (const TavrinGlimmetSampleData* s : listed.Gather(supermesh))
                        expected.push_back(Paint(s->operation, &s->red, s->strength, s->distance));
                    RecordingSink sink;
                    sunk.access.sink = &sink;
                    supermesh.ProduceSamples(sunk.access);
                    sunk.access.sink = nullptr;
                    ASSERT_EQ(sink.handed, expected) << x << "," << y << "," << z << " radius " << radius;
                    EXPECT_EQ(sunk.access.outputSamples.size, 0) << "nothing listed";
                    DirectSink known;
                    direct.access.sink = &known.record;
                    supermesh.ProduceSamples(direct.access, known);
                    direct.access.sink = nullptr;
                    ASSERT_EQ(known.record.handed, expected)
                        << "straight: " << x << "," << y << "," << z << " radius " << radius;
                    EXPECT_EQ(direct.access.outputSamples.size, 0) << "nothing listed";
                    straight += known.straight;
                    throughTheInterface += int(known.record.handed.size()) - known.straight;
                    ++kinds[std::min<std::size_t>(expected.size(), 2)];
                }
    ExpectEveryKindOfReadMet(kinds, straight, throughTheInterface);
}

namespace {

// A sink of four lanes: lane i's samples into handed[i], whether taken straight or through the interface.
class LaneRecordingSink final : public TavrinSampleSink {
  public:
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength,
              float distance) override {
        handed[lane].push_back(Paint(model.operation, colour, strength, distance));
    }
    Handed handed[4];
    int lane = -1;
};

struct FourLaneSink {
    void Lane(int lane) { record.lane = lane; }
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength, float distance) {
        record.Take(model, colour, strength, distance);
        ++straight;
    }
    LaneRecordingSink record;
    int straight = 0;
};

// What the point of the access record takes looked up alone, through a sink whose type the lookup knows.
Handed TakenAlone(const TavrinSupermesh& supermesh, TavrinMeshAccessData& access) {
    DirectSink known;
    access.sink = &known.record;
    supermesh.ProduceSamples(access, known);
    access.sink = nullptr;
    return known.record.handed;
}

// The four points looked up together, into `sink`.
void TakenTogether(const TavrinSupermesh& supermesh, TavrinMeshAccessData& access,
                   const TavrinFourPoints& points, FourLaneSink& sink) {
    access.sink = &sink.record;
    supermesh.ProduceSamplesFour(access, points, sink);
    access.sink = nullptr;
}

}  // namespace

// Four points looked up together each take, bit for bit and in order, what the point alone takes: over every
// kind of read, with the four lanes' search radii apart (each lane its own scale), with and without a
// texture boost, and one record kept over the sweep for each form.
TEST(TavrinSupermesh, FourPointsTogetherEachTakeWhatThePointAloneTakes) {
    EveryKindOfRead paint;
    const TavrinSupermesh& supermesh = paint.supermesh;
    Gatherer alone(0, 0, 0, 0), together(0, 0, 0, 0);
    for (Gatherer* g : {&alone, &together}) paint.ShowLiveLayer(g->access);
    const float radii[] = {0.004f, 0.012f, 0.03f, 0.09f};
    // Each turn its texture anti-aliasing boost: none (the default), a sharpening one and a softening one.
    const float boosts[] = {0.0f, 0.5f, -0.5f, 0.0f};
    int straight = 0, throughTheInterface = 0, kinds[3] = {};
    for (int turn = 0; turn < 4; ++turn)
        for (const double z : {0.5, 0.52, 0.81})
            for (int row = -2; row < 40; row += kThinning)
                for (int column = -2; column < 42; column += 4) {
                    TavrinFourPoints points;
                    Handed expected[4];
                    alone.access.textureAABoost = together.access.textureAABoost = boosts[turn];
                    for (int lane = 0; lane < 4; ++lane) {
                        points.x[lane] = CellX((column + lane) * 0.33), points.y[lane] = CellX(row * 0.33);
                        points.z[lane] = z, points.searchRadius[lane] = radii[(turn + lane) % 4];
                        TavrinMeshAccessData& access = alone.access;
                        access.x = points.x[lane], access.y = points.y[lane], access.z = z;
                        access.searchRadius = points.searchRadius[lane];
                        expected[lane] = TakenAlone(supermesh, access);
                        ++kinds[std::min<std::size_t>(expected[lane].size(), 2)];
                    }
                    FourLaneSink sink;
                    TakenTogether(supermesh, together.access, points, sink);
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_EQ(sink.record.handed[lane], expected[lane])
                            << "lane " << lane << ": " << points.x[lane] << "," << points.y[lane] << "," << z
                            << " radius " << points.searchRadius[lane];
                    EXPECT_EQ(together.access.outputSamples.size, 0) << "nothing listed";
                    straight += sink.straight;
                    for (const Handed& h : sink.record.handed) throughTheInterface += int(h.size());
                    throughTheInterface -= sink.straight;
                }
    ExpectEveryKindOfReadMet(kinds, straight, throughTheInterface);
}

namespace {

// The gathering's steps as they stand, point by point with a fresh record: for each mesh, the polygons on
// the point's path through its table, the closest point among them, and the sample there at the scale the
// search radius gives; the averaging of the samples nearby where no mesh is found.
Handed LiterallyGathered(const TavrinSupermesh& supermesh, double x, double y, double z, float radius) {
    Gatherer g(x, y, z, radius);
    TavrinMeshAccessData& access = g.access;
    ResetArray(access.outputSamples);
    access.currentSamples = &access.outputSamples;
    bool anyFound = false;
    for (int32_t i = 0; i < supermesh.MeshCount(); ++i) {
        TavrinMesh& mesh = const_cast<TavrinMesh&>(supermesh.Mesh(i));
        access.currentMesh = &mesh;
        if (mesh.HoldsLiveLayerPaint() && access.liveLayer.Width() == 0) continue;
        access.lutCache.valid = false;
        ResetArray(access.polygonIndices);
        mesh.SuperLUT()->GetPolygonArray(float(x), float(y), float(z), access);
        if (access.polygonIndices.size == 0) continue;
        DX_Vertex out;
        if (!getClosestUVCoordinates(&access, unsigned(mesh.getPolygonCount()), mesh.getVertices(),
                                     mesh.getPolygons(), {x, y, z}, out, access.polygonIndices.items,
                                     unsigned(access.polygonIndices.size)))
            continue;
        const double scale = radius != 0.0f ? out.weightedRadius / radius : 1.0;
        mesh.GetSample(float(out.w.x), float(out.w.y), float(out.w.z), float(scale), access);
        anyFound = true;
    }
    if (!anyFound) supermesh.GetSamplesArrayByProximity(access);
    Handed handed;
    for (const TavrinGlimmetSampleData* s : access.outputSamples)
        handed.push_back(Paint(s->operation, &s->red, s->strength, s->distance));
    return handed;
}

Handed Gathered(Gatherer& g, const TavrinSupermesh& supermesh, double x, double y, double z) {
    g.access.x = x, g.access.y = y, g.access.z = z;
    Handed handed;
    for (const TavrinGlimmetSampleData* s : g.Gather(supermesh))
        handed.push_back(Paint(s->operation, &s->red, s->strength, s->distance));
    return handed;
}

}  // namespace

TEST(TavrinSupermesh, PaintBeyondTheSamplesBoundsOnABorderFanIsFound) {
    // Five cells, a thin sample at (0, 1): the fans around the rim extrapolate vertices past the real
    // samples with larger radii, and the query point lies beyond every real sample's sphere, on such a fan.
    SampleRun run{{OnCell(0, 0), OnCell(1, 0), OnCell(2, 0), OnCell(0, 1), OnCell(1, 1)}};
    run.samples[3].radius = 0.002f, run.samples[3].radiusSquared = 0.002f * 0.002f;
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    const double P[3] = {0.329, 0.31, 0.5};
    const Handed expected = LiterallyGathered(supermesh, P[0], P[1], P[2], 0.004f);
    ASSERT_EQ(expected.size(), 1u) << "the fixture's point lies on a fan";
    Gatherer g(0, 0, 0, 0.004f);
    EXPECT_EQ(Gathered(g, supermesh, P[0], P[1], P[2]), expected);
}

namespace {

// Three rows of six cells painted across a u seam: the reference x of columns 0 to 2 runs 0.97 to 0.99, that
// of columns 3 to 5 runs 0.005 to 0.025, while the cells sit side by side in the texture map.
SampleRun PaintAcrossASeam() {
    SampleRun run;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            TavrinGlimmetSampleData s = OnCell(x, y, 0.9f);
            s.refX = x < 3 ? 0.97f + 0.01f * float(x) : 0.005f + 0.01f * float(x - 3);
            run.samples.push_back(s);
        }
    return run;
}

}  // namespace

TEST(TavrinSupermesh, PaintAcrossASeamStaysOnBothSidesOfTheSeam) {
    const SampleRun run = PaintAcrossASeam();
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    ASSERT_EQ(supermesh.MeshCount(), 1);
    const TavrinMesh& mesh = supermesh.Mesh(0);
    ASSERT_GT(mesh.getPolygonCount(), 0);
    for (int32_t i = 0; i < mesh.getPolygonCount(); ++i) {
        const DX_Polygon& p = mesh.getPolygons()[i];
        const double xs[3] = {mesh.getVertices()[p.a].position.x, mesh.getVertices()[p.b].position.x,
                              mesh.getVertices()[p.c].position.x};
        EXPECT_LT(*std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3), 0.1) << "polygon " << i;
    }
    // Along the painted row: paint at and around the samples on both sides, none on the far side between.
    for (double x = 0.0; x <= 1.0; x += 0.0625) {
        Gatherer g(x, CellX(1.0), 0.5, 0.004f);
        const bool nearSamples = x < 0.04 || x > 0.96;
        EXPECT_EQ(g.Gather(supermesh).empty(), !nearSamples) << "x " << x;
    }
    for (double x : {0.975, 0.985, 0.01, 0.02})
        EXPECT_EQ(Gatherer(x, CellX(1.0), 0.5, 0.004f).Gather(supermesh).size(), 1u) << x;
}

namespace {

// A ragged disc of cells on a wavy surface, with holes and a second object's patch: beyond the rim, border
// fans reach past the samples' bounds.
SampleRun RaggedPaintWithHoles() {
    SampleRun run;
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float dx = float(x) - 19.5f, dy = float(y) - 19.5f;
            const float rim = 15.0f + 4.0f * jitter(rng);
            const bool hole = (x % 9 == 4 && y % 7 == 3) || (x > 22 && x < 26 && y > 8 && y < 12);
            if (dx * dx + dy * dy > rim * rim || hole) continue;
            TavrinGlimmetSampleData s = OnCell(x, y, float(x) / 40.0f);
            s.refZ = 0.5f + 0.01f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(y));
            s.radius = 0.006f + 0.004f * jitter(rng), s.radiusSquared = s.radius * s.radius;
            if (x > 28 && y > 24) s.materialId = Material(1, 0.25f, 0.5f, 0.5f);
            run.samples.push_back(s);
        }
    return run;
}

// The wavy surface of RaggedPaintWithHoles near a frame's point.
double RaggedSurface(int row, int column) {
    return 0.5 + 0.01 * std::sin(0.1 * column) * std::cos(0.2 * row / 3.0);
}

}  // namespace

TEST(TavrinSupermesh, AFrameSweepOverRaggedPaintWithHolesFindsWhatTheStepsFind) {
    // Swept as a render sweeps its frame, with one kept record.
    const SampleRun run = RaggedPaintWithHoles();
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    int painted = 0, differing = 0, points = 0;
    Gatherer sweep(0, 0, 0, 0.0033f);
    for (int row = -12; row < 132; row += kThinning)
        for (int column = -12; column < 132; ++column, ++points) {
            const double x = CellX(column / 3.0), y = CellX(row / 3.0);
            const double z = RaggedSurface(row, column);
            const Handed expected = LiterallyGathered(supermesh, x, y, z, 0.0033f);
            painted += expected.empty() ? 0 : 1;
            if (Gathered(sweep, supermesh, x, y, z) != expected) ++differing;
        }
    EXPECT_EQ(differing, 0) << "of " << points;
    EXPECT_GT(painted, points / 3);
}

TEST(TavrinSupermesh, PointsFewToATriangleAreSearchedInTheGridAndManyInAList) {
    // Rows swept over a wavy surface with holes by one record, which finds what a fresh record finds through
    // its list. In steps of a third of a cell the grid serves the points: the record gathers a list only for
    // the few the grid cannot settle alone (two triangles equally near, where only the list's order tells).
    // In steps of a twentieth of a cell it gathers lists, each serving many points.
    const SampleRun run = RaggedPaintWithHoles();
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    for (const int stepsACell : {3, 20}) {
        Gatherer kept(0, 0, 0, 0.004f);
        int found = 0, points = 0;
        for (int row = 0; row < 16; row += kThinning)
            for (int column = 0; column < 40 * stepsACell; ++column, ++points) {
                const double x = CellX(double(column) / stepsACell), y = CellX(row * 2.5);
                ASSERT_TRUE(KeptFindsWhatFreshFinds(kept, supermesh, x, y,
                                                    RaggedSurface(row * 7, column * 3 / stepsACell),
                                                    Material(0), found));
            }
        EXPECT_GT(found, points / 3) << stepsACell;
        const uint64_t gathered = kept.access.candidates.gathered;
        if (stepsACell == 3)
            EXPECT_LT(gathered * 10, uint64_t(points));
        else
            EXPECT_TRUE(gathered > 0 && gathered * 10 < uint64_t(points)) << gathered;
    }
}

TEST(TavrinSupermesh, FourPointsReadingPastTheLastColumnOrRowTakeWhatEachAloneTakes) {
    // Notches in the right and bottom edges of a full grid: their border fans reach past the last column
    // and row, where a read has no neighbour to the right or below (the cells beyond are the next row's).
    SampleRun run = FullGrid(8, 8);
    std::erase_if(run.samples, [](const TavrinGlimmetSampleData& s) {
        return (s.cellX == 7 && (s.cellY == 2 || s.cellY == 5)) ||
               (s.cellY == 7 && (s.cellX == 2 || s.cellX == 5));
    });
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    Gatherer alone(0, 0, 0, 0.004f), together(0, 0, 0, 0.004f);
    int painted = 0;
    for (int row = 0; row < 120; row += kThinning)
        for (int column = 0; column < 120; column += 4) {
            TavrinFourPoints four;
            Handed expected[4];
            for (int lane = 0; lane < 4; ++lane) {
                four.x[lane] = CellX((column + lane) / 14.0), four.y[lane] = CellX(row / 14.0);
                four.z[lane] = 0.5005, four.searchRadius[lane] = 0.004f;
                TavrinMeshAccessData& access = alone.access;
                access.x = four.x[lane], access.y = four.y[lane], access.z = four.z[lane];
                expected[lane] = TakenAlone(supermesh, access);
                painted += expected[lane].empty() ? 0 : 1;
            }
            FourLaneSink sink;
            together.access.sink = &sink.record;
            supermesh.ProduceSamplesFour(together.access, four, sink);
            together.access.sink = nullptr;
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ(sink.record.handed[lane], expected[lane])
                    << "row " << row << " column " << column + lane;
        }
    EXPECT_GT(painted * kThinning, 120 * 120 / 3);
}

TEST(TavrinSupermesh, AFrameSweptFourPointsAtATimeFindsWhatItFindsPointByPoint) {
    // Rows of points, jittered about the surface (some beyond every radius), looked up four at a time and
    // one by one, each form with a record kept over the sweep: over borders and holes, onto the second
    // object's patch and off the paint; every lane takes what its point alone takes. The points lie a 48th
    // of a cell apart (four mostly on one triangle), or 0.7 of a cell (each on a triangle of its own). The
    // records name no object, or the second object (whose own table serves its lookups).
    const SampleRun run = RaggedPaintWithHoles();
    TavrinSupermesh supermesh;
    supermesh.Init(run, nullptr);
    const struct {
        tavrin::TavrinMaterialID object;
        int paintedShare;  ///< at least one point in this many finds paint
    } objects[] = {{Material(0), 3}, {Material(1, 0.25f, 0.5f, 0.5f), 30}};
    for (const double apart : {1.0 / 48, 0.7})
        for (const auto& c : objects) {
            std::mt19937 rng(4);
            std::uniform_real_distribution<double> jitter(-1.0, 1.0);
            Gatherer alone(0, 0, 0, 0.0033f), together(0, 0, 0, 0.0033f);
            alone.access.material.materialId = together.access.material.materialId = c.object;
            int painted = 0, points = 0;
            const int inARow = int(48 / apart);
            for (int row = -12; row < 132; row += 2 * kThinning)
                for (int first = 0; first < inARow; first += 4) {
                    TavrinFourPoints four;
                    Handed expected[4];
                    for (int lane = 0; lane < 4; ++lane, ++points) {
                        const double along = (first + lane) * apart;
                        four.x[lane] = CellX(along - 4.0 + 0.2 * apart * jitter(rng)),
                        four.y[lane] = CellX(row / 3.0);
                        four.z[lane] = RaggedSurface(row, int(3 * along) - 12) +
                                       (lane == row % 5 ? 0.02 : 0.003) * jitter(rng);
                        four.searchRadius[lane] = 0.0033f;
                        TavrinMeshAccessData& access = alone.access;
                        access.x = four.x[lane], access.y = four.y[lane], access.z = four.z[lane];
                        expected[lane] = TakenAlone(supermesh, access);
                        painted += expected[lane].empty() ? 0 : 1;
                    }
                    FourLaneSink sink;
                    TakenTogether(supermesh, together.access, four, sink);
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_EQ(sink.record.handed[lane], expected[lane])
                            << apart << " apart, object " << int(c.object.flag) << ", lane " << lane << ": "
                            << four.x[lane] << "," << four.y[lane] << "," << four.z[lane];
                }
            EXPECT_GT(painted, points / c.paintedShare) << apart << " apart, object " << int(c.object.flag);
        }
}

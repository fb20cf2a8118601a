#include "glimmet/TavrinMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GlimmetTestData.h"
#include "glimmet/TavrinSupermesh.h"

using namespace glimmet_test;
using tavrin::TavrinGlimmetSampleData;

namespace {

struct Built {
    SampleRun run;
    TavrinMesh mesh;
    explicit Built(SampleRun samples) : run(std::move(samples)) { mesh.Init(run, 0, nullptr); }
};

// The sample a vertex's texture-map position names.
const TavrinGlimmetSampleData* NamedSample(const TavrinMesh& mesh, uint32_t vertex) {
    const DX_Vertex& v = mesh.getVertices()[vertex];
    return mesh.Cell(int32_t(v.w.x), int32_t(v.w.y)).sample;
}

struct Reader {
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    Reader() { access.dispenserHolder = &holder; }
};

}  // namespace

TEST(TavrinMesh, ShapesBuildTheirTrianglesAndPyramid) {
    SampleRun twoMaterials = FullGrid(2, 2);
    twoMaterials.samples[1].materialId = Material(1, 1, 0, 0);
    twoMaterials.samples[3].materialId = Material(1, 1, 0, 0);
    SampleRun zeroStrengthCorner = SampleRun{{OnCell(0, 0), OnCell(1, 0), OnCell(0, 1)}};
    zeroStrengthCorner.samples[1].strength = 0.0f;
    struct Case {
        const char* name;
        SampleRun run;
        int width, height, polygons, levels;
    } cases[] = {
        {"one sample", SampleRun{{OnCell(4, 7)}}, 1, 1, 0, 0},
        {"2x2 quad", FullGrid(2, 2), 2, 2, 2, 0},
        {"L of three cells", SampleRun{{OnCell(0, 0), OnCell(1, 0), OnCell(0, 1)}}, 2, 2, 3, 0},
        {"L with a border cell of no strength", zeroStrengthCorner, 2, 2, 2, 0},
        {"8x8", FullGrid(8, 8), 8, 8, 2 * 7 * 7, 2},
        {"two materials", twoMaterials, 2, 2, -1, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built(c.run);
        const TavrinMesh& mesh = built.mesh;
        EXPECT_EQ(mesh.Width(), c.width);
        EXPECT_EQ(mesh.Height(), c.height);
        EXPECT_EQ(mesh.LevelCount(), c.levels);
        EXPECT_EQ(mesh.getVertexCount(), int32_t(c.run.samples.size()));
        if (c.polygons >= 0) {
            EXPECT_EQ(mesh.getPolygonCount(), c.polygons);
        }
        for (int32_t i = 0; i < mesh.getPolygonCount(); ++i) {
            const DX_Polygon& p = mesh.getPolygons()[i];
            EXPECT_TRUE(p.box.r.positive());
            // No triangle joins two objects.
            const TavrinGlimmetSampleData* a = NamedSample(mesh, p.a);
            EXPECT_TRUE(tavrin::MatchObjectID(a->materialId, NamedSample(mesh, p.b)->materialId));
            EXPECT_TRUE(tavrin::MatchObjectID(a->materialId, NamedSample(mesh, p.c)->materialId));
        }
    }
    Built quad(FullGrid(2, 2));
    const DX_Polygon* p = quad.mesh.getPolygons();
    EXPECT_EQ(std::vector<uint32_t>({p[0].a, p[0].b, p[0].c, p[1].a, p[1].b, p[1].c}),
              std::vector<uint32_t>({0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(quad.mesh.TotalVertexCount(), 4);  // no border vertices
}

TEST(TavrinMesh, TheLaterSampleOnACellTakesItAndBothHaveVertices) {
    Built built(SampleRun{{OnCell(0, 0, 0.1f), OnCell(0, 0, 0.9f)}});
    EXPECT_EQ(built.mesh.GetTopLevelSampleQuant(0, 0)->red, 0.9f);
    EXPECT_EQ(built.mesh.TotalVertexCount(), 2);
}

TEST(TavrinMesh, TopLevelSamplesAreBilinearAndFadeWhereNeighboursAreMissing) {
    SampleRun run{
        {OnCell(0, 0, 0.0f), OnCell(1, 0, 1.0f), OnCell(0, 1, 0.0f), OnCell(1, 1, 1.0f), OnCell(2, 0, 1.0f)}};
    run.samples[3].strength = 0.0f;  // painted over with nothing
    // A blend carries its last contributor's identity: an ID alpha of its own on each sample tells it.
    for (std::size_t i = 0; i < run.samples.size(); ++i) run.samples[i].idAlpha = 0.125f * float(i + 1);
    Built built(run);
    Reader reader;
    struct Case {
        float u, v, red, strength;
    } cases[] = {
        {0.25f, 0.0f, 0.25f, 1.0f},  // between two painted cells
        {0.5f, 0.5f, 1.0f / 3,
         0.75f},                      // the fourth cell has no strength: colour renormalised, strength fades
        {1.5f, 0.5f, 1.0f, 0.5f},     // only (1, 0) and (2, 0) on the row above; (2, 1) is empty
        {1.0f, 0.5f, 1.0f, 0.5f},     // a whole column between rows: (1, 0) and the unpainted (1, 1) below
        {0.5f, 1.0f, 0.0f, 0.5f},     // a whole row between columns: (0, 1) and (1, 1), which is unpainted
        {2.5f, 0.0f, 1.0f, 0.5f},     // width - 1 < u < width: only the cell itself
        {0.25f, 1.5f, 0.0f, 0.375f},  // height - 1 < v < height: only the last row, (1, 1) unpainted
    };
    for (const Case& c : cases) {
        const TavrinGlimmetSampleData* s = built.mesh.GetTopLevelSample(c.u, c.v, 0.25f, reader.access);
        ASSERT_NE(s, nullptr) << c.u << " " << c.v;
        EXPECT_NEAR(s->red, c.red, 1e-6f) << c.u << " " << c.v;
        EXPECT_NEAR(s->strength, c.strength, 1e-6f) << c.u << " " << c.v;
        EXPECT_EQ(s->distance, 0.25f);
    }
    // On a whole column the column beyond does not count, not even with no weight: (1, 0) is the last.
    const TavrinGlimmetSampleData* column = built.mesh.GetTopLevelSample(1.0f, 0.5f, 0.25f, reader.access);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->idAlpha, run.samples[1].idAlpha);
    EXPECT_EQ(built.mesh.GetTopLevelSample(1, 0, 0, reader.access), built.mesh.GetTopLevelSampleQuant(1, 0));
    EXPECT_EQ(built.mesh.GetTopLevelSample(3.0f, 0, 0, reader.access), nullptr);
    EXPECT_EQ(built.mesh.GetTopLevelSample(3.5f, 0.5f, 0, reader.access), nullptr);  // past the last column
    EXPECT_EQ(built.mesh.GetTopLevelSample(0.5f, 2.5f, 0, reader.access), nullptr);  // past the last row
    EXPECT_EQ(built.mesh.GetTopLevelSample(-0.5f, 0, 0, reader.access), nullptr);
    reader.access.material.materialId = Material(1, 1, 1, 1);  // another object: nothing
    EXPECT_EQ(built.mesh.GetTopLevelSample(0.25f, 0, 0, reader.access), nullptr);
}

// Four reads between cells blend, lane for lane, what each read alone blends: past the last column and
// row too, where the quad has no neighbour to the right or below. A lane on a whole cell, or outside the
// map, leaves the four to the reads alone.
TEST(TavrinMesh, FourReadsBetweenCellsBlendWhatEachReadAloneBlends) {
    SampleRun run{
        {OnCell(0, 0, 0.0f), OnCell(1, 0, 1.0f), OnCell(0, 1, 0.0f), OnCell(1, 1, 1.0f), OnCell(2, 0, 1.0f)}};
    run.samples[3].strength = 0.0f;
    for (std::size_t i = 0; i < run.samples.size(); ++i) run.samples[i].idAlpha = 0.125f * float(i + 1);
    Built built(run);
    Reader reader, alone;
    struct Case {
        float u[4], v[4];
        bool between;
    } cases[] = {
        {{0.25f, 0.5f, 1.5f, 2.5f}, {0.0f, 0.5f, 0.5f, 0.0f}, true},
        {{2.5f, 2.75f, 0.25f, 1.5f}, {0.5f, 0.25f, 1.5f, 1.75f}, true},  // past the last column and row
        {{1.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.25f, 0.75f}, true},
        {{0.25f, 1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, 0.5f, 0.5f}, false},  // (1, 0) is a whole cell
        {{0.25f, 3.5f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.5f}, false},  // past the map
    };
    for (const Case& c : cases) {
        TavrinFourLaneReads lanes{};
        for (int lane = 0; lane < 4; ++lane)
            lanes.u[lane] = c.u[lane], lanes.v[lane] = c.v[lane], lanes.distance[lane] = 0.25f,
            lanes.scale[lane] = 1.0f;
        TavrinFourReads reads;
        ASSERT_EQ(built.mesh.FourQuadReads(lanes, reader.access, reads), c.between) << c.u[0];
        if (!c.between) continue;
        for (int lane = 0; lane < 4; ++lane) {
            tavrin::SamplePaint paint{};
            const TavrinGlimmetSampleData* model =
                reads.quads[lane]->BlendPaint(reads.fu[lane], reads.fv[lane], paint);
            const TavrinGlimmetSampleData* s =
                built.mesh.GetTopLevelSample(c.u[lane], c.v[lane], 0.25f, alone.access);
            ASSERT_EQ(model == nullptr, s == nullptr) << c.u[lane] << " " << c.v[lane];
            if (s == nullptr) continue;
            EXPECT_EQ(std::vector<float>(paint.colour, paint.colour + 4),
                      std::vector<float>(&s->red, &s->red + 4))
                << c.u[lane] << " " << c.v[lane];
            EXPECT_EQ(paint.strength, s->strength) << c.u[lane] << " " << c.v[lane];
            EXPECT_EQ(model->idAlpha, s->idAlpha) << c.u[lane] << " " << c.v[lane];
            EXPECT_EQ(reads.distance[lane], 0.25f);
        }
    }
}

// Four reads in turn, each lane blending what a read alone blends: four on the quad the last read took (A,
// from cell (1, 0)), then fours whose last lane reads A again while the others read the quad below A (in
// A's column, with cells below it too) or quads kept from earlier reads or refilled, and four on the quad
// below A.
TEST(TavrinMesh, FourReadsInTurnBlendWhatEachReadAloneBlends) {
    SampleRun run{{OnCell(0, 0, 0.0f), OnCell(1, 0, 1.0f), OnCell(0, 1, 0.5f), OnCell(1, 1, 0.25f),
                   OnCell(2, 0, 0.75f), OnCell(1, 2, 0.6f)}};
    Built built(run);
    Reader reader, alone;
    const float a[2] = {1.5f, 0.5f}, below[2] = {1.5f, 1.5f}, b[2] = {0.25f, 0.0f}, c[2] = {0.5f, 1.5f};
    const float* fours[][4] = {
        {b, b, b, a}, {a, a, a, a}, {below, below, below, a}, {b, c, a, a}, {below, below, below, below}};
    for (const auto& four : fours) {
        TavrinFourLaneReads lanes{};
        for (int lane = 0; lane < 4; ++lane)
            lanes.u[lane] = four[lane][0], lanes.v[lane] = four[lane][1], lanes.distance[lane] = 0.25f,
            lanes.scale[lane] = 1.0f;
        TavrinFourReads reads;
        ASSERT_TRUE(built.mesh.FourQuadReads(lanes, reader.access, reads));
        for (int lane = 0; lane < 4; ++lane) {
            tavrin::SamplePaint paint{};
            ASSERT_NE(reads.quads[lane]->BlendPaint(reads.fu[lane], reads.fv[lane], paint), nullptr);
            const TavrinGlimmetSampleData* s =
                built.mesh.GetTopLevelSample(lanes.u[lane], lanes.v[lane], 0.25f, alone.access);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::vector<float>(paint.colour, paint.colour + 4),
                      std::vector<float>(&s->red, &s->red + 4))
                << lane;
        }
    }
}

// Reads moving right a cell at a time, as where cells are about a pixel wide (each quad the right neighbour
// of the quad read before, whose right column it shares), blend what a read alone blends: over a cell of no
// strength, a hole, a cell of another object, the last column and the last row, read by one read at a time
// and four at once, and with the material changed between neighbours.
TEST(TavrinMesh, ReadsMovingRightBlendWhatAReadAloneBlends) {
    SampleRun run = FullGrid(5, 3);
    for (std::size_t i = 0; i < run.samples.size(); ++i) run.samples[i].idAlpha = 0.0625f * float(i + 1);
    run.samples[5 + 2].strength = 0.0f;                    // (2, 1)
    run.samples[5 + 1].materialId = Material(1, 1, 0, 0);  // (1, 1): another object
    run.samples.erase(run.samples.begin() + 3);            // (3, 0): a hole
    Built built(run);
    const tavrin::TavrinMaterialID objects[2] = {Material(0), Material(1, 1, 0, 0)};
    // What a reader that read nothing before reads at (u, v) for the material.
    const auto alone = [&](float u, float v, const tavrin::TavrinMaterialID& material) {
        Reader fresh;
        fresh.access.material.materialId = material;
        const TavrinGlimmetSampleData* s = built.mesh.GetTopLevelSample(u, v, 0.25f, fresh.access);
        return s != nullptr ? std::optional<TavrinGlimmetSampleData>(*s) : std::nullopt;
    };
    const auto expectSame = [](const TavrinGlimmetSampleData* s,
                               const std::optional<TavrinGlimmetSampleData>& expected, const float* colour,
                               float strength) {
        ASSERT_EQ(s == nullptr, !expected);
        if (s == nullptr) return;
        EXPECT_EQ(std::vector<float>(colour, colour + 4),
                  std::vector<float>(&expected->red, &expected->red + 4));
        EXPECT_EQ(strength, expected->strength);
        EXPECT_EQ(s->idAlpha, expected->idAlpha);
    };
    // Rows of reads: u's fraction and v at even and odd x, and whether the material changes at odd x.
    const struct {
        const char* name;
        float fu[2], v[2];
        bool changeMaterial;
    } rows[] = {{"first row", {0.5f, 0.5f}, {0.25f, 0.25f}, false},
                {"middle row", {0.5f, 0.5f}, {1.5f, 1.5f}, false},
                {"last row", {0.5f, 0.5f}, {2.75f, 2.75f}, false},
                {"the material changing", {0.5f, 0.5f}, {1.5f, 1.5f}, true},
                {"below read or not", {0.5f, 0.5f}, {1.0f, 1.5f}, false},
                {"right read or not", {0.0f, 0.5f}, {1.5f, 1.5f}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reader reader;
        for (int x = 0; x < 5; ++x) {
            const float u = float(x) + row.fu[x & 1], v = row.v[x & 1];
            const tavrin::TavrinMaterialID& material = objects[row.changeMaterial ? x & 1 : 0];
            reader.access.material.materialId = material;
            const TavrinGlimmetSampleData* s = built.mesh.GetTopLevelSample(u, v, 0.25f, reader.access);
            SCOPED_TRACE(x);
            expectSame(s, alone(u, v, material), s != nullptr ? &s->red : nullptr,
                       s != nullptr ? s->strength : 0.0f);
        }
    }
    for (const float v : {0.25f, 1.5f, 2.75f}) {
        SCOPED_TRACE("four at once, v " + std::to_string(v));
        Reader reader;
        for (const float first : {0.25f, 1.25f}) {
            TavrinFourLaneReads lanes{};
            for (int lane = 0; lane < 4; ++lane)
                lanes.u[lane] = first + float(lane), lanes.v[lane] = v, lanes.distance[lane] = 0.25f,
                lanes.scale[lane] = 1.0f;
            TavrinFourReads reads;
            ASSERT_TRUE(built.mesh.FourQuadReads(lanes, reader.access, reads));
            for (int lane = 0; lane < 4; ++lane) {
                tavrin::SamplePaint paint{};
                const TavrinGlimmetSampleData* model =
                    reads.quads[lane]->BlendPaint(reads.fu[lane], reads.fv[lane], paint);
                SCOPED_TRACE(lanes.u[lane]);
                expectSame(model, alone(lanes.u[lane], v, objects[0]), paint.colour, paint.strength);
            }
        }
    }
}

// Every field of a blended sample, against the blend written out: sums of the weighted colour, position
// and radius over the painted neighbours, divided by their weight; strength summed, not divided; operation,
// material block and group of the last contributor; cell 0; radius squared of the blended radius.
TEST(TavrinMesh, ABlendedTopLevelSampleCarriesEveryField) {
    SampleRun run{{OnCell(0, 0, 0.2f), OnCell(1, 0, 0.6f), OnCell(0, 1, 0.4f), OnCell(1, 1, 0.9f)}};
    for (int i = 0; i < 4; ++i) {
        TavrinGlimmetSampleData& s = run.samples[std::size_t(i)];
        s.green = 0.1f * float(i + 1), s.blue = 0.3f, s.alpha = 0.5f + 0.1f * float(i);
        s.strength = 0.25f * float(i + 1), s.refW = float(i), s.operation = i + 1, s.idAlpha = 0.125f;
    }
    SampleRun sparseRun = run;
    // 4001 x 4001 cells, more than a dense map takes for 5 samples: only the painted cells are kept.
    sparseRun.samples.push_back(OnCell(4000, 4000));
    Built built(run), sparse(sparseRun);
    Reader reader;
    const float fu = 0.375f, fv = 0.75f;
    const float weights[4] = {(1 - fu) * (1 - fv), (1 - fu) * fv, fu * (1 - fv), fu * fv};
    const int order[4] = {0, 2, 1, 3};  // (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1)
    TavrinGlimmetSampleData expected;
    float total = 0;
    for (int k = 0; k < 4; ++k) {
        const TavrinGlimmetSampleData& s = run.samples[std::size_t(order[k])];
        const float w = weights[k];
        for (int c = 0; c < 4; ++c)
            (&expected.red)[c] += w * (&s.red)[c], (&expected.refX)[c] += w * (&s.refX)[c];
        expected.strength += w * s.strength, expected.radius += w * s.radius, total += w;
        expected.operation = s.operation, expected.materialId = s.materialId, expected.idAlpha = s.idAlpha;
        expected.meshGroup = s.meshGroup;
    }
    for (int c = 0; c < 4; ++c) (&expected.red)[c] *= 1 / total, (&expected.refX)[c] *= 1 / total;
    expected.radius *= 1 / total, expected.radiusSquared = expected.radius * expected.radius;
    expected.distance = 0.5f;
    for (const Built* mesh : {&built, &sparse}) {
        const TavrinGlimmetSampleData* s = mesh->mesh.GetTopLevelSample(fu, fv, 0.5f, reader.access);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::memcmp(s, &expected, sizeof expected), 0) << (mesh == &sparse ? "sparse" : "dense");
        EXPECT_EQ(s->operation, 4);
        EXPECT_EQ(s->cellX, 0);
    }
    // Positions a broken pass or lookup can give are refused, never read.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(built.mesh.GetTopLevelSample(bad, 0.5f, 0, reader.access), nullptr) << bad;
        EXPECT_EQ(built.mesh.GetTopLevelSample(0.5f, bad, 0, reader.access), nullptr) << bad;
    }
}

// A record keeps the cells of its last bilinear read for the next read of that quad. Whatever was read
// before (the same quad for another material or on another mesh, or with its right or lower cells left out),
// every read gives, byte for byte, what a fresh record gives.
TEST(TavrinMesh, AReadAfterAnyOtherGivesWhatAFreshRecordGives) {
    SampleRun run = FullGrid(4, 3);
    for (TavrinGlimmetSampleData& s : run.samples) {
        s.green = 0.1f * float(s.cellY), s.blue = 0.05f * float(s.cellX + s.cellY);
        if (s.cellX == 2) s.materialId = Material(1, 0.5f);  // another object on column 2
    }
    run.samples[5].strength = 0.0f;  // cell (1, 1)
    SampleRun otherRun = FullGrid(4, 3);
    for (TavrinGlimmetSampleData& s : otherRun.samples) s.red += 0.25f;
    Built built(run), other(otherRun);
    const tavrin::TavrinMaterialID none = Material(0), object = Material(1, 0.5f);
    struct Read {
        const Built* mesh;
        float u, v;
        tavrin::TavrinMaterialID material;
    } reads[] = {
        // The same quad again, then for the other object, on the other mesh, and for no object there.
        {&built, 1.5f, 0.5f, none},
        {&built, 1.25f, 0.75f, none},
        {&built, 1.25f, 0.75f, object},
        {&other, 1.25f, 0.75f, object},
        {&other, 1.25f, 0.75f, none},
        // fu 0 leaves the right-hand cells out, then a read of the quad takes them.
        {&built, 0.0f, 0.5f, none},
        {&built, 0.5f, 0.5f, none},
        // fv 0 leaves the lower cells out, then a read of the quad takes them.
        {&built, 1.5f, 0.5f, none},
        {&built, 0.5f, 0.0f, none},
        {&built, 0.5f, 0.5f, none},
        // The quad below, the one to its right, the last column and row.
        {&built, 0.5f, 1.5f, none},
        {&built, 1.5f, 1.5f, none},
        {&built, 3.5f, 2.5f, none},
        {&built, 2.5f, 1.5f, object},
        {&built, 0.5f, 0.5f, object},
        {&built, 0.5f, 0.5f, none},
    };
    Reader reader;
    for (const Read& r : reads) {
        reader.access.material.materialId = r.material;
        Reader fresh;
        fresh.access.material.materialId = r.material;
        const TavrinGlimmetSampleData* kept = r.mesh->mesh.GetTopLevelSample(r.u, r.v, 0.5f, reader.access);
        const TavrinGlimmetSampleData* alone = r.mesh->mesh.GetTopLevelSample(r.u, r.v, 0.5f, fresh.access);
        const std::string where = std::to_string(r.u) + ", " + std::to_string(r.v) +
                                  (r.mesh == &other ? " other mesh" : "") +
                                  (r.material.flag ? " object" : "");
        ASSERT_EQ(kept == nullptr, alone == nullptr) << where;
        if (kept != nullptr) {
            EXPECT_EQ(std::memcmp(kept, alone, sizeof *kept), 0) << where;
        }
    }
}

namespace {

// What a read for a sink handed over: the model's identity (its ID alpha), the colour and the strength.
class PaintSink final : public TavrinSampleSink {
  public:
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength, float) override {
        taken = true, idAlpha = model.idAlpha, std::memcpy(paint, colour, sizeof(float) * 4),
        paint[4] = strength;
    }
    bool taken = false;
    float idAlpha = 0;
    float paint[5] = {};
};

}  // namespace

// A read for a render's sink blends a quad's samples apart from the sample read, with its kept quad's paint
// laid out for it, and hands over bit for bit the colour, strength and identity of the sample read's blend:
// with unpainted and missing neighbours, another object's cells, colours of -0 (a sum of them is +0) and
// large colours, whatever quad the record kept before.
TEST(TavrinMesh, ASinkReadHandsOverTheSampleReadsBlendBitForBit) {
    SampleRun run = FullGrid(5, 4);
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        TavrinGlimmetSampleData& s = run.samples[i];
        s.green = i % 3 == 0 ? 3e37f : 0.1f * float(s.cellY), s.blue = -0.0f,
        s.alpha = 0.25f + 0.03f * float(i);
        s.strength = 0.5f + 0.02f * float(i), s.idAlpha = float(i + 1);
        if (s.cellX == 3) s.materialId = Material(1, 0.5f);  // another object on column 3
    }
    run.samples[6].strength = 0.0f;               // cell (1, 1) painted over with nothing
    run.samples[8].strength = 0.0f;               // cell (3, 1)
    run.samples.erase(run.samples.begin() + 12);  // cell (2, 2) empty
    Built built(run);
    Reader sunk;
    int taken = 0, blended = 0;
    for (const tavrin::TavrinMaterialID& material : {Material(0), Material(1, 0.5f)})
        for (int step = 0; step < 400; ++step) {
            // Positions spread over the map and off it, mostly fractional, some whole, revisiting quads.
            const float u = float((step * 37) % 23) * 0.25f - 0.5f,
                        v = float((step * 11) % 19) * 0.25f - 0.5f;
            Reader fresh;
            fresh.access.material.materialId = sunk.access.material.materialId = material;
            const TavrinGlimmetSampleData* read = built.mesh.GetTopLevelSample(u, v, 0.5f, fresh.access);
            PaintSink sink;
            sunk.access.sink = &sink;
            built.mesh.GetSample(u, v, 0.5f, 1.0f, sunk.access);
            sunk.access.sink = nullptr;
            const std::string where =
                std::to_string(u) + ", " + std::to_string(v) + " object " + std::to_string(material.flag);
            ASSERT_EQ(sink.taken, read != nullptr) << where;
            if (read == nullptr) continue;
            const float expected[5] = {read->red, read->green, read->blue, read->alpha, read->strength};
            EXPECT_EQ(std::memcmp(sink.paint, expected, sizeof expected), 0) << where;
            EXPECT_EQ(sink.idAlpha, read->idAlpha) << where;
            ++taken;
            blended += u != std::floor(u) || v != std::floor(v);
        }
    EXPECT_GT(blended, 100);
    EXPECT_GT(taken, blended);
}

TEST(TavrinMesh, AMeshWithoutSamplesGivesNoSample) {
    // Made from an empty run, or never made: no position of its map holds paint, at any scale.
    TavrinMesh fromEmptyRun;
    fromEmptyRun.InitFromRun({}, nullptr);
    const TavrinMesh neverMade;
    for (const TavrinMesh* mesh : {static_cast<const TavrinMesh*>(&fromEmptyRun), &neverMade}) {
        for (const float scale : {1.0f, 0.25f}) {
            Reader reader;
            mesh->GetSample(0.0f, 0.0f, 0.0f, scale, reader.access);
            mesh->GetSample(0.5f, 0.25f, 0.0f, scale, reader.access);
            EXPECT_EQ(reader.access.outputSamples.size, 0) << scale;
        }
    }
}

TEST(TavrinMesh, TheScaleChoosesThePyramidLevels) {
    Built built(FullGrid(8, 8));  // red = column / 8; levels 4x4, 2x2 (and 1x1, not sampled)
    ASSERT_EQ(built.mesh.LevelCount(), 2);
    struct Case {
        float scale, red;
    } cases[] = {
        {1.0f, 0.5f},                         // full resolution: cell (4, 4)
        {4.0f, 0.5f},                         // magnified
        {0.75f, 0.5f * 2 / 3 + 0.4375f / 3},  // between the cells and level 1
        {0.5f, 4.5f / 8},                     // level 1 alone, pixel (2, 2)
        {0.25f, 5.5f / 8},                    // level 2 alone, pixel (1, 1)
        {0.1f, 5.5f / 8},                     // beyond the last usable level: that level
    };
    for (const Case& c : cases) {
        Reader reader;
        ResetArray(reader.access.outputSamples);
        built.mesh.GetSample(4.0f, 4.0f, 0.125f, c.scale, reader.access);
        ASSERT_EQ(reader.access.outputSamples.size, 1) << c.scale;
        const TavrinGlimmetSampleData* s = reader.access.outputSamples.items[0];
        EXPECT_NEAR(s->red, c.red, 1e-5f) << c.scale;
        EXPECT_EQ(s->distance, 0.125f);
        EXPECT_NE(s, built.mesh.GetTopLevelSampleQuant(4, 4));  // never the mesh's own sample
    }
}

TEST(TavrinMesh, ExtrapolationRules) {
    auto sample = [](float colour, float strength, float position, float radius) {
        TavrinGlimmetSampleData s = At(position, position, position, radius);
        s.red = s.green = s.blue = s.alpha = colour;
        s.strength = strength;
        return s;
    };
    struct Case {
        const char* name;
        TavrinGlimmetSampleData a, b;
        float red, strength, position, radius;
    } cases[] = {
        {"both live", sample(0.6f, 0.5f, 0.4f, 0.02f), sample(0.4f, 0.25f, 0.3f, 0.01f), 0.8f, 0.75f, 0.5f,
         0.03f},
        {"clamped to 0..1", sample(0.9f, 0.9f, 0.9f, 0.02f), sample(0.1f, 0.1f, 0.1f, 0.02f), 1.0f, 1.0f,
         1.0f, 0.02f},
        {"only a live", sample(0.6f, 0.4f, 0.5f, 0.02f), sample(0.2f, 0.0f, 0.5f, 0.02f), 0.6f, 0.8f, 0.5f,
         0.02f},
        {"only b live", sample(0.6f, 0.0f, 0.5f, 0.02f), sample(0.2f, 0.5f, 0.5f, 0.02f), 0.2f, 0.0f, 0.5f,
         0.02f},
        // A shrinking radius keeps half of a's instead of reaching 0 or below.
        {"radius floor", sample(0.5f, 0.5f, 0.5f, 0.01f), sample(0.5f, 0.5f, 0.5f, 0.03f), 0.5f, 0.5f, 0.5f,
         0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinGlimmetSampleData out = c.a;
        ExtrapolateSamples(out, c.a, c.b, 1.0f);
        EXPECT_NEAR(out.red, c.red, 1e-6f);
        EXPECT_NEAR(out.strength, c.strength, 1e-6f);
        EXPECT_NEAR(out.refX, c.position, 1e-6f);
        EXPECT_NEAR(out.radius, c.radius, 1e-6f);
        EXPECT_FLOAT_EQ(out.radiusSquared, out.radius * out.radius);
    }
    TavrinGlimmetSampleData dead = sample(0.5f, 0.0f, 0.5f, 0.02f), out = dead;
    ExtrapolateSamples(out, dead, dead, 1.0f);
    EXPECT_EQ(out.alpha, 0.0f);
    EXPECT_EQ(out.strength, 0.0f);
    EXPECT_FLOAT_EQ(ExtrapolateUnclamped(0.2f, 0.6f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ExtrapolateClamped(0.2f, 0.8f, 1.0f), 1.0f);
    EXPECT_FALSE(ExtrapolateSamples(out, TextureMapPoint{}, TextureMapPoint{&dead, 0}, 1.0f));
}

TEST(TavrinMesh, ACornerIsSynthesisedBeyondTheMidpointOfItsEdgeNeighbours) {
    // Cell (1, 1) has only its upper and left neighbours; its quad fails and its fan synthesises the rest.
    // The far cell (3, 3) widens the map so that (1, 1) heads a quad.
    Built built(SampleRun{{OnCell(1, 0), OnCell(0, 1), OnCell(1, 1), OnCell(3, 3)}});
    const TavrinMesh& mesh = built.mesh;
    bool upperLeft = false;
    for (int32_t i = mesh.getVertexCount(); i < mesh.TotalVertexCount(); ++i) {
        const DX_Vertex& v = mesh.getVertices()[i];
        if (v.w.x != 1.0 || v.w.y != 1.0) continue;
        EXPECT_FALSE(std::fabs(v.position.x - 0.315) < 1e-4 && std::fabs(v.position.y - 0.315) < 1e-4)
            << "corner folded back over the centre";
        upperLeft =
            upperLeft || (std::fabs(v.position.x - 0.30) < 1e-4 && std::fabs(v.position.y - 0.30) < 1e-4);
    }
    EXPECT_TRUE(upperLeft);
}

TEST(TavrinMesh, CellsAtBothEndsOfTheInt16RangeKeepOnlyTheirCells) {
    Built built(SampleRun{{OnCell(-32768, -32768), OnCell(32767, 32767)}});
    const TavrinMesh& mesh = built.mesh;
    EXPECT_EQ(mesh.Width(), 65536);
    EXPECT_EQ(mesh.Height(), 65536);
    EXPECT_EQ(mesh.GetTopLevelSampleQuant(0, 0), built.run.Sample(0));
    EXPECT_EQ(mesh.GetTopLevelSampleQuant(65535, 65535), built.run.Sample(1));
    EXPECT_EQ(mesh.GetTopLevelSampleQuant(1, 0), nullptr);
    EXPECT_EQ(mesh.getPolygonCount(), 0);
    // The levels keep only their pixels with entries too: 16 levels, the coarsest not sampled.
    EXPECT_EQ(mesh.LevelCount(), 15);
    const MultiLayerGlueMap& first = *mesh.GlueMaps().levels[0];
    EXPECT_FALSE(first.IsDense());
    EXPECT_EQ(first.EntryCount(0, 0), 1);
    EXPECT_EQ(first.EntryCount(32767, 32767), 1);
    EXPECT_EQ(first.EntryCount(1, 0), 0);
    tavrin::MinimalSampleData out;
    EXPECT_TRUE(first.GetSubpixel(32767.0f, 32767.0f, Material(0), out));
    EXPECT_FLOAT_EQ(out.red, 0.5f);
}

TEST(TavrinMesh, InitTakesOneRunOfAMeshGroup) {
    SampleRun run{{OnCell(0, 0, 0, 4), OnCell(1, 0, 0, 4), OnCell(0, 0, 0, 2), OnCell(3, 0, 0, 4)}};
    TavrinMesh first, second, third;
    EXPECT_EQ(first.Init(run, 0, nullptr), 2u);
    EXPECT_EQ(second.Init(run, 2, nullptr), 3u);
    EXPECT_EQ(third.Init(run, 3, nullptr), 4u);
    EXPECT_EQ(first.SampleCount(), 2);
    gx::math3d::vector centre, half;
    first.getBoundingBox(centre, half);
    EXPECT_NEAR(centre.x, 0.305, 1e-6);
    EXPECT_NEAR(half.x, 0.005 + 0.008, 1e-6);
}

TEST(TavrinMesh, MayReachHoldsEveryTrianglesBoxAndEverySampleInReach) {
    // Points all around a tilted grid, and around a ragged patch whose border fans reach past its samples:
    // wherever a triangle's box holds the point, or a sample lies within the reach, the mesh may be reached;
    // far away it may not.
    glimmet_test::SampleRun grid = glimmet_test::FullGrid(5, 4);
    for (std::size_t i = 0; i < grid.samples.size(); ++i) grid.samples[i].refZ += 0.003f * float(i % 7);
    glimmet_test::SampleRun ragged{{OnCell(0, 0), OnCell(1, 0), OnCell(2, 0), OnCell(0, 1), OnCell(1, 1),
                                    OnCell(3, 2), OnCell(2, 2), OnCell(1, 3)}};
    ragged.samples[3].radius = 0.002f, ragged.samples[3].radiusSquared = 0.002f * 0.002f;
    for (const glimmet_test::SampleRun* run : {&grid, &ragged}) {
        TavrinMesh mesh;
        mesh.Init(*run, 0, nullptr);
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> around(0.28, 0.36), depth(0.48, 0.54);
        int inside = 0;
        for (int q = 0; q < 20000; ++q) {
            const gx::math3d::vector P{around(rng), around(rng), depth(rng)};
            const double reach = q % 2 == 0 ? 0.0 : 0.01;
            bool needed = false;
            for (int32_t i = 0; i < mesh.getPolygonCount(); ++i)
                needed = needed || mesh.getPolygons()[i].box.contains(P);
            for (const auto& s : run->samples) {
                const double d = std::sqrt(Distance3DUnrooted(P.x, P.y, P.z, s.refX, s.refY, s.refZ));
                needed = needed || d < reach;
            }
            if (needed) {
                ++inside;
                ASSERT_TRUE(mesh.MayReach(P.x, P.y, P.z, reach)) << q;
            }
        }
        EXPECT_GT(inside, 1000);
        EXPECT_FALSE(mesh.MayReach(0.1, 0.3, 0.5, 0.01));
        EXPECT_FALSE(mesh.MayReach(0.32, 0.32, 0.9, 0.0));
        EXPECT_FALSE(mesh.MayReach(0.32, 0.32, std::nan(""), 0.0));
    }
}

TEST(TavrinMesh, APointWhoseRoundingInsideBoundsHoldsLiesInsideTheBounds) {
    // The bounds are the samples' single-precision ends, position -+ radius. Doubles a hair beyond an end
    // round onto it: InsideBounds must leave them out, and take in every float strictly inside.
    glimmet_test::SampleRun run = glimmet_test::FullGrid(5, 4);
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        run.samples[i].refZ += 0.003f * float(i % 7);
        run.samples[i].radius = 0.006f + 0.001f * float(i % 3);
    }
    TavrinMesh mesh;
    mesh.Init(run, 0, nullptr);
    const TavrinPathReach& inside = mesh.InsideBounds();
    for (int axis = 0; axis < 3; ++axis) {
        float lo = HUGE_VALF, hi = -HUGE_VALF;
        for (const TavrinGlimmetSampleData& s : run.samples) {
            const float position = axis == 0 ? s.refX : axis == 1 ? s.refY : s.refZ;
            lo = std::min(lo, position - s.radius), hi = std::max(hi, position + s.radius);
        }
        const float centre[3] = {0.32f, 0.315f, 0.5f};  // inside on every axis
        const auto holds = [&](double p) {
            float point[3] = {centre[0], centre[1], centre[2]};
            point[axis] = float(p);
            return inside.Holds(point[0], point[1], point[2]);
        };
        const double below = std::nextafter(double(lo), 0.0), above = std::nextafter(double(hi), 1.0);
        const struct {
            double p;
            bool held;
        } cases[] = {
            {below, false},  // rounds onto the low end
            {double(lo), false},
            {std::nextafter(double(lo), 1.0), false},  // rounds onto the low end too
            {double(std::nextafter(lo, 1.0f)), true},  // the first float above it
            {double(std::nextafter(hi, 0.0f)), true},  // the last float below the high end
            {std::nextafter(double(hi), 0.0), false},  // inside, but rounds onto the high end
            {double(hi), false},
            {above, false},  // rounds onto the high end
        };
        for (const auto& c : cases) {
            EXPECT_EQ(holds(c.p), c.held) << "axis " << axis << " at " << c.p;
            if (holds(c.p)) {
                EXPECT_TRUE(c.p >= double(lo) && c.p <= double(hi)) << "axis " << axis;
            }
        }
    }
}

// Live paint seen smaller than the live layer is read as the mean over a square of live-layer pixels,
// centred where the bilinear read of paint seen larger is centred: pixel i's centre lies at i. On a ramp
// both give the ramp's value at the cell, at every size, so that the colour does not step by half a pixel
// where the read changes from one to the other.
TEST(TavrinMesh, LivePaintIsReadCentredOnItsCellAtEverySize) {
    SampleRun run;
    for (int y = 2; y <= 4; ++y)
        for (int x = 4; x <= 6; ++x) {
            TavrinGlimmetSampleData s = OnCell(x, y);
            s.operation = kLiveLayerOperation;
            run.samples.push_back(s);
        }
    Built built(run);
    std::vector<PF_PixelFloat> ramp;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ramp.push_back({1.0f, float(x), float(y), 0.5f});
    for (const float scale : {2.0f, 1.0f, 0.5f, 0.25f}) {
        Reader reader;
        reader.access.liveLayer.Init(ramp.data(), 16, 16, 16, OX_GenericImageBuffer::kFloatBitsPerPixel);
        built.mesh.GetSample(1.0f, 1.0f, 0.0f, scale, reader.access);  // cell (5, 3)
        ASSERT_EQ(reader.access.outputSamples.size, 1) << scale;
        EXPECT_NEAR(reader.access.outputSamples.items[0]->red, 5.0f, 1e-5f) << scale;
        EXPECT_NEAR(reader.access.outputSamples.items[0]->green, 3.0f, 1e-5f) << scale;
    }
}

/*
 * Tests the grab that turns the painted cells of a stroke layer into glimmet samples placed by a
 * float UV pass. The cases cover the fields each sample copies, the radius rule built from
 * neighbour distances and the dominant UV step, splits by an ID pass, pixels without usable
 * surface, offset passes, which draw operations add samples and errors from a row pass. Further
 * tables cover the overreach, dominant-value and tuning-parser helpers. The helpers build a UV
 * pass whose values grow by a known step per column and row, and a layer whose merge grid points
 * into a bank of stroke samples. Each grab runs with a serial driver or one backed by a thread
 * pool, and the overreach table fills its cells row by row before it queries them.
 */
#include "GlimmetGrab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/OX_Multithread.h"

using namespace tavrin;

namespace {

// Runs every row on the calling thread, so a grab that takes this driver gives a fixed reference
// result.
PF_Err Serial(int count, const RowPassFunction& item) {
    return SerialRows(count, item);
}

// A float pass image of the layer's size by default; pixels are set by the tests.
struct Pass {
    // The size is computed in size_t, so the int32_t product cannot overflow before the
    // allocation.
    Pass(int32_t w, int32_t h) : width(w), height(h), pixels(std::size_t(w) * h) {}
    PF_PixelFloat& At(int32_t x, int32_t y) { return pixels[std::size_t(y) * width + x]; }
    GlimmetPassView View(int32_t originX = 0, int32_t originY = 0) const {
        // The row stride equals the width, and the origin places pass pixel (0, 0) at that layer
        // pixel.
        return {pixels.data(), width, height, width, originX, originY};
    }
    int32_t width, height;
    std::vector<PF_PixelFloat> pixels;
};

// UV that steps 0.01 a column and 0.03 a row: two different neighbour distances.
constexpr float kStepX = 0.01f, kStepY = 0.03f;
PF_PixelFloat Surface(int32_t x, int32_t y, float z = 0.5f) {
    // Red and green hold the reference x and y, blue the depth and alpha 1 marks surface; e.g.
    // pixel (3, 2) maps to (0.03, 0.06, 0.5).
    return PF_PixelFloat{1.0f, x * kStepX, y * kStepY, z};
}

// The merge grid of a layer with stroke samples where the tests put them.
struct StrokeLayer {
    explicit StrokeLayer(int32_t w, int32_t h) : width(w), height(h), cells(std::size_t(w) * h, nullptr) {
        // Reserving the full grid keeps push_back in Paint from reallocating, which would leave
        // the pointers already stored in cells dangling; at most width x height samples fit.
        bank.reserve(cells.size());
    }
    void Paint(int32_t x, int32_t y, float alpha = 0.8f, int32_t op = kDrawOpDraw) {
        // The stroke colour (0.25, 0.5, 0.75, 1) and its alpha reappear in the grabbed sample as
        // red and strength.
        bank.push_back(TavrinSampleBasicData{0.25f, 0.5f, 0.75f, 1.0f, int16_t(x), int16_t(y), alpha, op});
        // Painting the same cell twice repoints it to the newer sample, and the older one stays
        // unused in the bank.
        cells[std::size_t(y) * width + x] = &bank.back();
    }
    void PaintBlock(int32_t x0, int32_t y0, int32_t n) {
        for (int32_t y = y0; y < y0 + n; ++y)
            for (int32_t x = x0; x < x0 + n; ++x) Paint(x, y);
    }
    GlimmetGrabInput Input(const Pass& uv, StrokeGrabRect rect) const {
        GlimmetGrabInput in;
        // The grid spans every cell starting from place 0, so a cell index equals y times width
        // plus x.
        in.stroke = PreviewSampleGrid{cells.data(), 0, int64_t(cells.size())};
        in.gridWidth = width;
        in.rect = rect;
        in.uv = uv.View();
        // An arbitrary group that the tests expect to find unchanged on every sample.
        in.meshGroup = 7;
        return in;
    }
    int32_t width, height;
    std::vector<TavrinSampleBasicData> bank;
    std::vector<const TavrinSampleBasicData*> cells;
};

Pass UVLayer(int32_t w, int32_t h) {
    Pass uv(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) uv.At(x, y) = Surface(x, y);
    return uv;
}

// A linear search that returns null when no sample carries that cell.
const TavrinGlimmetSampleData* SampleAt(const std::vector<TavrinGlimmetSampleData>& samples, int32_t x,
                                        int32_t y) {
    for (const auto& s : samples)
        if (s.cellX == x && s.cellY == y) return &s;
    return nullptr;
}

}  // namespace

TEST(GlimmetGrab, AFiveByFiveStrokeGivesTwentyFiveSamplesAtThePassPositions) {
    const Pass uv = UVLayer(8, 8);
    StrokeLayer layer(8, 8);
    layer.PaintBlock(1, 1, 5);
    // Runs with one and four workers, so the count, the values and the row order must not depend
    // on how the rows are split among threads.
    for (int workers : {1, 4}) {
        OX_Multithread pool(true, true, workers);
        const GlimmetGrabResult r =
            GrabStrokeGlimmetSide(layer.Input(uv, {1, 6, 1, 6}), kDrawOpDraw, ParallelRowsDriver(pool));
        ASSERT_EQ(0, r.error);
        ASSERT_EQ(25u, r.samples.size()) << workers;
        for (int32_t y = 1; y <= 5; ++y)
            for (int32_t x = 1; x <= 5; ++x) {
                const TavrinGlimmetSampleData* g = SampleAt(r.samples, x, y);
                ASSERT_NE(nullptr, g) << x << "," << y;
                EXPECT_FLOAT_EQ(x * kStepX, g->refX);
                EXPECT_FLOAT_EQ(y * kStepY, g->refY);
                EXPECT_FLOAT_EQ(0.5f, g->refZ);
                EXPECT_FLOAT_EQ(1.0f, g->refW);
                EXPECT_FLOAT_EQ(0.25f, g->red);
                EXPECT_FLOAT_EQ(1.0f, g->alpha);  // the stroke's weight
                EXPECT_FLOAT_EQ(0.8f, g->strength);
                EXPECT_EQ(kDrawOpDraw, g->operation);
                EXPECT_EQ(7, g->meshGroup);
                EXPECT_EQ(0, g->materialId.flag);
                // Radius rule: neighbours 0.01 and 0.03 cap at 0.03, the sample two columns away lowers it
                // to 0.02; x 1.1 = 0.022, below 3 x the dominant UV step 0.03.
                EXPECT_NEAR(0.022f, g->radius, 1e-6f) << x << "," << y;
                EXPECT_FLOAT_EQ(g->radius * g->radius, g->radiusSquared);
            }
        // Row order, left to right.
        EXPECT_EQ(1, r.samples.front().cellX);
        // The first sample comes from the top row and the last from the bottom one.
        EXPECT_EQ(5, r.samples.back().cellY);
    }
}

TEST(GlimmetGrab, ALoneSampleTakesTheDominantUVStepOfItsArea) {
    const Pass uv = UVLayer(5, 5);
    StrokeLayer layer(5, 5);
    layer.Paint(2, 2);
    const GlimmetGrabResult r = GrabStrokeGlimmetSide(layer.Input(uv, {1, 4, 1, 4}), kDrawOpDraw, Serial);
    ASSERT_EQ(1u, r.samples.size());
    // With no other sample nearby, the radius is the area's dominant UV step, the row step 0.03,
    // times 1.1, which is 0.033.
    EXPECT_NEAR(1.1f * kStepY, r.samples[0].radius, 1e-6f);

    // Without a UV step anywhere (a flat surface) the radius is the smallest one.
    Pass flat(5, 5);
    for (auto& p : flat.pixels) p = PF_PixelFloat{1.0f, 0.5f, 0.5f, 0.5f};
    const GlimmetGrabResult f = GrabStrokeGlimmetSide(layer.Input(flat, {1, 4, 1, 4}), kDrawOpDraw, Serial);
    ASSERT_EQ(1u, f.samples.size());
    // Every UV step is zero here, so the radius falls to its floor of 0.0001.
    EXPECT_FLOAT_EQ(0.0001f, f.samples[0].radius);
}

TEST(GlimmetGrab, AnIDSplitAtAColumnKeepsTheObjectsApart) {
    // Object A left of column 5, object B from it, B's surface far from A's in reference space.
    Pass uv = UVLayer(8, 8), id(8, 8);
    // The two ID colours differ in red and green, and the test expects that red to come through as
    // materialId.red.
    const PF_PixelFloat a{1, 1, 0, 0}, b{1, 0, 1, 0};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            id.At(x, y) = x < 5 ? a : b;
            // Depth 0.9 against A's 0.5 puts B's surface 0.4 away along reference z.
            if (x >= 5) uv.At(x, y) = Surface(x, y, 0.9f);
        }
    StrokeLayer layer(8, 8);
    layer.PaintBlock(1, 1, 5);
    GlimmetGrabInput in = layer.Input(uv, {1, 6, 1, 6});
    in.id = id.View();
    const GlimmetGrabResult r = GrabStrokeGlimmetSide(in, kDrawOpDraw, Serial);
    ASSERT_EQ(25u, r.samples.size());
    for (const auto& g : r.samples) {
        EXPECT_EQ(1, g.materialId.flag);
        EXPECT_FLOAT_EQ(g.cellX < 5 ? 1.0f : 0.0f, g.materialId.red) << g.cellX;
        EXPECT_FLOAT_EQ(1.0f, g.idAlpha);
    }
    // B is one column wide: its neighbours above and below (0.03), its UV steps vertical only (0.03).
    EXPECT_NEAR(1.1f * 0.03f, SampleAt(r.samples, 5, 3)->radius, 1e-6f);
    // A's last column measures only within A.
    EXPECT_NEAR(0.022f, SampleAt(r.samples, 4, 3)->radius, 1e-6f);

    // Without the ID pass the far surface across the split is a neighbour too.
    in.id = {};
    const GlimmetGrabResult joined = GrabStrokeGlimmetSide(in, kDrawOpDraw, Serial);
    // Without an ID pass, no material ID is flagged.
    EXPECT_EQ(0, SampleAt(joined.samples, 5, 3)->materialId.flag);
    EXPECT_NEAR(1.1f * 0.06f, SampleAt(joined.samples, 5, 3)->radius, 1e-6f);
}

TEST(GlimmetGrab, OnlyPixelsWithSurfaceBecomeSamples) {
    Pass uv = UVLayer(6, 6);
    uv.At(2, 2).alpha = 0.0f;                                    // no surface
    uv.At(3, 2).red = std::numeric_limits<float>::quiet_NaN();   // a render's NaN
    uv.At(4, 2).green = std::numeric_limits<float>::infinity();  // and infinity
    uv.At(1, 3) = PF_PixelFloat{1.0f, 0.0f, 0.0f, 0.0f};         // black: nothing seen
    StrokeLayer layer(6, 6);
    layer.PaintBlock(1, 1, 4);
    const GlimmetGrabResult r = GrabStrokeGlimmetSide(layer.Input(uv, {1, 5, 1, 5}), kDrawOpDraw, Serial);
    // The 4 x 4 block has 16 cells, and the four marked pixels inside it are dropped, which leaves
    // 12.
    EXPECT_EQ(12u, r.samples.size());
    for (const auto& g : r.samples) {
        EXPECT_TRUE(std::isfinite(g.refX) && std::isfinite(g.refY) && std::isfinite(g.radius));
        // A kept sample must never carry a NaN, an infinite value or a zero radius.
        EXPECT_GT(g.radius, 0.0f);
    }
}

// A pass smaller than the layer and offset from it is read inside its own bounds only.
TEST(GlimmetGrab, APassSmallerThanOrOffsetFromTheLayerIsReadWithBounds) {
    Pass uv(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) uv.At(x, y) = Surface(x, y);
    StrokeLayer layer(8, 8);
    layer.PaintBlock(0, 0, 8);
    GlimmetGrabInput in = layer.Input(uv, {0, 8, 0, 8});
    // The 3 x 2 pass then covers layer x 4 to 6 and y 5 to 6, so only those 6 of the 64 painted
    // cells can become samples.
    in.uv = uv.View(4, 5);  // pass pixel (0, 0) lies at layer pixel (4, 5)
    const GlimmetGrabResult r = GrabStrokeGlimmetSide(in, kDrawOpDraw, Serial);
    ASSERT_EQ(6u, r.samples.size());
    for (const auto& g : r.samples) {
        EXPECT_GE(g.cellX, 4);
        EXPECT_LE(g.cellX, 6);
        // Reference values are read from pass coordinates, so the pass origin is subtracted before
        // applying the step.
        EXPECT_FLOAT_EQ((g.cellX - 4) * kStepX, g.refX);
        EXPECT_FLOAT_EQ((g.cellY - 5) * kStepY, g.refY);
    }
}

TEST(GlimmetGrab, OperationsBeyondUnPaintAddNoSamples) {
    const Pass uv = UVLayer(4, 4);
    StrokeLayer layer(4, 4);
    layer.PaintBlock(0, 0, 3);
    // The expand, contract, stitch and fill operations and operation 0 yield no samples, while
    // erase, restore and unpaint each yield all 9 cells of the block.
    for (int32_t op :
         {int32_t(kDrawOpExpand), int32_t(kDrawOpContract), int32_t(kDrawOpStitch), int32_t(kDrawOpFill), 0})
        EXPECT_TRUE(GrabStrokeGlimmetSide(layer.Input(uv, {0, 3, 0, 3}), op, Serial).samples.empty()) << op;
    for (int32_t op : {int32_t(kDrawOpErase), int32_t(kDrawOpRestore), int32_t(kDrawOpUnPaint)})
        EXPECT_EQ(9u, GrabStrokeGlimmetSide(layer.Input(uv, {0, 3, 0, 3}), op, Serial).samples.size()) << op;
}

TEST(GlimmetGrab, AFailingPassKeepsTheSamplesMadeSoFar) {
    const Pass uv = UVLayer(4, 4);
    StrokeLayer layer(4, 4);
    layer.PaintBlock(0, 0, 3);
    int passes = 0;
    // Fails on its fourth call with error 517 and runs each earlier call serially; the grab must
    // report the error and still return the 9 samples it had already made.
    const RowPassDriver failRadii = [&](int count, const RowPassFunction& item) {
        return ++passes == 4 ? PF_Err(517) : SerialRows(count, item);
    };
    const GlimmetGrabResult r = GrabStrokeGlimmetSide(layer.Input(uv, {0, 3, 0, 3}), kDrawOpDraw, failRadii);
    EXPECT_EQ(517, r.error);
    EXPECT_EQ(9u, r.samples.size());
}

// Checks the neighbour distance that bounds a radius, using a centre cell and others placed around
// it.
TEST(GlimmetGrab, OverreachTable) {
    // The centre at layer (4, 4); the others at offsets, each with its own reference position.
    struct Placed {
        int32_t dx, dy;
        float distance;  // along x in reference space
        bool otherObject;
    };
    struct Row {
        const char* name;
        std::vector<Placed> others;
        float minToMax, secondToMax, expected;
    };
    const Row rows[] = {
        {"nothing around: 0", {}, 10, 2, 0.0f},
        {"one neighbour: its distance", {{1, 0, 0.2f, false}}, 10, 2, 0.2f},
        {"10 and 0.5: capped at 10 x 0.5", {{1, 0, 10.0f, false}, {-1, 0, -0.5f, false}}, 10, 2, 5.0f},
        {"10 and 0.5, no ratio: the largest", {{1, 0, 10.0f, false}, {-1, 0, -0.5f, false}}, 0, 0, 10.0f},
        {"three: 2 x the second largest",
         {{1, 0, 1.0f, false}, {-1, 0, -0.1f, false}, {0, 1, 0.3f, false}},
         10,
         2,
         0.6f},
        {"a zero distance is dropped", {{1, 0, 0.0f, false}, {-1, 0, -0.4f, false}}, 10, 2, 0.4f},
        {"a nearer sample in the area", {{1, 0, 0.5f, false}, {2, 2, 0.1f, false}}, 10, 2, 0.1f},
        {"another object is not a neighbour",
         {{1, 0, 0.01f, true}, {-1, 0, -0.3f, false}, {3, 0, 0.02f, true}},
         10,
         2,
         0.3f},
        {"outside the area (4 cells away) is not seen",
         {{4, 0, 0.05f, false}, {1, 0, 0.5f, false}},
         10,
         2,
         0.5f},
    };
    for (const Row& row : rows) {
        Pass uv(9, 9), id(9, 9);
        StrokeLayer layer(9, 9);
        const PF_PixelFloat mine{1, 1, 0, 0}, theirs{1, 0, 0, 1};
        for (auto& p : id.pixels) p = mine;
        // The centre sits at reference (0.5, 0.5, 0.5), and each other cell moves only in red, so
        // its distance from the centre is the absolute value of its listed distance.
        uv.At(4, 4) = PF_PixelFloat{1, 0.5f, 0.5f, 0.5f};
        layer.Paint(4, 4);
        for (const Placed& p : row.others) {
            uv.At(4 + p.dx, 4 + p.dy) = PF_PixelFloat{1, 0.5f + p.distance, 0.5f, 0.5f};
            // Only these cells get a different ID colour, while every other pixel shares the
            // centre's.
            if (p.otherObject) id.At(4 + p.dx, 4 + p.dy) = theirs;
            layer.Paint(4 + p.dx, 4 + p.dy);
        }
        GlimmetGrabInput in = layer.Input(uv, {0, 9, 0, 9});
        in.id = id.View();
        // Every row has to pass through GlimmetGrabLine before the overreach query, because the
        // query reads the cells those calls fill.
        GlimmetGrabCells cells(in);
        for (int32_t j = 0; j < cells.Rows(); ++j) GlimmetGrabLine(cells, j);
        // Cells at offsets whose UV pixels stay all zero carry no surface, so only the placed
        // cells can count as neighbours.
        EXPECT_NEAR(row.expected, GetAreaRadOverreach(cells, 4, 4, 4, row.minToMax, row.secondToMax), 1e-6f)
            << row.name;
    }
}

TEST(GlimmetGrab, DominantValueTable) {
    struct Row {
        const char* name;
        std::vector<float> values;
        float expected;
    };
    const Row rows[] = {
        {"none", {}, 0.0f},
        {"one", {5.0f}, 5.0f},
        {"the median of three", {1.0f, 2.0f, 3.0f}, 2.0f},
        {"the crowd over an outlier", {0.5f, 0.5f, 0.7f, 100.0f}, 0.5f},
        {"first on ties", {3.0f, 1.0f}, 3.0f},
        {"sums of 1e8 or more never win", {1e9f, 1.0f}, 0.0f},
    };
    // In the outlier row, the crowd of 0.5 values wins over the single value of 100.
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.expected, GetMostDominantValue(row.values.data(), int32_t(row.values.size())))
            << row.name;
}

TEST(GlimmetGrabTuning, ParserTable) {
    // A default-constructed tuning supplies the expected values for every row that the parser
    // should ignore.
    const GlimmetGrabTuning d;
    struct Row {
        const char* name;
        std::string text;
        float radiusMultiplier;
        int32_t overreachScanRadius;
        float minToMax;
    };
    // Each key is read only as whitespace, an optional plus and a number; "=" and ":" forms, NaN
    // and out-of-range radii are ignored, the first occurrence wins and reading stops at a NUL.
    const Row rows[] = {
        {"empty: defaults", "", d.radiusMultiplier, d.overreachScanRadius, d.overreachMinToMaxRatio},
        {"a key and a number", "radiusMultiplier 1.5\n", 1.5f, 4, 10.0f},
        {"white space and a plus", "radiusMultiplier\t+2", 2.0f, 4, 10.0f},
        {"key=value keeps the default", "radiusMultiplier=1.5", d.radiusMultiplier, 4, 10.0f},
        {"key: value keeps the default", "overreachScanRadius: 7", d.radiusMultiplier, 4, 10.0f},
        {"an integer radius", "debugLog 1\noverreachScanRadius 7\n", d.radiusMultiplier, 7, 10.0f},
        {"a negative radius keeps the default", "overreachScanRadius -3", d.radiusMultiplier, 4, 10.0f},
        {"a huge radius keeps the default", "overreachScanRadius 100000", d.radiusMultiplier, 4, 10.0f},
        {"nan keeps the default", "radiusMultiplier nan", d.radiusMultiplier, 4, 10.0f},
        {"zero switches a ratio off", "overreachMinToMaxRatio 0", d.radiusMultiplier, 4, 0.0f},
        {"the first occurrence", "radiusMultiplier 2 radiusMultiplier 3", 2.0f, 4, 10.0f},
        {"after a NUL nothing is read", std::string("x\0radiusMultiplier 2", 20), d.radiusMultiplier, 4,
         10.0f},
        {"beyond 2048 bytes nothing is read", std::string(2040, ' ') + "radiusMultiplier 2",
         d.radiusMultiplier, 4, 10.0f},
    };
    for (const Row& row : rows) {
        const GlimmetGrabTuning t = ParseGlimmetGrabTuning(row.text);
        EXPECT_FLOAT_EQ(row.radiusMultiplier, t.radiusMultiplier) << row.name;
        EXPECT_EQ(row.overreachScanRadius, t.overreachScanRadius) << row.name;
        EXPECT_FLOAT_EQ(row.minToMax, t.overreachMinToMaxRatio) << row.name;
    }
    // All six keys on one line, each separated by a single space, must be picked up together.
    const GlimmetGrabTuning all = ParseGlimmetGrabTuning(
        "overreachScanRadius 2 overreachMinToMaxRatio 5 overreachSecondToMaxRatio 1.5 mfdScanRadius 3 "
        "mfdLimitFactor 4 radiusMultiplier 1.2");
    EXPECT_EQ(2, all.overreachScanRadius);
    EXPECT_FLOAT_EQ(5.0f, all.overreachMinToMaxRatio);
    EXPECT_FLOAT_EQ(1.5f, all.overreachSecondToMaxRatio);
    EXPECT_EQ(3, all.mfdScanRadius);
    EXPECT_FLOAT_EQ(4.0f, all.mfdLimitFactor);
    EXPECT_FLOAT_EQ(1.2f, all.radiusMultiplier);
}

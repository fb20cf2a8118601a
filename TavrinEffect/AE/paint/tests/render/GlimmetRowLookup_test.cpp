// Stage 1's lookups of a row through a supermesh: each pixel finds the paint of its own object (none without
// an ID pass), whatever object the access record named for an earlier row, and the record keeps no sink
// once the row is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimmetSupermeshLookup.h"
#include "tests/glimmet/GlimmetTestData.h"
#include "tests/render/GlimmetStage1RowBuffers.h"

namespace {

using namespace tavrin;
using namespace glimmet_test;

constexpr int kWidth = 8;
const TavrinMaterialID kObject = Material(1, 0.25f, 0.5f, 0.75f);
const TavrinMaterialID kOtherObject = Material(1, 0.25f, 0.5f, 0.5f);

// A 4 x 4 block of cells (see OnCell) drawn on, of kObject or of no object.
SampleRun Paint(bool onObject) {
    SampleRun run = FullGrid(4, 4);
    for (TavrinGlimmetSampleData& s : run.samples) {
        s.operation = 1;
        if (onObject) s.materialId = kObject, s.idAlpha = 1;
    }
    return run;
}

// Three pass rows over the block: pixel x of row r shows cell (0.4 x + 0.2, 1 + 0.4 r) of the flat surface.
struct Passes {
    std::vector<PF_PixelFloat> uv[3], id[3];
    explicit Passes(bool everyOtherObject) {
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < kWidth; ++x) {
                uv[r].push_back(
                    {1, 0.3f + 0.01f * (0.4f * float(x) + 0.2f), 0.3f + 0.01f * (1 + 0.4f * float(r)), 0.5f});
                const TavrinMaterialID& m = everyOtherObject && x % 2 == 1 ? kOtherObject : kObject;
                id[r].push_back({1, m.red, m.green, m.blue});
            }
    }
};

struct Lookup {
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    Lookup() { access.dispenserHolder = &holder; }

    // Which pixels of the middle row some paint hit.
    std::vector<bool> Hits(const TavrinSupermesh& supermesh, Passes& passes, bool idPass) {
        GlimmetStage1RowBuffers buffers(kWidth, PF_PixelFloat{1, 0, 0, 0});
        GlimmetStage1Row& row = buffers.row;
        for (int r = 0; r < 3; ++r) {
            row.uv[r] = passes.uv[r].data();
            if (idPass) row.id[r] = passes.id[r].data();
        }
        {
            GlimmetRowLookup lookup(supermesh, access, idPass);
            GlimmetStage1RowRender(row, lookup);
        }
        EXPECT_EQ(access.sink, nullptr) << "the row's sink is taken away";
        std::vector<bool> hits;
        for (const GlimmetPixelRecord& r : buffers.records) hits.push_back(r.hit != 0);
        return hits;
    }
};

TEST(GlimmetRowLookupTest, ARowWithoutAnIDPassNamesNoObjectAfterOneWithIt) {
    const SampleRun paint = Paint(false);
    TavrinSupermesh supermesh;
    supermesh.Init(paint, nullptr);
    Passes passes(false);
    const std::vector<bool> all(kWidth, true);
    EXPECT_EQ(Lookup().Hits(supermesh, passes, false), all) << "a fresh record";
    Lookup kept;
    EXPECT_EQ(kept.Hits(supermesh, passes, true), std::vector<bool>(kWidth, false))
        << "the paint names no object";
    EXPECT_EQ(kept.access.material.materialId.flag, 1) << "the record names the last pixel's object";
    EXPECT_EQ(kept.Hits(supermesh, passes, false), all) << "the record kept from a row with an ID pass";
}

TEST(GlimmetRowLookupTest, WithAnIDPassEachPixelNamesItsOwnObject) {
    const SampleRun paint = Paint(true);
    TavrinSupermesh supermesh;
    supermesh.Init(paint, nullptr);
    Passes passes(true);
    std::vector<bool> evenOnly;
    for (int x = 0; x < kWidth; ++x) evenOnly.push_back(x % 2 == 0);
    Lookup lookup;
    EXPECT_EQ(lookup.Hits(supermesh, passes, true), evenOnly);
    EXPECT_EQ(lookup.Hits(supermesh, passes, false), std::vector<bool>(kWidth, false))
        << "without the ID pass no pixel names the paint's object";
}

// The object of the paint on texture-map column `column` (ObjectsByColumn), and the ID pass's object at a
// pixel of RaggedRow: the paint's object under it, but for a pixel without an ID every 17th and one of the
// other object every 23rd, so that some fours of a row name one object and others do not.
const TavrinMaterialID& ObjectOfColumn(int column) {
    return column < 8 ? kObject : kOtherObject;
}
PF_PixelFloat IDAt(int x) {
    const TavrinMaterialID& under = ObjectOfColumn(int(0.13f * float(x) + 0.5f));
    const TavrinMaterialID& m = x % 23 == 11 ? (&under == &kObject ? kOtherObject : kObject) : under;
    return {x % 17 == 6 ? 0.0f : 1.0f, m.red, m.green, m.blue};
}

// A row over paint of every operation, with unusable pixels (no source, or a pass pixel not usable) between
// usable ones: pixel x shows (0.3 + 0.0013 x, 0.31 + 0.004 r) on the paint's surface, off it every ninth.
// With `objects`, an ID pass names each pixel's object (IDAt).
struct RaggedRow {
    GlimmetStage1RowBuffers buffers;
    std::vector<PF_PixelFloat> uv[3], id[3];
    RaggedRow(int width, bool objects) : buffers(width, PF_PixelFloat{1, 0.2f, 0.4f, 0.6f}) {
        for (int r = 0; r < 3; ++r) {
            for (int x = 0; x < width; ++x) {
                const float z = x % 9 == 4 ? 0.53f : 0.5f;
                uv[r].push_back(
                    {x % 7 == 3 ? 0.0f : 1.0f, 0.3f + 0.0013f * float(x), 0.31f + 0.004f * float(r), z});
                id[r].push_back(IDAt(x));
            }
            buffers.row.uv[r] = uv[r].data();
            if (objects) buffers.row.id[r] = id[r].data();
        }
        for (int x = 5; x < width; x += 11) buffers.source[std::size_t(x)].alpha = 0;
    }
};

// The records' and the destination's bytes of a row.
std::vector<unsigned char> Bytes(const GlimmetStage1RowBuffers& buffers) {
    std::vector<unsigned char> bytes;
    const auto add = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (const GlimmetPixelRecord& r : buffers.records) add(&r.hit, 1), add(&r.result, sizeof r.result);
    add(buffers.destination.data(), buffers.destination.size() * sizeof(PF_PixelFloat));
    return bytes;
}

// Rows of several widths in both composite modes, looked up four at once and one by one: the same bytes.
// With `objects`, the rows have an ID pass.
void ExpectFourAtOnceAsEachAlone(const TavrinSupermesh& supermesh, bool objects = false) {
    int hits = 0;
    for (const bool overInput : {true, false})
        for (int width = 1; width <= 140; width += width < 12 ? 1 : 29) {
            RaggedRow alone(width, objects), together(width, objects);
            Lookup oneByOne, grouped;
            for (RaggedRow* row : {&alone, &together}) row->buffers.row.compositeOverInput = overInput;
            {
                GlimmetRowLookup lookup(supermesh, oneByOne.access, objects);
                // The lookup's one-pixel form alone.
                GlimmetStage1RowRender(alone.buffers.row, [&](const GlimmetQuery& q,
                                                              GlimmetPixelComposite& p) { lookup(q, p); });
                GlimmetRowLookup four(supermesh, grouped.access, objects);
                GlimmetStage1RowRender(together.buffers.row, four);
            }
            ASSERT_EQ(Bytes(together.buffers), Bytes(alone.buffers)) << "width " << width << " " << overInput;
            for (const GlimmetPixelRecord& r : alone.buffers.records) hits += r.hit;
        }
    EXPECT_GT(hits, 100) << "paint found";
}

// Paint on a 16 x 4 block of every operation, or that only draws (whose reads a row takes four at once);
// with `objects`, of two objects side by side (ObjectOfColumn).
SampleRun MixedPaint(bool drawOnly, bool objects) {
    SampleRun paint = FullGrid(16, 4);
    for (std::size_t i = 0; i < paint.samples.size(); ++i) {
        TavrinGlimmetSampleData& s = paint.samples[i];
        s.operation = drawOnly ? 1 : int32_t(1 + i % 4), s.alpha = 0.5f + 0.1f * float(i % 5);
        s.strength = 0.2f * float(i % 6);
        if (objects) s.materialId = ObjectOfColumn(s.cellX), s.idAlpha = 1;
    }
    return paint;
}

TEST(GlimmetRowLookupTest, QueriesLookedUpFourAtOnceCompositeWhatEachAloneComposites) {
    for (const bool drawOnly : {false, true}) {
        const SampleRun paint = MixedPaint(drawOnly, false);
        TavrinSupermesh supermesh;
        supermesh.Init(paint, nullptr);
        ExpectFourAtOnceAsEachAlone(supermesh);
    }
}

TEST(GlimmetRowLookupTest, QueriesOfObjectsLookedUpFourAtOnceCompositeWhatEachAloneComposites) {
    // Rows whose ID pass names the paint's objects, now and then another one or none: fours of one object
    // are looked up together in the object's own table, the others one by one.
    for (const bool drawOnly : {false, true}) {
        const SampleRun paint = MixedPaint(drawOnly, true);
        TavrinSupermesh supermesh;
        supermesh.Init(paint, nullptr);
        ExpectFourAtOnceAsEachAlone(supermesh, true);
    }
}

}  // namespace

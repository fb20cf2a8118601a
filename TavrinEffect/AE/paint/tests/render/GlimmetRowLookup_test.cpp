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

}  // namespace

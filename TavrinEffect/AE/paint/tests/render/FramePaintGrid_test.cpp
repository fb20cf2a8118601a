/*
 * Checks how the frame paint grid is laid out from an area, an origin, a step and the layer size,
 * and how coordinates map to places and sample lines. A saved geometry makes a later setup of the
 * same stroke reuse the first setup's places. Huge layers show place counts held in 64 bits, with
 * a refusal past the limit. The last tests split sample lists into chunks and build the grid on
 * pools of several sizes, where a pixel listed more than once must hold its last sample.
 */
#include "FramePaintGrid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "FramePaintGridSetup.h"
#include "foundation/OX_Multithread.h"

namespace tavrin {
namespace {

// Inputs come first (area W x H, origin ox and oy, steps sx and sy, layer size, and which setup to
// call), then every field the setup must produce.
struct GeometryCase {
    const char* name;
    int32_t W, H, ox, oy, sx, sy, layerW, layerH;
    bool forRender;
    int32_t width, height, xOffset, yOffset, xStep, yStep, base, end;
    FramePaintGridRect rect;
};

// Hand-computed from width = hx (W + 2) - 1, x offset = hx (1 - ox) - 1, base = width (-y offset) - x offset.
const GeometryCase kGeometry[] = {
    {"full layer at origin", 4, 3, 0, 0, 1, 1, 4, 3, false, 5, 4, 0, 0, 1, 1, 0, 20, {0, 0, 3, 4}},
    {"full layer moved", 4, 3, 2, 1, 1, 1, 4, 3, false, 5, 4, -2, -1, 1, 1, 7, 27, {1, 2, 4, 6}},
    {"render at down-sample 2", 4, 3, 2, 1, 2, 2, 4, 3, true, 5, 4, -2, -1, 2, 2, 7, 27, {1, 2, 4, 6}},
    {"area smaller than layer takes the step",
     2,
     3,
     0,
     0,
     2,
     3,
     4,
     3,
     false,
     7,
     4,
     1,
     0,
     2,
     1,
     -1,
     27,
     {0, -1, 3, 5}},
    {"both sides smaller", 2, 1, 1, 1, 3, 2, 8, 8, false, 11, 5, -1, -1, 3, 2, 12, 67, {1, 1, 5, 11}},
};

// In every row, end = base + width * height. For the moved layer: width = 1 * (4 + 2) - 1 = 5, x
// offset = 1 * (1 - 2) - 1 = -2, y offset = -1, base = 5 * 1 + 2 = 7, and end = 7 + 5 * 4 = 27.
TEST(FramePaintGrid, GeometryTable) {
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(c.name);
        FramePaintGridInfo grid;
        const GridSetupContext context{c.layerW, c.layerH, nullptr};
        const int err = c.forRender
                            ? FramePaintSetupDataForRender(context, grid, c.W, c.H, c.ox, c.oy, c.sx, c.sy)
                            : FramePaintSetupData(context, grid, c.W, c.H, c.ox, c.oy, c.sx, c.sy);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(grid.width, c.width);
        EXPECT_EQ(grid.height, c.height);
        EXPECT_EQ(grid.xOffset, c.xOffset);
        EXPECT_EQ(grid.yOffset, c.yOffset);
        EXPECT_EQ(grid.xStep, c.xStep);
        EXPECT_EQ(grid.yStep, c.yStep);
        EXPECT_EQ(grid.basePlace, c.base);
        EXPECT_EQ(grid.endPlace, c.end);
        EXPECT_EQ(grid.rect.top, c.rect.top);
        EXPECT_EQ(grid.rect.left, c.rect.left);
        EXPECT_EQ(grid.rect.bottom, c.rect.bottom);
        EXPECT_EQ(grid.rect.right, c.rect.right);
        // The corner pixel of the rectangle is the first valid place.
        EXPECT_EQ(GetGridPlaceByCoordinates(c.rect.left, c.rect.top, grid), grid.basePlace);
    }
}

// The first setup fills saved. The second, with another area, origin and step, takes its width and
// places from the saved geometry.
TEST(FramePaintGrid, StrokeKeepsTheGeometryOfItsFirstSetup) {
    SavedGridGeometry saved;
    const GridSetupContext context{100, 100, &saved};
    FramePaintGridInfo first, second;
    ASSERT_EQ(FramePaintSetupData(context, first, 100, 100, 0, 0, 1, 1), 0);
    EXPECT_TRUE(saved.saved);
    ASSERT_EQ(FramePaintSetupData(context, second, 50, 50, 10, 10, 2, 2), 0);
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.basePlace, first.basePlace);
    EXPECT_EQ(second.endPlace, first.endPlace);
    EXPECT_EQ(second.xStep, 2) << "the steps and the rectangle stay as computed";
}

TEST(FramePaintGrid, SamplesLineIsMinusOneJustOutsideTheGrid) {
    FramePaintGridInfo grid;
    ASSERT_EQ(FramePaintSetupData({4, 3, nullptr}, grid, 4, 3, 2, 1, 1, 1), 0);
    EXPECT_EQ(GetSamplesLineByCoordinates(-grid.yOffset - 1, grid), -1);
    EXPECT_EQ(GetSamplesLineByCoordinates(-grid.yOffset, grid), 0);
    EXPECT_EQ(GetSamplesLineByCoordinates(grid.height - 1 - grid.yOffset, grid), grid.height - 1);
    EXPECT_EQ(GetSamplesLineByCoordinates(grid.height - grid.yOffset, grid), -1);
}

TEST(FramePaintGrid, PlacesOfLegalHugeLayersAreCountedIn64Bits) {
    FramePaintGridInfo grid;
    ASSERT_EQ(FramePaintSetupDataForRender({30000, 30000, nullptr}, grid, 30000, 30000, 0, 0, 1, 1), 0);
    EXPECT_EQ(grid.PlaceCount() * 8, int64_t(30001) * 30001 * 8);
    EXPECT_GT(grid.PlaceCount() * 8, int64_t(1) << 32) << "a 32-bit byte count would have wrapped";
    // Places beyond 32 bits are refused rather than wrapped.
    FramePaintGridInfo tooLarge;
    EXPECT_EQ(FramePaintSetupDataForRender({60000, 60000, nullptr}, tooLarge, 60000, 60000, 0, 0, 1, 1), 4);
    EXPECT_EQ(tooLarge.PlaceCount(), 0);
}

// For each chunk count n and sample count m, including none and fewer samples than chunks, the
// ranges [first, end) may be empty but must together cover each index exactly once.
TEST(FramePaintGrid, EveryChunkingDrawsEachSampleExactlyOnce) {
    for (int64_t n : {1, 3, 8}) {
        for (int64_t m : {int64_t(0), int64_t(1), n - 1, n, n + 1, 10 * n + 3}) {
            std::vector<int> seen(size_t(m), 0);
            for (int64_t i = 0; i < n; ++i) {
                const SampleChunk c = GetSampleChunk(i, n, m);
                ASSERT_LE(c.first, c.end);
                for (int64_t k = c.first; k < c.end; ++k) ++seen[size_t(k)];
            }
            for (int64_t k = 0; k < m; ++k)
                EXPECT_EQ(seen[size_t(k)], 1) << "n " << n << " m " << m << " k " << k;
        }
    }
}

// The last copy of pixel (x, y) is sample 3 * 256 + y * 16 + x. The 64-worker run has more workers
// than the 16 rows.
TEST(FramePaintGrid, DuplicatePixelsKeepTheLastSampleWhateverTheThreads) {
    FramePaintGridInfo grid;
    ASSERT_EQ(FramePaintSetupDataForRender({16, 16, nullptr}, grid, 16, 16, 0, 0, 1, 1), 0);
    // Every pixel four times, then samples outside the rectangle that must not be placed.
    std::vector<TavrinFrameSampleData> samples;
    for (int copy = 0; copy < 4; ++copy)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) samples.push_back({.x = int16_t(x), .y = int16_t(y)});
    samples.push_back({.x = -1, .y = 0});
    samples.push_back({.x = 0, .y = 17});
    grid.framePaintSamples = samples;
    for (int workers : {1, 2, 7, 64}) {
        OXLD_CrossMemHandler memory;
        OX_Multithread pool(true, true, workers);
        ASSERT_EQ(FramePaintSetupGrid(memory, grid, ParallelRowsDriver(pool), workers), 0);
        // The grid's array starts at basePlace, so each place is offset by basePlace before
        // indexing.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(grid.framePaintGrid[GetGridPlaceByCoordinates(x, y, grid) - grid.basePlace],
                          &samples[size_t(3 * 256 + y * 16 + x)]);
        // Setdown frees the grid and nulls its pointer, so the next pass builds the grid afresh
        // with its own memory handler.
        FramePaintSetdownGrid(memory, grid);
        EXPECT_EQ(grid.framePaintGrid, nullptr);
    }
}

}  // namespace
}  // namespace tavrin

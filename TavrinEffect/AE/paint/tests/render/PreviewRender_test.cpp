/*
 * Drives RenderPreviewLine one row at a time over a 4 x 2 float source, destination and
 * background, with one preview sample at pixel (1, 0) of a frame-paint grid. The cases check the
 * sampled pixel under each operation and mode, the copied source pixel everywhere else, 8-bit
 * clamping and truncation, nearest-pixel reading from a larger source, and that a row mapped past
 * the grid is left unwritten. Every world pads its rows by one pixel, so the code under test has
 * to step by rowbytes and not by width.
 */
#include "PreviewRender.h"

#include <gtest/gtest.h>

#include <vector>

#include "FramePaintGridSetup.h"

namespace tavrin {
namespace {

// A w x h world of one depth, rows padded by one pixel.
struct World {
    // Depth 1, 2 and 3 stand for 8-bit, 16-bit and float pixels of 4, 8 and 16 bytes. A 4-wide
    // float world therefore has rows of (4 + 1) * 16 = 80 bytes.
    int width, height, depth;
    std::vector<unsigned char> bytes;
    World(int w, int h, int d) : width(w), height(h), depth(d), bytes(size_t(RowBytes()) * h, 0) {}
    int PixelBytes() const { return depth == 1 ? 4 : depth == 2 ? 8 : 16; }
    int RowBytes() const { return (width + 1) * PixelBytes(); }
    FramePaintTarget Target() { return {bytes.data(), RowBytes(), width, height, 0, 0, depth}; }
    // Byte address of pixel (x, y), found by stepping the padded row size and not width *
    // PixelBytes.
    unsigned char* At(int x, int y) {
        return bytes.data() + size_t(RowBytes()) * y + size_t(x) * PixelBytes();
    }
    // PF_PixelFloat is alpha, red, green, blue, so the brace literals below list alpha first.
    PF_PixelFloat& Float(int x, int y) { return *reinterpret_cast<PF_PixelFloat*>(At(x, y)); }
    PF_Pixel& Byte(int x, int y) { return *reinterpret_cast<PF_Pixel*>(At(x, y)); }
};

// A preview over a 4 x 2 float source with one sample on pixel (1, 0).
struct Preview {
    // All three worlds are 4 x 2 float. The destination is filled with a marker so that untouched
    // pixels stay visible.
    World source{4, 2, 3}, destination{4, 2, 3}, background{4, 2, 3};
    FramePaintGridInfo grid;
    std::vector<const TavrinSampleBasicData*> cells;
    // Weight 1 (the preview's alpha), coverage 0.5 (its strength).
    TavrinSampleBasicData sample{0.2f, 0.4f, 0.6f, 1.0f, 1, 0, 0.5f, kDrawOpDraw};
    PreviewPass pass;

    // Span of sample pointers from basePlace to basePlace + count, one per grid place. A null
    // entry means the place has no sample.
    PreviewSampleGrid Cells() const {
        return {cells.data(), grid.basePlace, grid.basePlace + int64_t(cells.size())};
    }

    Preview() {
        FramePaintSetupData({4, 2, nullptr}, grid, 4, 2, 0, 0, 1, 1);
        // Every grid place starts null. Only the place of (1, 0), indexed relative to basePlace,
        // points at the sample.
        cells.assign(size_t(grid.PlaceCount()), nullptr);
        cells[size_t(GetGridPlaceByCoordinates(1, 0, grid) - grid.basePlace)] = &sample;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // Opaque grey source at 0.5, opaque red background, and a destination of alpha
                // 0.25 with channels of 9 that only a written pixel loses.
                source.Float(x, y) = {1.0f, 0.5f, 0.5f, 0.5f};
                background.Float(x, y) = {1.0f, 1.0f, 0.0f, 0.0f};
                destination.Float(x, y) = {0.25f, 9, 9, 9};
            }
        pass.source = source.Target(), pass.destination = destination.Target();
        pass.background = background.Target();
        pass.grid = &grid;
        pass.previewGrid = Cells();
    }
};

struct OperationCase {
    const char* name;
    int32_t mode, operation;
    bool overInput;
    PF_PixelFloat expected;  // at (1, 0); E = 0.5
};

// Worked with E = 0.5 from the sample's coverage. "Draw over input" mixes source 0.5 with sample
// 0.2 to 0.5 * 0.5 + 0.2 * 0.5 = 0.35. "Restore over input" mixes source red 0.5 with background
// red 1 to 0.75, and green 0.5 with 0 to 0.25. The unknown operation 7 keeps the destination
// marker.
const OperationCase kOperations[] = {
    {"draw over input", 1, kDrawOpDraw, true, {1.0f, 0.35f, 0.45f, 0.55f}},
    {"draw on transparent", 1, kDrawOpDraw, false, {0.5f, 0.2f, 0.4f, 0.6f}},
    {"erase over input", 1, kDrawOpErase, true, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"erase on transparent", 1, kDrawOpErase, false, {0.0f, 0.5f, 0.5f, 0.5f}},
    {"unpaint over input", 1, kDrawOpUnPaint, true, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"restore over input mixes the background", 1, kDrawOpRestore, true, {1.0f, 0.75f, 0.25f, 0.25f}},
    {"restore on transparent", 1, kDrawOpRestore, false, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"an unknown operation leaves the destination", 1, 7, true, {0.25f, 9, 9, 9}},
    {"glue mode shows the fixed colour", 2, kDrawOpErase, false, {0.5f, 0.2f, 0.5f, 1.0f}},
    {"glimmet mode over input", 3, kDrawOpDraw, true, {1.0f, 0.425f, 0.5f, 0.625f}},
};

TEST(PreviewRender, OperationsOnTheSampledPixelAndSourceElsewhere) {
    for (const OperationCase& c : kOperations) {
        SCOPED_TRACE(c.name);
        Preview p;
        p.pass.drawMode = c.mode, p.pass.drawOperation = c.operation, p.pass.compositeOverInput = c.overInput;
        p.pass.previewOpacity = 1.0f;
        for (int y = 0; y < 2; ++y) RenderPreviewLine(p.pass, y);
        const PF_PixelFloat got = p.destination.Float(1, 0);
        EXPECT_NEAR(got.alpha, c.expected.alpha, 1e-6);
        EXPECT_NEAR(got.red, c.expected.red, 1e-6);
        EXPECT_NEAR(got.green, c.expected.green, 1e-6);
        EXPECT_NEAR(got.blue, c.expected.blue, 1e-6);
        // Pixel (0, 0) has no sample, so it takes the source red 0.5. Pixel (3, 1) takes the
        // source alpha 1.
        EXPECT_EQ(p.destination.Float(0, 0).red, 0.5f) << "no sample: the source pixel";
        EXPECT_EQ(p.destination.Float(3, 1).alpha, 1.0f);
    }
}

TEST(PreviewRender, EightBitResultsAreClampedAndTruncated) {
    // Coverage 1 on a transparent base writes the sample colour. 1.2 clamps to 255, -0.1 clamps to
    // 0, and 0.5 * 255 = 127.5 truncates to 127.
    const float channels[] = {1.2f, -0.1f, 0.5f};
    const A_u_char expected[] = {255, 0, 127};
    for (int i = 0; i < 3; ++i) {
        Preview p;
        // Fresh 8-bit worlds replace the float ones, while the grid and the sample pointer in the
        // pass are reused.
        World src(4, 2, 1), dst(4, 2, 1), back(4, 2, 1);
        p.pass.source = src.Target(), p.pass.destination = dst.Target(), p.pass.background = back.Target();
        p.sample = {channels[i], channels[i], channels[i], 1.0f, 1, 0, 1.0f, kDrawOpDraw};
        p.pass.compositeOverInput = false;
        RenderPreviewLine(p.pass, 0);
        EXPECT_EQ(dst.Byte(1, 0).red, expected[i]) << channels[i];
        EXPECT_EQ(dst.Byte(1, 0).alpha, 255);
    }
}

// The source is 8 x 4 and the output 4 x 2, so output x reads source 2x and output row 1 reads
// source row 2. Clearing the cells keeps any sample from changing the copy.
TEST(PreviewRender, ASmallerOutputTakesTheNearestSourcePixels) {
    Preview p;
    World src(8, 4, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src.Float(x, y) = {1.0f, float(x), float(y), 0};
    p.pass.source = src.Target();
    p.cells.assign(p.cells.size(), nullptr);
    p.pass.previewGrid = p.Cells();
    RenderPreviewLine(p.pass, 1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(p.destination.Float(x, 1).red, float(2 * x));
        EXPECT_EQ(p.destination.Float(x, 1).green, 2.0f);
    }
}

TEST(PreviewRender, ALineBeyondTheGridWritesNothing) {
    Preview p;
    World src(4, 8, 3);
    p.pass.source = src.Target();
    p.grid.height = 1;  // the scaled source row 4 of line 1 lies beyond it
    RenderPreviewLine(p.pass, 1);
    EXPECT_EQ(p.destination.Float(0, 1).red, 9.0f);
    RenderPreviewLine(p.pass, 0);
    EXPECT_EQ(p.destination.Float(0, 0).alpha, 0.0f) << "row 0 is inside: the (cleared) source";
}

}  // namespace
}  // namespace tavrin

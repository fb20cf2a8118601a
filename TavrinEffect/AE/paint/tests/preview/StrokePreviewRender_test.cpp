// The stroke preview's pixel rules: draw, restore and the checkerboard of the removing operations, the
// glue colour, unpainted pixels and rows past the grid.
#include "StrokePreviewRender.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

// A 6 x 3 layer drawn into a bitmap of 6 rows, so rows past the grid can be seen. kUntouched lies
// outside 0 to 1 and marks pixels that were never written.
constexpr int32_t kW = 6;
constexpr int32_t kH = 3;
constexpr int32_t kRows = 6;
constexpr PF_PixelFloat kUntouched{9, 9, 9, 9};

// Compares channel by channel within 1e-5. PF_PixelFloat lists alpha first, so the brace literals
// in these tests read alpha, red, green, blue.
void ExpectPixel(const PF_PixelFloat& want, const PF_PixelFloat& got) {
    EXPECT_NEAR(want.alpha, got.alpha, 1e-5f);
    EXPECT_NEAR(want.red, got.red, 1e-5f);
    EXPECT_NEAR(want.green, got.green, 1e-5f);
    EXPECT_NEAR(want.blue, got.blue, 1e-5f);
}

// The grid of a 6 x 3 layer drawn into a 6 x 6 float bitmap; every layer pixel holds the same sample.
struct Preview {
    // Sets up the grid at origin 0 and step 1 with no saved geometry, then points every layer
    // place at the one sample. Places outside the layer, such as the margin row, stay null. The
    // destination has no row padding, so At can index y * kW + x.
    Preview() : pixels(kW * kRows, kUntouched) {
        const GridSetupContext context{kW, kH, nullptr};
        EXPECT_EQ(0, FramePaintSetupData(context, info.grid, kW, kH, 0, 0, 1, 1));
        cells.assign(info.grid.PlaceCount(), nullptr);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                cells[Place(x, y)] = &sample;
            }
        }
        info.destination = FramePaintTarget{pixels.data(), int64_t(kW * sizeof(PF_PixelFloat)), kW, kRows};
        info.previewGrid = cells.data();
        info.endColumn = kW;
    }
    void Render(int32_t rows = kH) {
        for (int32_t line = 0; line < rows; ++line) {
            EXPECT_EQ(0, ConvertFramePaintLine(info, line));
        }
    }
    const PF_PixelFloat& At(int32_t x, int32_t y) const { return pixels[y * kW + x]; }
    int64_t Place(int32_t x, int32_t y) const { return GetGridPlaceByCoordinates(x, y, info.grid); }

    // Every test's expected colour comes from this one sample, so changing it changes all of them.
    TavrinSampleBasicData sample{1.0f, 0.5f, 0.0f, 1.0f, 0, 0, 0.5f, kDrawOpDraw};
    std::vector<PF_PixelFloat> pixels;
    std::vector<const TavrinSampleBasicData*> cells;
    LineRenderInfo info;
};

// The drawn colour must be the same with and without compositing over the input.
TEST(StrokePreviewRender, DrawShowsTheSampleColourAtItsStrength) {
    for (bool over : {false, true}) {
        Preview p;
        p.info.compositeOverInput = over;
        p.Render();
        ExpectPixel(PF_PixelFloat{0.5f, 1.0f, 0.5f, 0.0f}, p.At(3, 1));
    }
}

TEST(StrokePreviewRender, UnpaintedPixelsBecomeTransparent) {
    Preview p;
    p.cells[p.Place(2, 1)] = nullptr;
    p.Render();
    ExpectPixel(PF_PixelFloat{}, p.At(2, 1));
    ExpectPixel(PF_PixelFloat{0.5f, 1.0f, 0.5f, 0.0f}, p.At(3, 1));
}

TEST(StrokePreviewRender, RowsPastTheGridDrawNothing) {
    Preview p;
    ASSERT_EQ(kH + 1, p.info.grid.height);  // the grid keeps a margin row below the layer
    p.Render(kRows);
    ExpectPixel(PF_PixelFloat{}, p.At(0, kH));      // the margin row: no samples, transparent
    ExpectPixel(PF_PixelFloat{}, p.At(0, kH + 1));  // at the grid's height: still drawn
    ExpectPixel(kUntouched, p.At(0, kH + 2));       // beyond it: untouched
}

// With checkers of 2 pixels, an even x / 2 + y / 2 gives colour B and an odd one gives A. So (2,
// 0) and (0, 2) fall in odd squares, and (0, 0), (1, 1) and (2, 2) fall in even ones. Both colours
// take the sample's strength, 0.5, as alpha.
TEST(StrokePreviewRender, EraseShowsTheCheckerboardAtItsStrength) {
    Preview p;
    p.info.drawOperation = kDrawOpErase;
    p.info.checkerSize = 2;
    p.Render();
    PF_PixelFloat a = kPreviewCheckerA, b = kPreviewCheckerB;
    a.alpha = b.alpha = 0.5f;
    ExpectPixel(b, p.At(0, 0));
    ExpectPixel(b, p.At(1, 1));
    ExpectPixel(a, p.At(2, 0));
    ExpectPixel(a, p.At(0, 2));
    ExpectPixel(b, p.At(2, 2));
}

// Unpaint with no checker size set draws no checkerboard, so the pixel's alpha is 0.
TEST(StrokePreviewRender, EraseWithoutCheckerIsTransparent) {
    Preview p;
    p.info.drawOperation = kDrawOpUnPaint;
    p.Render();
    EXPECT_FLOAT_EQ(0.0f, p.At(1, 1).alpha);
}

TEST(StrokePreviewRender, GlueModeShowsThePreviewColourWhateverTheSample) {
    Preview p;
    p.info.drawMode = 2;
    p.Render();
    ExpectPixel(kPreviewGlueColour, p.At(4, 2));
}

TEST(StrokePreviewRender, RestoreOverInputShowsTheBackgroundAtAnyDepth) {
    // The same opaque red background at 8 bits and in float must give one result, so 255 must read
    // as full intensity.
    std::vector<PF_Pixel> bytes(kW * kH, PF_Pixel{255, 255, 0, 0});
    std::vector<PF_PixelFloat> floats(kW * kH, PF_PixelFloat{1, 1, 0, 0});
    const FramePaintTarget backgrounds[] = {
        {bytes.data(), int64_t(kW * sizeof(PF_Pixel)), kW, kH, 0, 0, 1},
        {floats.data(), int64_t(kW * sizeof(PF_PixelFloat)), kW, kH, 0, 0, 3}};
    for (const FramePaintTarget& background : backgrounds) {
        Preview p;
        p.info.drawOperation = kDrawOpRestore;
        p.info.compositeOverInput = true;
        p.info.background = background;
        p.Render();
        ExpectPixel(PF_PixelFloat{0.5f, 0.5f, 0.0f, 0.0f}, p.At(1, 2));
    }
}

}  // namespace
}  // namespace tavrin

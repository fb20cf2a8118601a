/*
 * Computes the place geometry of a paint area, maps layer pixels to places, fills a grid of sample
 * pointers and splits sample lists into chunks. FramePaintSetupData derives the geometry in 64
 * bits and stores it only when every value fits 32 bits; during a stroke the first result is saved
 * and later setups reuse it. SamplePlace is the one pixel-to-place test that PlaceSamples relies
 * on, and GetSampleChunk gives the ranges that concurrent callers hand to the fill functions.
 */
#include "FramePaintGrid.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace tavrin {

namespace {

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// On a stroke's first setup this records the geometry just computed. On later setups it replaces
// width, height, offsets, scan steps and base and end places with the recorded ones, while xStep,
// yStep and rect keep this call's values.
void UseSavedGeometry(FramePaintGridInfo& grid, SavedGridGeometry& saved) {
    if (saved.saved) {
        grid.width = saved.width;
        grid.height = saved.height;
        grid.xOffset = saved.xOffset;
        grid.yOffset = saved.yOffset;
        grid.scanXStep = saved.scanXStep;
        grid.scanYStep = saved.scanYStep;
        grid.basePlace = saved.basePlace;
        grid.endPlace = saved.endPlace;
        return;
    }
    saved = {true,           grid.width,     grid.height,    grid.xOffset, grid.yOffset,
             grid.scanXStep, grid.scanYStep, grid.basePlace, grid.endPlace};
}

}  // namespace

int FramePaintSetupData(const GridSetupContext& context, FramePaintGridInfo& grid, int32_t W, int32_t H,
                        int32_t ox, int32_t oy, int32_t sx, int32_t sy) {
    grid.framePaintGrid = nullptr;
    grid.framePaintGridBytes = 0;
    // Example with no step (W, H equal to the layer): W = 10, H = 5, ox = 3, oy = 2 give width 11,
    // height 6, xOffset -3, yOffset -2, base 11 * 2 + 3 = 25 (the place of rect's top-left pixel),
    // end 66 + 25 = 91, and rect top 2, left 3, bottom 7, right 13.
    const int64_t hx = W < context.layerWidth ? sx : 1;
    const int64_t hy = H < context.layerHeight ? sy : 1;
    const int64_t width = hx * (int64_t(W) + 2) - 1;
    const int64_t height = hy * (int64_t(H) + 2) - 1;
    const int64_t xOffset = hx * (1 - int64_t(ox)) - 1;
    const int64_t yOffset = hy * (1 - int64_t(oy)) - 1;
    const int64_t base = width * -yOffset - xOffset;
    const int64_t end = width * height + base;
    // The rectangle's far edges are checked too, because rect is built from them below; any
    // failure resets every field, steps and rect included.
    if (!FitsInt32(width) || !FitsInt32(height) || !FitsInt32(xOffset) || !FitsInt32(yOffset) ||
        !FitsInt32(base) || !FitsInt32(end) || !FitsInt32(-yOffset + height) ||
        !FitsInt32(-xOffset + width)) {
        grid = FramePaintGridInfo{};
        return 4;
    }
    grid.width = int32_t(width);
    grid.height = int32_t(height);
    grid.xOffset = int32_t(xOffset);
    grid.yOffset = int32_t(yOffset);
    grid.scanXStep = grid.xStep = int32_t(hx);
    grid.scanYStep = grid.yStep = int32_t(hy);
    grid.basePlace = int32_t(base);
    grid.endPlace = int32_t(end);
    grid.rect = {int32_t(-yOffset), int32_t(-xOffset), int32_t(-yOffset + height - 1),
                 int32_t(-xOffset + width - 1)};
    if (context.strokeGeometry != nullptr) UseSavedGeometry(grid, *context.strokeGeometry);
    return 0;
}

int FramePaintSetupDataForRender(const GridSetupContext& context, FramePaintGridInfo& grid, int32_t W,
                                 int32_t H, int32_t ox, int32_t oy, int32_t sx, int32_t sy) {
    const int err = FramePaintSetupData(context, grid, W, H, ox, oy, sx, sy);
    if (err != 0) return err;
    grid.scanXStep = grid.xStep = sx;
    grid.scanYStep = grid.yStep = sy;
    return 0;
}

int32_t GetSamplesLineByCoordinates(int32_t y, const FramePaintGridInfo& grid) {
    const int64_t line = int64_t(y) + grid.yOffset;
    // Computed in 64 bits, so a y near the int32 limits cannot wrap into a valid row.
    return line >= 0 && line < grid.height ? int32_t(line) : -1;
}

int64_t SamplePlace(int32_t x, int32_t y, const FramePaintGridInfo& grid) {
    if (!InGridRectangle(x, y, grid)) return -1;
    const int64_t place = int64_t(y) * grid.width + x;
    return grid.Contains(place) ? place : -1;
}

namespace {

template <class Sample>
void PlaceSamples(const Sample** cells, const FramePaintGridInfo& grid, std::span<const Sample> samples,
                  int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i) {
        const Sample* sample = &samples[size_t(i)];
        const int64_t place = SamplePlace(sample->x, sample->y, grid);
        if (place < 0) continue;
        // The later sample of a shared pixel wins: samples lie in one array, so "later" is "higher address".
        std::atomic_ref<const Sample*> cell(cells[place - grid.basePlace]);
        const Sample* held = cell.load(std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads held, so the loop retries until the cell holds
        // this sample or one at a higher address. The cell ends at the maximum whatever the thread
        // order, and relaxed ordering is enough because only that final value matters.
        while ((held == nullptr || held < sample) &&
               !cell.compare_exchange_weak(held, sample, std::memory_order_relaxed)) {
        }
    }
}

}  // namespace

void FramePaintFillBuffer(const TavrinFrameSampleData** cells, const FramePaintGridInfo& grid,
                          std::span<const TavrinFrameSampleData> samples, int64_t first, int64_t last) {
    PlaceSamples(cells, grid, samples, first, last);
}

void FrameFillFillBuffer(const TavrinFillSampleData** cells, const FramePaintGridInfo& grid,
                         std::span<const TavrinFillSampleData> samples, int64_t first, int64_t last) {
    PlaceSamples(cells, grid, samples, first, last);
}

SampleChunk GetSampleChunk(int64_t i, int64_t n, int64_t m) {
    // Example: m = 10, n = 3 give q = 3 and chunks [0,3), [3,6), [6,10). m = 2, n = 4 give q = 1,
    // so chunks 2 and 3 are empty {2, 2}. When n is zero or less, q is m.
    const int64_t q = std::max<int64_t>(1, n > 0 ? m / n : m);
    const int64_t first = i * q;
    if (first >= m) return {m, m};
    const int64_t end = i == n - 1 ? m : std::min((i + 1) * q, m);
    return {first, end};
}

}  // namespace tavrin

// The frame-paint sample grid: one cell per pixel place of the layer, pointing at the sample of that pixel
// or null. A place is x + y * width for a layer pixel (x, y); the valid places are basePlace <= place <
// endPlace, and the cell of a place is cells[place - basePlace] (the array is never addressed before its
// start). Geometry and placement are pure; allocation and the host's iteration are in FramePaintGridSetup.
#pragma once

#include <cstdint>
#include <span>

#include "TavrinSamples.h"
#include "foundation/OXLD_Memory_Handler.h"

namespace tavrin {

/// Inclusive bounds of a grid in layer pixels.
struct FramePaintGridRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = -1;
    int32_t right = -1;
};

/// Grid geometry and the blocks of the frame-paint and fill grids of one render or stroke operation.
/// The samples stand in for the frame-paint and fill entities, which hand out their sample buffers.
struct FramePaintGridInfo {
    const TavrinFrameSampleData** framePaintGrid = nullptr;  ///< cells from basePlace; null: no grid
    OXLD_CrossMem framePaintGridBlock{};
    std::span<const TavrinFrameSampleData> framePaintSamples;
    const TavrinFillSampleData** fillGrid = nullptr;
    OXLD_CrossMem fillGridBlock{};
    std::span<const TavrinFillSampleData> fillSamples;
    // 64 bits: a legal 30000 x 30000 layer needs 7.2e9 bytes of cells.
    int64_t framePaintGridBytes = 0;
    int64_t fillGridBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t scanXStep = 1;
    int32_t scanYStep = 1;
    int32_t xStep = 1;
    int32_t yStep = 1;
    int32_t basePlace = 0;
    int32_t endPlace = 0;
    FramePaintGridRect rect;

    bool Contains(int64_t place) const { return place >= basePlace && place < endPlace; }
    int64_t PlaceCount() const { return int64_t(endPlace) - basePlace; }
};

/// The geometry a stroke keeps from its first grid setup, so that every setup of one stroke agrees.
struct SavedGridGeometry {
    bool saved = false;
    int32_t width = 0, height = 0, xOffset = 0, yOffset = 0, scanXStep = 1, scanYStep = 1;
    int32_t basePlace = 0, endPlace = 0;
};

/// What a grid setup reads of its request: the layer's size (the in-data width and height) and, while a
/// stroke is handled, the stroke's saved geometry (null otherwise).
struct GridSetupContext {
    int32_t layerWidth = 0;
    int32_t layerHeight = 0;
    SavedGridGeometry* strokeGeometry = nullptr;
};

/// Sets the geometry of the area W x H at (ox, oy) with steps (sx, sy): a step applies only on a side
/// smaller than the layer. Clears the frame-paint grid pointer and byte count. Returns 0, or 4 when the
/// places of the area do not fit 32 bits (the geometry is then empty).
int FramePaintSetupData(const GridSetupContext& context, FramePaintGridInfo& grid, int32_t W, int32_t H,
                        int32_t ox, int32_t oy, int32_t sx, int32_t sy);
/// FramePaintSetupData, then both step pairs become (sx, sy): a down-sampled pixel finds its place.
int FramePaintSetupDataForRender(const GridSetupContext& context, FramePaintGridInfo& grid, int32_t W,
                                 int32_t H, int32_t ox, int32_t oy, int32_t sx, int32_t sy);

/// x + y * width.
inline int64_t GetGridPlaceByCoordinates(int32_t x, int32_t y, const FramePaintGridInfo& grid) {
    return int64_t(x) + int64_t(y) * grid.width;
}
/// The full-resolution place of down-sampled pixel (x, y): y * yStep * width + x * xStep.
inline int64_t GetGridPlaceByCoordinatesWithStep(int32_t x, int32_t y, const FramePaintGridInfo& grid) {
    return int64_t(y) * grid.yStep * grid.width + int64_t(x) * grid.xStep;
}
/// y + yOffset when that is a row of the grid, else -1.
int32_t GetSamplesLineByCoordinates(int32_t y, const FramePaintGridInfo& grid);

/// Whether layer pixel (x, y) lies in the grid's rectangle: only there is x + y × width its own place.
inline bool InGridRectangle(int32_t x, int32_t y, const FramePaintGridInfo& grid) {
    const FramePaintGridRect& r = grid.rect;
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}
/// The place of a sample at layer pixel (x, y), or -1 when it lies outside the grid's rectangle or places.
int64_t SamplePlace(int32_t x, int32_t y, const FramePaintGridInfo& grid);

/// Places frame-paint samples [first, last) into cells (cells[place - basePlace]). Safe to run
/// concurrently over disjoint ranges: when several samples share a pixel the cell keeps the last of them in
/// the list, whatever the order of the calls, so every thread count builds the same grid.
void FramePaintFillBuffer(const TavrinFrameSampleData** cells, const FramePaintGridInfo& grid,
                          std::span<const TavrinFrameSampleData> samples, int64_t first, int64_t last);
/// The same for fill samples.
void FrameFillFillBuffer(const TavrinFillSampleData** cells, const FramePaintGridInfo& grid,
                         std::span<const TavrinFillSampleData> samples, int64_t first, int64_t last);

/// Chunk i of n over m items: items q * i to q * (i + 1) - 1 with q = max(1, m / n), the last chunk running
/// to m - 1. A chunk whose first item lies beyond the list is empty (first == end).
struct SampleChunk {
    int64_t first;
    int64_t end;
};
SampleChunk GetSampleChunk(int64_t i, int64_t n, int64_t m);

}  // namespace tavrin

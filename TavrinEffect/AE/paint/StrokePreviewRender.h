// The live preview of an open stroke: rows of an off-screen float bitmap rendered from the preview grid
// (the converted stroke samples) by draw mode and draw operation. One call a row, on any row driver;
// each call writes only its own destination row and reads the grid only.
//
// Data contract: the destination holds float pixels, channel order alpha, red, green, blue, straight
// colour; the background world (optional, for restore) 8-bit 0..255, 16-bit 0..32768 or float. A preview
// sample is a stroke sample read as colour red, green, blue, alpha (its weight, offset 12) and strength
// (its alpha, offset 20).
#pragma once

#include <cstdint>

#include "FramePaintRender.h"
#include "TavrinStrokeSample.h"

namespace tavrin {

/// What the brush element hands to the preview rows.
struct LineRenderInfo {
    FramePaintTarget destination;                               ///< float pixels only
    FramePaintTarget background;                                ///< data null: none
    const TavrinSampleBasicData* const* previewGrid = nullptr;  ///< cells from grid.basePlace
    FramePaintGridInfo grid;
    int32_t drawMode = 1;
    int32_t drawOperation = 1;
    bool compositeOverInput = false;
    int32_t firstRow = 0;
    int32_t firstColumn = 0;
    int32_t endColumn = 0;
    int32_t checkerSize = 0;  ///< 0: erased pixels become transparent
};

/// The colour the glue draw mode shows for every painted pixel.
inline constexpr PF_PixelFloat kPreviewGlueColour{0.5f, 0.2f, 0.5f, 1.0f};
/// The two colours of the erase checkerboard.
inline constexpr PF_PixelFloat kPreviewCheckerA{1.0f, 0.8f, 0.8f, 0.8f};
inline constexpr PF_PixelFloat kPreviewCheckerB{1.0f, 1.0f, 1.0f, 1.0f};

/// Renders destination row firstRow + line; returns 0.
int ConvertFramePaintLine(const LineRenderInfo& info, int32_t line);

}  // namespace tavrin

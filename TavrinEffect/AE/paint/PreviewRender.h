// The fast preview of a stroke being drawn: one output line is a nearest-neighbour rescale of the source
// (the last full render) with the preview samples of the stroke painted over it. Data contract: world
// pixels straight, channels alpha, red, green, blue; 8-bit 0..255, 16-bit 0..32768, float as stored;
// source, destination and background share one depth. Preview samples are straight float colour.
#pragma once

#include <cstdint>

#include "FramePaintGrid.h"
#include "FramePaintRender.h"
#include "TavrinStrokeSample.h"

namespace tavrin {

/// What every line of one preview pass reads.
struct PreviewPass {
    FramePaintTarget source;
    FramePaintTarget destination;
    /// Gives the grid origin; restore reads its pixel (x, y).
    FramePaintTarget background;
    const FramePaintGridInfo* grid = nullptr;
    /// The converted stroke samples, read as colour red, green, blue, alpha (the weight) and strength (the
    /// sample's alpha).
    PreviewSampleGrid previewGrid;
    bool compositeOverInput = true;
    int32_t drawMode = 1;
    int32_t drawOperation = kDrawOpDraw;
    float previewOpacity = 1.0f;
};

/// The colour glue and glimmet strokes preview in (alpha, red, green, blue).
inline constexpr float kGluePreviewColour[4] = {0.5f, 0.2f, 0.5f, 1.0f};

/// Renders destination row y. Rows whose scaled source row lies beyond the grid are left alone.
void RenderPreviewLine(const PreviewPass& pass, int32_t y);

}  // namespace tavrin

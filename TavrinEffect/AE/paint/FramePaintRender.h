// The frame-paint and fill passes: composite one chunk of an entity's samples into the output world.
// Data contract: world pixels are straight (colour not multiplied by alpha), channel order alpha, red,
// green, blue; 8-bit channels 0..255, 16-bit channels 0..32768, float channels nominally 0..1. Samples are
// the stored records (straight colour). Kernels only read the samples and the frame-paint grid, clear
// fill cells their samples hold and write output pixels of their own samples; they never allocate.
#pragma once

#include <atomic>
#include <cstdint>

#include "FramePaintGrid.h"

namespace tavrin {

/// The output world as the passes see it: its pixels and where it lies in (down-sampled) layer pixels.
struct FramePaintTarget {
    void* data = nullptr;
    int64_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    /// 1 = 8-bit pixels, 2 = 16-bit, 3 = float.
    int32_t depth = 3;
};

/// Everything one pass reads; shared by all its chunks.
struct FramePaintPass {
    FramePaintTarget target;
    /// Geometry, grids and samples; the x and y steps are the down-sample factors.
    const FramePaintGridInfo* grid = nullptr;
    bool paintShown = true;
    bool fillShown = true;
    bool fillUnmatted = false;
    bool compositeOverInput = true;
    /// Polled before every sample; a set flag ends the chunk with 517.
    const std::atomic<bool>* abort = nullptr;
};

/// Composites chunk i of n of the frame-paint samples. With a frame-paint grid only the sample its cell
/// holds is drawn (duplicates of a pixel are drawn once); with a fill grid the fill under a painted pixel
/// is composited here and its cell cleared. Returns 0, or 517 when aborted.
int RenderFramePaint(const FramePaintPass& pass, int64_t i, int64_t n);
/// RenderFramePaint one pixel at a time: the same rule and rounding, for checking the batched kernel.
int RenderFramePaintPlain(const FramePaintPass& pass, int64_t i, int64_t n);
/// Composites chunk i of n of the fill samples: with a fill grid only the sample its cell still holds, and
/// every cell a sample of the chunk holds is emptied (once all chunks ran, the grid is clear).
int RenderFrameFill(const FramePaintPass& pass, int64_t i, int64_t n);

/// The constants of the 8-bit and 16-bit conversions.
inline constexpr float kInverse255 = 0.003921569f;
inline constexpr float kInverse32768 = 3.0517578e-05f;

}  // namespace tavrin

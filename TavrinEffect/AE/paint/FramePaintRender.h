// The frame-paint and fill passes: composite one chunk of an entity's samples into the output world.
// Data contract: world pixels are straight (colour not multiplied by alpha), channel order alpha, red,
// green, blue; 8-bit channels 0..255, 16-bit channels 0..32768, float channels nominally 0..1. Samples are
// the stored records (straight colour). Kernels only read the samples and the frame-paint grid, clear
// fill cells their samples hold and write output pixels of their own samples; they never allocate.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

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

/// The builds of the one walk: four pixels at a time (any CPU), eight with AVX2, eight with AVX-512 (F, VL,
/// BW, DQ; x86-64 builds only), or the widest this CPU runs.
enum class WalkBuild { kWidest, kFour, kAvx2, kAvx512 };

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
    /// The one walk only: when set, the walk starts the output from these pixels (the target's size and
    /// depth) itself, each chunk copying its own rows just before it draws into them.
    const void* background = nullptr;
    int64_t backgroundRowBytes = 0;
    /// The build of the one walk that draws: the widest this CPU runs, or the one named (so that tests reach
    /// every build the CPU runs; one it cannot run draws as kFour).
    WalkBuild walk = WalkBuild::kWidest;
};

/// Whether this CPU runs that build of the one walk (kWidest and kFour: every CPU).
bool WalkBuildRuns(WalkBuild build);

/// Composites chunk i of n of the frame-paint samples. With a frame-paint grid only the sample its cell
/// holds is drawn (duplicates of a pixel are drawn once); with a fill grid the fill under a painted pixel
/// is composited here and its cell cleared. Returns 0, or 517 when aborted.
int RenderFramePaint(const FramePaintPass& pass, int64_t i, int64_t n);
/// RenderFramePaint one pixel at a time: the same rule and rounding, for checking the batched kernel.
int RenderFramePaintPlain(const FramePaintPass& pass, int64_t i, int64_t n);
/// Composites chunk i of n of the fill samples: with a fill grid only the sample its cell still holds, and
/// every cell a sample of the chunk holds is emptied (once all chunks ran, the grid is clear).
int RenderFrameFill(const FramePaintPass& pass, int64_t i, int64_t n);

/// The order of the one-walk pass: by row, then by column (x and y as stored, signed).
inline uint32_t SampleOrderKey(int16_t x, int16_t y) {
    return uint32_t(uint16_t(y) ^ 0x8000u) << 16 | uint32_t(uint16_t(x) ^ 0x8000u);
}

/// The chunks of a one-walk pass: chunk i takes frame-paint samples [paint[i], paint[i + 1]) and fill
/// samples [fill[i], fill[i + 1]); its pixels' keys lie from start[i] to the row of start[i + 1], so whole
/// rows (those it copies, when the walk copies the input). `ordered` is false when the starts already
/// show a list out of order (the one walk cannot run then).
struct MergedChunks {
    std::vector<int64_t> paint, fill;
    std::vector<uint64_t> start;
    bool ordered = true;
};
/// Splits both lists into n chunks of about equal sample counts at row starts; when both rise strictly in
/// SampleOrderKey order, the samples of one row fall in one chunk.
MergedChunks SplitMergedChunks(const FramePaintGridInfo& grid, int n);

/// What RenderFramePaintMerged returns when a list does not rise strictly (samples out of order, or two
/// samples of one pixel).
inline constexpr int kSamplesOutOfOrder = -2;

/// Composites chunk i of both lists in one walk, without a fill grid: the fill under a painted pixel goes
/// into the paint's rule, the other fills are drawn alone, as the two passes draw them. Each block of
/// samples is checked for order before any of it is drawn, so no two chunks ever write one pixel. A chunk
/// that finds a list out of order sets `outOfOrder` (the other chunks stop at their next block) and returns
/// kSamplesOutOfOrder; the output is then partly drawn and must be drawn again by the two passes.
int RenderFramePaintMerged(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                           std::atomic<bool>& outOfOrder);

/// The constants of the 8-bit and 16-bit conversions.
inline constexpr float kInverse255 = 0.003921569f;
inline constexpr float kInverse32768 = 3.0517578e-05f;

}  // namespace tavrin

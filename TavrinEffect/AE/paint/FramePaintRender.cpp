#include "FramePaintRender.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "FramePaintWalk.h"
#include "foundation/CpuFeatures.h"

namespace tavrin {

namespace {

// Whether the grid lets this sample draw its pixel: without a grid every sample draws; with one, only the
// sample its cell holds, so two samples of one pixel never reach two threads.
template <class Sample>
bool OwnsCell(const Sample* const* cells, const FramePaintGridInfo& grid, int64_t place, const Sample* s,
              bool inGrid) {
    if (cells == nullptr) return true;
    return inGrid && cells[place - grid.basePlace] == s;
}

// Walks the samples of one chunk: polls the abort, places each sample and hands on only those whose cell
// it owns (a duplicate pixel's other samples are skipped), so no two threads write one pixel.
// `unplaced` sees each sample that lands on no output pixel.
template <class Pixel, class Sample, class PerSample, class Unplaced = void (*)(const Sample&)>
int WalkChunk(
    const FramePaintPass& pass, std::span<const Sample> samples, const Sample* const* cells, int64_t i,
    int64_t n, PerSample perSample, Unplaced unplaced = [](const Sample&) {}) {
    const FramePaintGridInfo& grid = *pass.grid;
    const SampleChunk chunk = GetSampleChunk(i, n, int64_t(samples.size()));
    TavrinProcessFramePaint<Pixel> walker(pass);
    for (int64_t k = chunk.first; k < chunk.end; ++k) {
        if (pass.abort != nullptr && pass.abort->load(std::memory_order_relaxed)) return PF_Interrupt_CANCEL;
        const Sample& s = samples[size_t(k)];
        if (!walker.SetPixelPointers(s)) {
            unplaced(s);
            continue;
        }
        const bool inGrid = walker.InGrid();
        if (!OwnsCell<Sample>(cells, grid, walker.Place(), &s, inGrid)) continue;
        perSample(s, walker, inGrid);
    }
    return PF_Err_NONE;
}

template <class Pixel, class V, bool PaintShown, FillTerm Fill>
int PaintChunk(const FramePaintPass& pass, int64_t i, int64_t n) {
    const FramePaintGridInfo& grid = *pass.grid;
    PaintBatch<Pixel> batch;
    const int err = WalkChunk<Pixel>(
        pass, std::span<const TavrinFrameSampleData>(grid.framePaintSamples), grid.framePaintGrid, i, n,
        [&](const TavrinFrameSampleData& s, TavrinProcessFramePaint<Pixel>& walker, bool inGrid) {
            const TavrinFillSampleData* g = nullptr;
            if (grid.fillGrid != nullptr && inGrid) {
                // The fill under paint is composited here and skipped by the fill pass.
                g = std::exchange(grid.fillGrid[walker.Place() - grid.basePlace], nullptr);
            }
            AddToBatch<Pixel, V, PaintShown, Fill>(pass, batch, walker.PixelRef(), s, g);
        });
    if (err == PF_Err_NONE && batch.count > 0) CompositeBatch<Pixel, V, PaintShown, Fill>(pass, batch);
    return err;
}

template <class Pixel, class V>
int PaintChunkFor(const FramePaintPass& pass, int64_t i, int64_t n) {
    return WithRuleFlags(pass, pass.grid->fillGrid != nullptr, [&]<bool PaintShown, FillTerm Fill>() {
        return PaintChunk<Pixel, V, PaintShown, Fill>(pass, i, n);
    });
}

// Clears the cell at `place` when `s` holds it and tells whether it did. Only the holder writes its cell,
// but a duplicate of the pixel in another chunk may read it meanwhile.
bool ReleaseCell(const TavrinFillSampleData** cells, const FramePaintGridInfo& grid, int64_t place,
                 const TavrinFillSampleData& s) {
    std::atomic_ref<const TavrinFillSampleData*> cell(cells[place - grid.basePlace]);
    if (cell.load(std::memory_order_relaxed) != &s) return false;
    cell.store(nullptr, std::memory_order_relaxed);
    return true;
}

// Without a fill grid every sample draws. With one, only the sample its cell still holds (an emptied cell
// was taken by the frame-paint pass, another sample's cell is a duplicate's), and the pass empties every
// cell its samples hold, drawn or not: a whole pass leaves the grid clear for the instance's next render.
template <class Pixel>
int FillChunk(const FramePaintPass& pass, int64_t i, int64_t n) {
    const FramePaintGridInfo& grid = *pass.grid;
    const std::span<const TavrinFillSampleData> samples(grid.fillSamples);
    const auto cells = grid.fillGrid;
    if (cells == nullptr) {
        return WalkChunk<Pixel>(pass, samples, cells, i, n,
                                [&](const TavrinFillSampleData& s, TavrinProcessFramePaint<Pixel>& walker,
                                    bool) { DrawFill(pass, s, walker.PixelRef()); });
    }
    return WalkChunk<Pixel>(
        pass, samples, static_cast<const TavrinFillSampleData* const*>(nullptr), i, n,
        [&](const TavrinFillSampleData& s, TavrinProcessFramePaint<Pixel>& walker, bool inGrid) {
            if (inGrid && ReleaseCell(cells, grid, walker.Place(), s)) DrawFill(pass, s, walker.PixelRef());
        },
        [&](const TavrinFillSampleData& s) {
            const int64_t place = SamplePlace(s.x, s.y, grid);
            if (place >= 0) ReleaseCell(cells, grid, place, s);
        });
}

// The merge path's point after t samples of both lists: (paint, fill) with paint + fill = t, where no
// sample before it comes after one behind it (a paint sample first of equal keys); the fill of the last
// painted pixel before the point moves before it too.
std::pair<int64_t, int64_t> MergePoint(std::span<const TavrinFrameSampleData> a,
                                       std::span<const TavrinFillSampleData> b, int64_t t) {
    const int64_t na = int64_t(a.size()), nb = int64_t(b.size());
    int64_t lo = std::max<int64_t>(0, t - nb), hi = std::min(t, na);
    while (lo < hi) {
        const int64_t m = lo + (hi - lo) / 2;
        if (KeyAt(a, m) <= KeyAt(b, t - m - 1)) {
            lo = m + 1;
        } else {
            hi = m;
        }
    }
    int64_t fill = t - lo;
    if (lo > 0 && fill < nb && KeyAt(a, lo - 1) == KeyAt(b, fill)) ++fill;
    return {lo, fill};
}

// The first sample of a list (in order) at or after `key`.
template <class Sample>
int64_t FirstAtOrAfter(std::span<const Sample> list, uint64_t key) {
    const auto before = [](const Sample& s, uint64_t k) { return SampleOrderKey(s.x, s.y) < k; };
    return std::lower_bound(list.begin(), list.end(), key, before) - list.begin();
}

// The merge point after about t samples, moved back to the start of its row: every row's samples fall in
// one chunk, the chunk that starts that row of the output.
std::pair<int64_t, int64_t> RowPoint(std::span<const TavrinFrameSampleData> a,
                                     std::span<const TavrinFillSampleData> b, int64_t t) {
    const auto [paint, fill] = MergePoint(a, b, t);
    const uint64_t row = RowStart(std::min(KeyAt(a, paint), KeyAt(b, fill)));
    return {FirstAtOrAfter(a, row), FirstAtOrAfter(b, row)};
}

template <class Pixel>
struct PaintPass {
    static int Run(const FramePaintPass& p, int64_t i, int64_t n) {
        return PaintChunkFor<Pixel, FloatLanes>(p, i, n);
    }
};
template <class Pixel>
struct PlainPaintPass {
    static int Run(const FramePaintPass& p, int64_t i, int64_t n) {
        return PaintChunkFor<Pixel, float>(p, i, n);
    }
};
template <class Pixel>
struct FillPass {
    static int Run(const FramePaintPass& p, int64_t i, int64_t n) { return FillChunk<Pixel>(p, i, n); }
};

// The build that draws for a pass: the one it names where the CPU runs it, the widest for kWidest.
WalkBuild ChosenWalk(WalkBuild asked) {
    if (asked != WalkBuild::kWidest) return WalkBuildRuns(asked) ? asked : WalkBuild::kFour;
    for (WalkBuild build : {WalkBuild::kAvx512, WalkBuild::kAvx2})
        if (WalkBuildRuns(build)) return build;
    return WalkBuild::kFour;
}

}  // namespace

MergedChunks SplitMergedChunks(const FramePaintGridInfo& grid, int n) {
    n = std::max(1, n);
    const std::span<const TavrinFrameSampleData> a = grid.framePaintSamples;
    const std::span<const TavrinFillSampleData> b = grid.fillSamples;
    const int64_t na = int64_t(a.size()), nb = int64_t(b.size());
    MergedChunks chunks;
    chunks.paint.assign(size_t(n) + 1, 0);
    chunks.fill.assign(size_t(n) + 1, 0);
    chunks.start.assign(size_t(n) + 1, kAfterAll);
    for (size_t i = 1; i < size_t(n); ++i) {
        const auto [paint, fill] = RowPoint(a, b, (na + nb) * int64_t(i) / n);
        chunks.paint[i] = std::clamp(paint, chunks.paint[i - 1], na);
        chunks.fill[i] = std::clamp(fill, chunks.fill[i - 1], nb);
    }
    chunks.paint[size_t(n)] = na, chunks.fill[size_t(n)] = nb;
    for (size_t i = 0; i < size_t(n); ++i) {
        chunks.start[i] = std::min(KeyAt(a, chunks.paint[i]), KeyAt(b, chunks.fill[i]));
        if (i > 0 && chunks.start[i] < chunks.start[i - 1]) chunks.ordered = false;
    }
    return chunks;
}

int RenderFramePaintMerged(const FramePaintPass& pass, const MergedChunks& chunks, int64_t i,
                           std::atomic<bool>& outOfOrder) {
    if (i < 0 || size_t(i) + 1 >= chunks.start.size()) return PF_Err_NONE;
    switch (ChosenWalk(pass.walk)) {
#if TAVRIN_WALK_AVX2
        case WalkBuild::kAvx512:
            return RenderFramePaintMergedAvx512(pass, chunks, i, outOfOrder);
        case WalkBuild::kAvx2:
            return RenderFramePaintMergedAvx2(pass, chunks, i, outOfOrder);
#endif
        default:
            return ByDepth<MergedPass<kCompositeLanes>::Of>(pass, chunks, i, outOfOrder);
    }
}

bool WalkBuildRuns(WalkBuild build) {
    switch (build) {
        case WalkBuild::kWidest:
        case WalkBuild::kFour:
            return true;
#if TAVRIN_WALK_AVX2
        case WalkBuild::kAvx2:
            return CpuRunsAvx2();
        case WalkBuild::kAvx512:
            return CpuRunsAvx512();
#endif
        default:
            return false;
    }
}

int RenderFramePaint(const FramePaintPass& pass, int64_t i, int64_t n) {
    return ByDepth<PaintPass>(pass, i, n);
}

int RenderFramePaintPlain(const FramePaintPass& pass, int64_t i, int64_t n) {
    return ByDepth<PlainPaintPass>(pass, i, n);
}

int RenderFrameFill(const FramePaintPass& pass, int64_t i, int64_t n) {
    return ByDepth<FillPass>(pass, i, n);
}

}  // namespace tavrin

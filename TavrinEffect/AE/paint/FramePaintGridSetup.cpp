/*
 * Allocates and fills the frame-paint and fill grids, keeps the fill grid's block in a cache
 * between renders, and runs the paint and fill kernels chunk by chunk through a RowPassDriver.
 * Setup zeroes a new block or reuses a cached one, then places samples through the driver. Setdown
 * either frees the block, or clears the cells the samples set and hands the block to the cache.
 * The pass runners copy the pass for each driver call so that each chunk sees that call's abort
 * flag.
 */
#include "FramePaintGridSetup.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/OX_Exception.h"

namespace tavrin {

namespace {

// Runs `each(cells, first, end)` over the samples in chunkCount chunks through the driver.
template <class Sample, class Each>
int ForSampleChunks(std::span<const Sample> samples, const RowPassDriver& driver, int chunkCount, Each each) {
    // An empty list makes no driver call. Each chunk is derived from call.count, not chunkCount,
    // so the driver's count decides the split.
    if (samples.empty()) return PF_Err_NONE;
    const int64_t m = int64_t(samples.size());
    return driver(chunkCount, [&](const RowPassCall& call) -> PF_Err {
        const SampleChunk chunk = GetSampleChunk(call.index, call.count, m);
        each(chunk.first, chunk.end);
        return PF_Err_NONE;
    });
}

template <class Sample>
int FillCells(const Sample** cells, const FramePaintGridInfo& grid, std::span<const Sample> samples,
              const RowPassDriver& driver, int chunkCount) {
    return ForSampleChunks(samples, driver, chunkCount, [&](int64_t first, int64_t end) {
        if constexpr (std::is_same_v<Sample, TavrinFrameSampleData>)
            FramePaintFillBuffer(cells, grid, samples, first, end);
        else
            FrameFillFillBuffer(cells, grid, samples, first, end);
    });
}

template <class Sample>
int SetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const Sample**& cells,
              OXLD_CrossMem& block, int64_t& bytes, std::span<const Sample> samples,
              const RowPassDriver& driver, int chunkCount) {
    // Nulling cells first means that when allocation fails, the grid holds no pointer instead of
    // its previous one.
    cells = nullptr;
    void* address = nullptr;
    if (int err = CreateTavrinGrid(memory, grid, int32_t(sizeof(Sample*)), block, &address, &bytes))
        return err;
    cells = static_cast<const Sample**>(address);
    // CreateTavrinGrid zeroed the block, so every cell that no sample reaches stays null.
    return FillCells<Sample>(cells, grid, samples, driver, chunkCount);
}

// Empties every cell a fill sample may have set.
int ClearFillCells(const FramePaintGridInfo& grid, const RowPassDriver& driver, int chunkCount) {
    const TavrinFillSampleData** cells = grid.fillGrid;
    return ForSampleChunks(grid.fillSamples, driver, chunkCount, [&](int64_t first, int64_t end) {
        // Only cells at sample places are written: one store per sample instead of clearing the
        // whole block. Duplicates of a pixel store the same null.
        for (int64_t k = first; k < end; ++k) {
            const TavrinFillSampleData& s = grid.fillSamples[size_t(k)];
            const int64_t place = SamplePlace(s.x, s.y, grid);
            if (place >= 0) cells[place - grid.basePlace] = nullptr;
        }
    });
}

}  // namespace

int CreateTavrinGrid(OXLD_CrossMemHandler& memory, const FramePaintGridInfo& grid, int32_t elementSize,
                     OXLD_CrossMem& block, void** cells, int64_t* bytes) {
    *cells = nullptr;
    const int64_t places = grid.PlaceCount();
    // Rejects an empty grid, a byte count that would overflow int64 and one that does not fit
    // size_t, before anything is allocated.
    if (places <= 0 || elementSize <= 0 || places > std::numeric_limits<int64_t>::max() / elementSize ||
        uint64_t(places) * uint64_t(elementSize) > std::numeric_limits<size_t>::max()) {
        return PF_Err_OUT_OF_MEMORY;
    }
    const int64_t size = places * elementSize;
    try {
        block = memory.Allocate(size_t(size));
    } catch (...) {
        block = OXLD_CrossMem{};
        return PF_Err_OUT_OF_MEMORY;
    }
    // Zero bytes make every cell null, which the cell owners and the fill pass read as no sample.
    std::memset(block.data, 0, size_t(size));
    *cells = block.data;
    if (bytes != nullptr) *bytes = size;
    return PF_Err_NONE;
}

int FramePaintSetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const RowPassDriver& driver,
                        int chunkCount) {
    return SetupGrid(memory, grid, grid.framePaintGrid, grid.framePaintGridBlock, grid.framePaintGridBytes,
                     grid.framePaintSamples, driver, chunkCount);
}

int FrameFillSetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const RowPassDriver& driver,
                       int chunkCount) {
    return SetupGrid(memory, grid, grid.fillGrid, grid.fillGridBlock, grid.fillGridBytes, grid.fillSamples,
                     driver, chunkCount);
}

int FrameFillSetupGridKept(OXLD_CrossMemHandler& memory, FillGridCache& cache, FramePaintGridInfo& grid,
                           const RowPassDriver& driver, int chunkCount) {
    const int64_t bytes = grid.PlaceCount() * int64_t(sizeof(TavrinFillSampleData*));
    // Only a non-empty grid asks the cache. A kept block was cleared by FrameFillSetdownGridKept,
    // so it is filled without a memset. With nothing kept, a fresh block is allocated; for an
    // empty grid that call returns 4.
    OXLD_CrossMem kept = grid.PlaceCount() > 0 ? cache.Take(bytes) : OXLD_CrossMem{};
    if (kept.data == nullptr) return FrameFillSetupGrid(memory, grid, driver, chunkCount);
    grid.fillGridBlock = kept;
    grid.fillGrid = static_cast<const TavrinFillSampleData**>(kept.data);
    grid.fillGridBytes = bytes;
    return FillCells<TavrinFillSampleData>(grid.fillGrid, grid, grid.fillSamples, driver, chunkCount);
}

int FrameFillSetdownGridKept(OXLD_CrossMemHandler& memory, FillGridCache& cache, FramePaintGridInfo& grid,
                             bool cleared, const RowPassDriver& driver, int chunkCount) {
    if (grid.fillGrid == nullptr) return FrameFillSetdownGrid(memory, grid);
    const int err = cleared ? PF_Err_NONE : ClearFillCells(grid, driver, chunkCount);
    // A partly cleared block would reach the next render with non-null cells, so an aborted or
    // failed clear frees the block instead.
    if (err != PF_Err_NONE) return FrameFillSetdownGrid(memory, grid);
    cache.Keep(grid.fillGridBlock, grid.fillGridBytes);
    // Resetting the fields stops this grid from referring to the cached block; otherwise a later
    // FrameFillSetdownGrid would dispose a block the cache holds.
    grid.fillGridBlock = OXLD_CrossMem{};
    grid.fillGrid = nullptr;
    grid.fillGridBytes = 0;
    return PF_Err_NONE;
}

int FramePaintSetdownGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid) {
    memory.Dispose(grid.framePaintGridBlock);
    grid.framePaintGrid = nullptr;
    grid.framePaintGridBytes = 0;
    return PF_Err_NONE;
}

int FrameFillSetdownGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid) {
    memory.Dispose(grid.fillGridBlock);
    grid.fillGrid = nullptr;
    grid.fillGridBytes = 0;
    return PF_Err_NONE;
}

namespace {

int RunFramePaintKernel(const FramePaintPass& pass, int (*kernel)(const FramePaintPass&, int64_t, int64_t),
                        const RowPassDriver& driver, int chunkCount) {
    return driver(chunkCount, [&](const RowPassCall& call) -> PF_Err {
        // Each call works on its own copy, so setting its abort flag never touches the pass shared
        // across threads.
        FramePaintPass chunkPass = pass;
        chunkPass.abort = call.aborted;
        return kernel(chunkPass, call.index, call.count);
    });
}

}  // namespace

int RenderOutputLineFramePaint(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount) {
    return RunFramePaintKernel(pass, RenderFramePaint, driver, chunkCount);
}

int RenderOutputLineFrameFill(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount) {
    return RunFramePaintKernel(pass, RenderFrameFill, driver, chunkCount);
}

int RenderFramePaintPasses(FramePaintPass pass, const RowPassDriver& driver, int chunkCount) {
    // Paint runs first: when a fill grid exists, its chunks take and composite the fill cell under
    // each painted pixel, and the fill pass then skips those pixels.
    if (!pass.grid->framePaintSamples.empty()) {
        if (int err = RenderOutputLineFramePaint(pass, driver, chunkCount)) return err;
    }
    if (!pass.grid->fillSamples.empty()) return RenderOutputLineFrameFill(pass, driver, chunkCount);
    return PF_Err_NONE;
}

int RenderFramePaintOneWalk(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount) {
    // The split is checked before any drawing, so unordered chunk starts return kSamplesOutOfOrder
    // with the output untouched.
    const MergedChunks chunks = SplitMergedChunks(*pass.grid, chunkCount);
    if (!chunks.ordered) return kSamplesOutOfOrder;
    std::atomic<bool> outOfOrder{false};
    const int err = driver(chunkCount, [&](const RowPassCall& call) -> PF_Err {
        FramePaintPass chunkPass = pass;
        chunkPass.abort = call.aborted;
        return RenderFramePaintMerged(chunkPass, chunks, call.index, outOfOrder);
    });
    // Any chunk's out-of-order finding overrides the driver's error, since the output must then be
    // drawn again by the two passes.
    return outOfOrder.load() ? kSamplesOutOfOrder : err;
}

}  // namespace tavrin

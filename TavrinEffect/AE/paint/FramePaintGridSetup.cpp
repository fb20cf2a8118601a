#include "FramePaintGridSetup.h"

#include <cstring>
#include <limits>

#include "foundation/OX_Exception.h"

namespace tavrin {

namespace {

template <class Sample>
int SetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const Sample**& cells,
              OXLD_CrossMem& block, int64_t& bytes, std::span<const Sample> samples,
              const RowPassDriver& driver, int chunkCount) {
    cells = nullptr;
    void* address = nullptr;
    if (int err = CreateTavrinGrid(memory, grid, int32_t(sizeof(Sample*)), block, &address, &bytes))
        return err;
    cells = static_cast<const Sample**>(address);
    if (samples.empty()) return 0;
    const int64_t m = int64_t(samples.size());
    const FramePaintGridInfo& geometry = grid;
    const Sample** target = cells;
    return driver(chunkCount, [&](const RowPassCall& call) -> PF_Err {
        const SampleChunk chunk = GetSampleChunk(call.index, call.count, m);
        PlaceSamples<Sample>(target, geometry, samples, chunk.first, chunk.end);
        return PF_Err_NONE;
    });
}

}  // namespace

int CreateTavrinGrid(OXLD_CrossMemHandler& memory, const FramePaintGridInfo& grid, int32_t elementSize,
                     OXLD_CrossMem& block, void** cells, int64_t* bytes) {
    *cells = nullptr;
    const int64_t places = grid.PlaceCount();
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

int RunFramePaintKernel(const FramePaintPass& pass, FramePaintKernel kernel, const RowPassDriver& driver,
                        int chunkCount) {
    return driver(chunkCount, [&](const RowPassCall& call) -> PF_Err {
        FramePaintPass chunkPass = pass;
        chunkPass.abort = call.aborted;
        return kernel(chunkPass, call.index, call.count);
    });
}

int RenderFramePaintPasses(FramePaintPass pass, const RowPassDriver& driver, int chunkCount) {
    if (!pass.grid->framePaintSamples.empty()) {
        if (int err = RunFramePaintKernel(pass, RenderFramePaint, driver, chunkCount)) return err;
    }
    if (!pass.grid->fillSamples.empty())
        return RunFramePaintKernel(pass, RenderFrameFill, driver, chunkCount);
    return PF_Err_NONE;
}

}  // namespace tavrin

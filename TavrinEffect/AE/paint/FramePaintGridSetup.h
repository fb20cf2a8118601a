// Setup and release of the frame-paint and fill grids, and the two passes of frame paint, run through a
// row-pass driver (the host's iterate suite in the effect). Called by the thread that runs the render or
// stroke operation, before and after the passes; not thread-safe on one grid.
#pragma once

#include <cstdint>

#include "FillGridCache.h"
#include "FramePaintGrid.h"
#include "FramePaintRender.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/RowPass.h"

namespace tavrin {

/// Allocates elementSize bytes per place of the grid (host memory, heap fallback allowed), cleared, into
/// block; *cells receives its address (the element of a place at (place - basePlace) * elementSize) and
/// *bytes, when given, the byte count. Returns 0, or 4 when the grid is empty, its size does not fit the
/// address space or the memory cannot be obtained (block and *cells are then empty).
int CreateTavrinGrid(OXLD_CrossMemHandler& memory, const FramePaintGridInfo& grid, int32_t elementSize,
                     OXLD_CrossMem& block, void** cells, int64_t* bytes);
/// The same operation under the name the brush engine uses for several elements per place.
inline int CreateTavrinGridBank(OXLD_CrossMemHandler& memory, const FramePaintGridInfo& grid,
                                int32_t elementSize, OXLD_CrossMem& block, void** cells, int64_t* bytes) {
    return CreateTavrinGrid(memory, grid, elementSize, block, cells, bytes);
}

/// Builds the frame-paint grid from grid.framePaintSamples through the driver (one item per sample chunk,
/// chunkCount chunks). Returns 0, 4 when the grid cannot be allocated (nothing is iterated), or the
/// driver's error.
int FramePaintSetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const RowPassDriver& driver,
                        int chunkCount);
/// The same for the fill grid from grid.fillSamples.
int FrameFillSetupGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid, const RowPassDriver& driver,
                       int chunkCount);
/// FrameFillSetupGrid on the block the cache keeps when it is large enough (already clear).
int FrameFillSetupGridKept(OXLD_CrossMemHandler& memory, FillGridCache& cache, FramePaintGridInfo& grid,
                           const RowPassDriver& driver, int chunkCount);
/// Gives the block to the cache. `cleared`: a whole fill pass ran, which left every cell clear; otherwise
/// the cells the fill samples set are cleared first through the driver, and when that stops (abort or
/// error) the block is freed instead. Clears the grid's pointer and byte count. Returns 0.
int FrameFillSetdownGridKept(OXLD_CrossMemHandler& memory, FillGridCache& cache, FramePaintGridInfo& grid,
                             bool cleared, const RowPassDriver& driver, int chunkCount);
/// Frees the grid's block and clears its pointer and byte count. Returns 0.
int FramePaintSetdownGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid);
int FrameFillSetdownGrid(OXLD_CrossMemHandler& memory, FramePaintGridInfo& grid);

/// Runs the frame-paint pass (RenderFramePaint) as chunkCount chunks through the driver; the pass's abort
/// flag is the driver's. Returns 0, the first error or 517.
int RenderOutputLineFramePaint(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount);
/// The same for the fill pass (RenderFrameFill).
int RenderOutputLineFrameFill(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount);
/// RenderOutputLineFramePaint or RenderOutputLineFrameFill.
using FramePaintPassRunner = int (*)(const FramePaintPass&, const RowPassDriver&, int);
/// Runs the frame-paint pass, then the fill pass, each as chunkCount chunks through the driver; the pass's
/// abort flag is the driver's. Returns 0, the first error or 517.
int RenderFramePaintPasses(FramePaintPass pass, const RowPassDriver& driver, int chunkCount);
/// Both passes in one walk over both lists, with no fill grid, as chunkCount chunks through the driver.
/// Returns kSamplesOutOfOrder when a list does not rise strictly by row and column (the output may then be
/// partly drawn: draw it again from the input by the two passes), else 0, the first error or 517.
int RenderFramePaintOneWalk(const FramePaintPass& pass, const RowPassDriver& driver, int chunkCount);

}  // namespace tavrin

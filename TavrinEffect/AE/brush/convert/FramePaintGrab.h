// The frame side of grabbing a stroke: the stroke merged into the new keyframe's frame-paint entity (new
// samples appended behind the old ones), the entity's storage grown and its header rewritten, and the
// fill entity's header rewritten after the merge scaled its coverage.
#pragma once

#include <cstdint>
#include <functional>

#include "FramePaintMerge.h"
#include "TavrinEntityData.h"

namespace tavrin {

/// Re-allocates an entity's storage for a payload size, keeping the old payload (the shared suite's
/// AllocateEntityStorage in the effect).
using EntityStorageAllocator = std::function<void(TavrinEntityData* entity, int32_t dataSize)>;

/// What the frame side of one grab works on.
struct FramePaintGrabInfo {
    FramePaintMergeInfo merge;  ///< geometry, frame and fill cells, merge grid, rectangle, opacity
    TavrinFramePaintData* frame = nullptr;
    TavrinFillPaintData* fill = nullptr;  ///< none when the keyframe has no fill
    bool glueDraw = false;
    StrokeSampleGrid* glueGrid = nullptr;  ///< the stroke as converted in glue draw
    EntityStorageAllocator allocate;
};

/// Re-allocates a raster entity at the size of its fields and rewrites its payload header (flag, width,
/// height, count; samples from byte 20). Throws OX_EXCEPTION_OUT_OF_MEMORY when no storage results.
template <class Sample>
void ReallocateRasterEntity(TavrinRasterEntityData<Sample>& entity, const EntityStorageAllocator& allocate);

/// The frame side: nothing painted (rectangle ending above row 1) only rewrites the headers; otherwise the
/// merge (skipped when the glimmet part failed), the frame entity grown by the new samples and the fill
/// entity's header rewritten. Returns the merge's row-pass result.
int GrabStrokeFrameSide(FramePaintGrabInfo& grab, const RowPassDriver& rows, bool glimmetFailed);

}  // namespace tavrin

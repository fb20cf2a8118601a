// The new frame-paint (and fill) entities that a grab writes into, with their grids, released on every
// path; and the merge of a converted stroke grid into them. Shared by the stroke grab and the capture of
// the composition as paint.
#pragma once

#ifndef _WIN32
#include "FramePaintGrab.h"
#include "FramePaintGridSetup.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "shell/TavrinStrokeFrames.h"

namespace tavrin {

struct StrokeTargets {
    explicit StrokeTargets(SPBasicSuite* basic) : memory(basic) {}
    ~StrokeTargets() {
        FramePaintSetdownGrid(memory, grid);
        FrameFillSetdownGrid(memory, grid);
        ReleaseStrokeFrame(frame);
        ReleaseStrokeFrame(fill);
    }
    StrokeTargets(const StrokeTargets&) = delete;
    StrokeTargets& operator=(const StrokeTargets&) = delete;
    OXLD_CrossMemHandler memory;
    FramePaintGridInfo grid;
    TavrinFramePaintData* frame = nullptr;
    TavrinFillPaintData* fill = nullptr;
};

/// Merges the converted samples of the rectangle into the targets (their new samples appended behind the
/// old ones, the storage grown through the suite). Returns the row pass's result.
int MergeIntoTargets(StrokeTargets& targets, StrokeSampleGrid& stroke, const StrokeGrabRect& rect,
                     float opacity, SPBasicSuite* basic, const RowPassDriver& rows);

}  // namespace tavrin
#endif

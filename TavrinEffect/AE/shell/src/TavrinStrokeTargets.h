// The new frame-paint (and fill) entities that a grab writes into, with their grids, released on every
// path; and the merge of a converted stroke grid into them. Shared by the stroke grab and the capture of
// the composition as paint.
#pragma once

#include "FramePaintGrab.h"
#include "FramePaintGridSetup.h"
#include "ParamPositions.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinStrokeFrames.h"

namespace tavrin {

// The entities are keyed only once the grab is merged into them; copies that were never keyed are
// deleted.
struct StrokeTargets {
    StrokeTargets(KeyInfo& key, SPBasicSuite* basic) : key(key), memory(basic) {}
    ~StrokeTargets() {
        FramePaintSetdownGrid(memory, grid);
        FrameFillSetdownGrid(memory, grid);
        Let(frame, frameKeyed, kParamPaintKeyframes);
        Let(fill, fillKeyed, kParamFillKeyframes);
    }
    StrokeTargets(const StrokeTargets&) = delete;
    StrokeTargets& operator=(const StrokeTargets&) = delete;
    void Let(TavrinEntityData* entity, bool keyed, A_long position) {
        if (keyed)
            ReleaseStrokeFrame(entity);
        else
            DropStrokeFrame(key, entity, position);
    }
    KeyInfo& key;
    OXLD_CrossMemHandler memory;
    FramePaintGridInfo grid;
    TavrinFramePaintData* frame = nullptr;
    TavrinFillPaintData* fill = nullptr;
    bool frameKeyed = false;
    bool fillKeyed = false;
};

/// Merges the converted samples of the rectangle into the targets (their new samples appended behind the
/// old ones, the storage grown through the suite). A glue draw passes its glue grid, and whether the
/// glimmet side failed (then nothing is taken out of the frame paint). Returns the row pass's result.
int MergeIntoTargets(StrokeTargets& targets, StrokeSampleGrid& stroke, const StrokeGrabRect& rect,
                     float opacity, SPBasicSuite* basic, const RowPassDriver& rows,
                     StrokeSampleGrid* glueGrid = nullptr, bool glimmetFailed = false);

}  // namespace tavrin

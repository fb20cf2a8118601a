/*
 * Fills one grab description from the targets' grids and entities and the converted stroke grid,
 * then runs the frame-side grab over the rows with it.
 */
#include "TavrinStrokeTargets.h"

#include "TavrinEntityData.h"

namespace tavrin {

int MergeIntoTargets(StrokeTargets& targets, StrokeSampleGrid& stroke, const StrokeGrabRect& rect,
                     float opacity, SPBasicSuite* basic, const RowPassDriver& rows,
                     StrokeSampleGrid* glueGrid, bool glimmetFailed) {
    FramePaintGrabInfo grab;
    // The cells point into the new entities' own payloads, which this grab alone writes.
    grab.merge = FramePaintMergeInfo{&targets.grid,
                                     const_cast<TavrinFrameSampleData**>(targets.grid.framePaintGrid),
                                     const_cast<TavrinFillSampleData**>(targets.grid.fillGrid),
                                     &stroke,
                                     rect,
                                     opacity};
    grab.frame = targets.frame;
    grab.fill = targets.fill;
    // The glue flag follows the grid: passing a glue grid is what turns glue drawing on.
    grab.glueDraw = glueGrid != nullptr;
    grab.glueGrid = glueGrid;
    // Storage grows through the captured suite pointer, so basic must stay valid while the grab
    // runs.
    grab.allocate = [basic](TavrinEntityData* entity, int32_t size) {
        TavrinRasterEntityDataAllocateStorage(entity, basic, size);
    };
    return GrabStrokeFrameSide(grab, rows, glimmetFailed);
}

}  // namespace tavrin

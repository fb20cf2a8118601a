// The passes that follow a final conversion: glue samples built from the frame paint under the stroke
// (or under the whole layer), and the ring of empty samples around the stroke that the glimmet grab
// measures from. One call a row; the glue rows write only their own row of the merge grid, the ring also
// claims empty cells of the row below (each claimed in one atomic step, written only by its claimer).
//
// Frame samples are read as colour, weight (offset 12), alpha (offset 20) and paint coverage (offset 32).
#pragma once

#include <cstdint>

#include "StrokeSampleGrid.h"
#include "foundation/RowPass.h"

namespace tavrin {

/// What the glue and ring rows read and write.
struct StrokeGlueLine {
    const FramePaintGridInfo* frameGrid =
        nullptr;                               ///< frame cells from basePlace (framePaintGrid may be null)
    const StrokeSampleGrid* stroke = nullptr;  ///< the converted stroke (the glue grid in glue mode)
    StrokeSampleGrid* merge = nullptr;         ///< where glue and ring samples go (the stroke grid)
    StrokeGrabRect rect;
    int32_t operation = kDrawOpDraw;  ///< the ring samples' operation
};

/// Frame paint under the stroke: colour and position of the frame sample, weight frame x stroke, alpha
/// paint coverage x stroke alpha, the stroke's operation.
int GlueIntersectStrokeAndFrame(const StrokeGlueLine& work, int32_t line);
/// Every frame sample with paint: its colour, weight and position, alpha its paint coverage, operation 1.
int GlueFullFrame(const StrokeGlueLine& work, int32_t line);
/// Every pixel of the row: blue, weight 1, alpha 1, operation 9 (glue of the video frame).
int GlueVideoFrame(const StrokeGlueLine& work, int32_t line);
/// The ring: empty cells right of, below and below-right of a painted sample get a sample of weight 0 and
/// alpha 0 (the last column of the grid adds nothing beyond it).
int StrokeRasterizeLinePostProcess(const StrokeGlueLine& work, int32_t line);

/// The glue request of the render data: glue the whole layer; of that, the video frame.
struct StrokeGlueRequest {
    uint8_t wholeFrame = 0;
    uint8_t videoFrame = 0;
};

/// The area a whole-frame glue covers: the grid's columns and rows but the last (end-exclusive).
StrokeGrabRect WholeFrameGlueRect(const FramePaintGridInfo& grid);

/// The glue passes of a final conversion in glue mode. A set whole-frame byte is cleared and glues the
/// layer's full area (the video frame when its byte was set too, which is cleared); otherwise the frame
/// paint under the stroke's rectangle is glued. Returns the row-pass result.
int RunGluePasses(StrokeGlueLine work, StrokeGlueRequest& request, const RowPassDriver& rows);
/// The ring over the rectangle's rows but the last.
int RunPostProcess(const StrokeGlueLine& work, const RowPassDriver& rows);

}  // namespace tavrin

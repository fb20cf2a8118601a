// The render data's hold on the stroke part of the conversion, without the brush engine's types: the
// render data's own units also see the paint entities, whose raster type shares a name with the
// engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "StrokeGluePasses.h"
#include "StrokeSampleGrid.h"
#include "foundation/RowPass.h"

struct TavrinStrokeRenderData;
class TextureInfo;
class StrokeRasterizationHandler;

namespace tavrin {

struct StrokeConversionData;

struct StrokeConversionDataDeleter {
    void operator()(StrokeConversionData* data) const;
};
using StrokeConversionDataPtr = std::unique_ptr<StrokeConversionData, StrokeConversionDataDeleter>;

/// Empty stroke grids guarded by `lock` (the render data's render mutex).
StrokeConversionDataPtr MakeStrokeConversionData(std::shared_mutex& lock);
/// Seeds the colour jitter's source, as global setup seeds rand() (from the clock).
void SeedColourJitter(StrokeConversionData& data, uint32_t seed);
/// The lock the conversion takes exclusively and renderers take shared.
std::shared_mutex& StrokeConversionLock(StrokeConversionData& data);
/// The stroke samples converted so far (the merge grid of the frame grab).
StrokeSampleGrid& StrokeGridOf(StrokeConversionData& data);
/// The stroke as a glue draw converted it (the frame side un-paints under it).
StrokeSampleGrid& GlueGridOf(StrokeConversionData& data);
/// The glue request: set by the glue buttons, taken by the next final glue conversion.
StrokeGlueRequest& GlueRequestOf(StrokeConversionData& data);

/// The samples the last conversion wrote (the stroke grid, or the glue grid of a glue stroke), for the
/// render's preview. The caller holds StrokeConversionLock (shared is enough) while it reads them.
PreviewSampleGrid StrokePreviewSamples(StrokeConversionData& data);
/// What the conversions changed since the last TakePaintedChange (layer rows and columns, maxima
/// exclusive), whether anything changed, and whether the grids were emptied since (every row changed).
struct PaintedChange {
    StrokeGrabRect bounds;
    bool changed = false;
    bool cleared = false;
};
/// The change since the last call; resets it. Takes the lock exclusively.
PaintedChange TakePaintedChange(StrokeConversionData& data);
/// The window's preview converted `rows` more rows of the stroke memory.
void CountPreviewRows(StrokeConversionData& data, int32_t rows);
uint64_t PreviewRowsConverted(StrokeConversionData& data);
/// Whether the grids still hold the samples of an earlier conversion (the stroke memory).
bool StrokeMemoryHeld(StrokeConversionData& data);
/// Frees the stroke memory (grids, painted area) under the lock taken exclusively: a closed stroke's
/// samples must not be merged again into the next stroke's paint.
void DisposeStrokeMemory(StrokeConversionData& data);
/// Before the stroke is stamped again from its first sample: its processed index becomes -1 and what was
/// converted of it is emptied, so nothing is stamped and converted twice.
void RestampStroke(StrokeConversionData& data, StrokeRasterizationHandler& handler,
                   TavrinStrokeRenderData& record);

/// One conversion of what the rasterization handler stamped.
struct HandlerConversionArgs {
    const FramePaintGridInfo* geometry = nullptr;
    TavrinStrokeRenderData* stroke = nullptr;
    bool inPassing = false;
    int32_t operation = kDrawOpDraw;
    int32_t brushKind = 1;
    RowPassDriver rows;
    /// The clone source (brush kind 3) and its offset: layer pixel (x, y) takes the source's (x - cloneX,
    /// y - cloneY).
    const TextureInfo* cloneSource = nullptr;
    int16_t cloneX = 0, cloneY = 0;
    /// The brush's colour jitters, percent.
    float hueJitter = 0, saturationJitter = 0, lightnessJitter = 0;
    /// Glue draw: the stroke converts into the glue grid and, finally, glues the frame paint under it
    /// (`frameGrid`) or, on the glue request, the whole frame.
    bool glueMode = false;
    const FramePaintGridInfo* frameGrid = nullptr;
    /// A glimmet grab follows the final conversion: the ring of empty samples around the stroke.
    bool postProcess = false;
};
struct HandlerConversion {
    int error = 0;
    StrokeGrabRect rect;
};
/// What the effect side reads of a stroke record.
struct StrokeRecordState {
    bool open = false;  ///< read under the handler's mutex (and false once the handler let it go)
    int32_t startTimeValue = 0;
    uint32_t startTimeScale = 1;
    bool startedWithEraser = false;  ///< the first sample came from the pen's eraser end
};
StrokeRecordState ReadStrokeRecord(StrokeRasterizationHandler& handler, const TavrinStrokeRenderData& record);

/// StrokeRasterize over the handler's raster side.
HandlerConversion ConvertHandlerStroke(StrokeConversionData& data, StrokeRasterizationHandler& handler,
                                       const HandlerConversionArgs& args);

}  // namespace tavrin

/*
 * Wraps StrokeConversionData in free functions so callers need only the opaque pointer:
 * construction and deletion, accessors for the lock, the grids and the glue request, and the
 * preview's bookkeeping. The painted-change and row-count functions take data.lock themselves,
 * exclusively to write and shared to read. ConvertHandlerStroke copies the handler arguments into
 * a StrokeConversionRequest, adapts the handler through StrokeHandlerConversionSource and runs
 * StrokeRasterize. RestampStroke and DisposeStrokeMemory empty what was converted, before the
 * stroke is stamped again or after it is closed.
 */
#include "StrokeConversionHolder.h"

#include <algorithm>
#include <mutex>

#include "StrokeConversion.h"
#include "StrokeHandlerSource.h"

namespace tavrin {

// The deleter is defined here, where StrokeConversionData is complete, so the header's unique_ptr
// can hold the type while it is incomplete there.
void StrokeConversionDataDeleter::operator()(StrokeConversionData* data) const {
    delete data;
}

StrokeConversionDataPtr MakeStrokeConversionData(std::shared_mutex& lock) {
    return StrokeConversionDataPtr(new StrokeConversionData(lock));
}

// Seeds only the jitter's own minstd_rand; the C library's rand() is left untouched.
void SeedColourJitter(StrokeConversionData& data, uint32_t seed) {
    data.jitterRandom.seed(seed);
}

std::shared_mutex& StrokeConversionLock(StrokeConversionData& data) {
    return data.lock;
}

StrokeSampleGrid& StrokeGridOf(StrokeConversionData& data) {
    return data.strokeGrid;
}

StrokeSampleGrid& GlueGridOf(StrokeConversionData& data) {
    return data.glueGrid;
}

StrokeGlueRequest& GlueRequestOf(StrokeConversionData& data) {
    return data.glueRequest;
}

PreviewSampleGrid StrokePreviewSamples(StrokeConversionData& data) {
    // Falls back to the stroke grid while lastTarget is null, which is the case before any
    // conversion set it and after DisposeStrokeMemory cleared it.
    const StrokeSampleGrid& grid = data.lastTarget != nullptr ? *data.lastTarget : data.strokeGrid;
    return grid.View();
}

PaintedChange TakePaintedChange(StrokeConversionData& data) {
    std::unique_lock<std::shared_mutex> lock(data.lock);
    const StrokeBounds& b = data.paintedBounds;
    // An empty painted area becomes a default grab rectangle rather than the reset bounds' values.
    // Reading and resetting under one exclusive lock means no conversion's change can slip in
    // between and be lost.
    const PaintedChange change{b.Empty() ? StrokeGrabRect{} : StrokeGrabRect{b.minX, b.maxX, b.minY, b.maxY},
                               data.paintedChanged, data.paintedCleared};
    data.paintedBounds.Reset();
    data.paintedChanged = data.paintedCleared = false;
    return change;
}

void CountPreviewRows(StrokeConversionData& data, int32_t rows) {
    std::unique_lock<std::shared_mutex> lock(data.lock);
    // Negative counts are clamped to zero, so adding them can never make the unsigned total wrap.
    data.previewRowsConverted += uint64_t(std::max(rows, 0));
}

uint64_t PreviewRowsConverted(StrokeConversionData& data) {
    std::shared_lock<std::shared_mutex> lock(data.lock);
    return data.previewRowsConverted;
}

bool StrokeMemoryHeld(StrokeConversionData& data) {
    std::shared_lock<std::shared_mutex> lock(data.lock);
    return data.strokeGrid.Exists() || data.glueGrid.Exists();
}

void DisposeStrokeMemory(StrokeConversionData& data) {
    std::unique_lock<std::shared_mutex> lock(data.lock);
    // Assigning default grids frees their samples; lastTarget must be nulled as well, because it
    // pointed into one of them.
    data.strokeGrid = StrokeSampleGrid{};
    data.glueGrid = StrokeSampleGrid{};
    data.lastTarget = nullptr;
    data.under.clear();
    // MarkPaintedCleared needs the lock held exclusively, which the unique_lock above provides.
    MarkPaintedCleared(data);
    data.processedCopy = 0;
}

void RestampStroke(StrokeConversionData& data, StrokeRasterizationHandler& handler,
                   TavrinStrokeRenderData& record) {
    StrokeHandlerConversionSource source(handler);
    // The converted state is emptied first, and only then is the processed index set to -1 under
    // the handler's mutex.
    RestartStrokeConversion(data, source);
    std::lock_guard<std::mutex> lock(handler.Mutex());
    record.processed = -1;
}

StrokeRecordState ReadStrokeRecord(StrokeRasterizationHandler& handler,
                                   const TavrinStrokeRenderData& record) {
    std::lock_guard<std::mutex> lock(handler.Mutex());
    // A stroke counts as started with the eraser only when its first sample has valid pen data
    // from the eraser end; an empty sample list reads as false.
    const bool eraser =
        !record.samples.empty() && record.samples.front().penValid && record.samples.front().eraser;
    return StrokeRecordState{record.open, record.startTimeValue, record.startTimeScale, eraser};
}

HandlerConversion ConvertHandlerStroke(StrokeConversionData& data, StrokeRasterizationHandler& handler,
                                       const HandlerConversionArgs& args) {
    StrokeHandlerConversionSource source(handler);
    StrokeConversionRequest request;
    request.geometry = args.geometry;
    request.stroke = args.stroke;
    request.inPassing = args.inPassing;
    request.operation = args.operation;
    request.brushKind = args.brushKind;
    request.rows = args.rows;
    request.cloneSource = args.cloneSource;
    request.cloneX = args.cloneX, request.cloneY = args.cloneY;
    request.hueJitter = args.hueJitter;
    request.saturationJitter = args.saturationJitter;
    request.lightnessJitter = args.lightnessJitter;
    request.glueMode = args.glueMode;
    request.frameGrid = args.frameGrid;
    // Only glue-mode conversions get the render data's glue request, so a plain draw never
    // consumes it.
    request.glueRequest = args.glueMode ? &data.glueRequest : nullptr;
    request.postProcess = args.postProcess;
    // The lambda captures data by reference and draws from its jitterRandom, keeping the jitter
    // off the C library's rand() sequence.
    request.random = [&data] { return static_cast<int>(data.jitterRandom()); };
    const StrokeConversionResult result = StrokeRasterize(data, source, request);
    return HandlerConversion{result.error, result.rect};
}

}  // namespace tavrin

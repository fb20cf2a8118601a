#include "StrokeConversion.h"

#include <algorithm>

namespace tavrin {
namespace {

constexpr float kUnitDraw = 1.0f / 1000.0f;

// One draw of (rand() % 1001) / 1000.
float UnitDraw(const std::function<int()>& random) {
    return float(random() % 1001) * kUnitDraw;
}

// The raster and grid positions one kernel row walks. The grid's last row (a margin below the layer)
// never receives stroke samples.
struct RowWalk {
    int32_t gridY = 0;
    int32_t rasterY = 0;
    int32_t rasterX0 = 0;
    int64_t rowStart = 0;
    bool valid = false;
};

RowWalk WalkRow(const StrokeConversionLine& work, const TextureInfo& raster, int32_t line) {
    RowWalk walk;
    const FramePaintGridInfo& grid = work.target->Geometry();
    walk.gridY = work.rect.y0 + line;
    walk.rasterY = line + std::max(0, -work.rasterOffsetY);
    walk.rasterX0 = std::max(0, -work.rasterOffsetX);
    walk.rowStart = GetGridPlaceByCoordinates(0, walk.gridY, grid);
    walk.valid = walk.gridY >= 0 && walk.gridY < grid.height - 1 - grid.yOffset && walk.rasterY >= 0 &&
                 walk.rasterY < raster.Height();
    return walk;
}

// Calls pixel(place, rasterPixel, x) for every column of the row that has a grid place and a raster
// pixel; places below the valid range are skipped, the first one above it ends the row.
template <class PixelFunction>
void ForEachRowPixel(const StrokeConversionLine& work, TextureInfo& raster, int32_t line,
                     PixelFunction&& pixel) {
    const RowWalk walk = WalkRow(work, raster, line);
    if (!walk.valid) {
        return;
    }
    const FramePaintGridInfo& grid = work.target->Geometry();
    const int32_t columnEnd = grid.width - grid.xOffset;
    for (int32_t i = 0; work.rect.x0 + i < work.rect.x1 && work.rect.x0 + i < columnEnd &&
                        walk.rasterX0 + i < raster.Width();
         ++i) {
        const int32_t x = work.rect.x0 + i;
        const int64_t place = walk.rowStart + x;
        if (place < grid.basePlace) {
            continue;
        }
        if (place >= grid.endPlace) {
            break;
        }
        pixel(place, raster.At(walk.rasterX0 + i, walk.rasterY), x, walk.gridY);
    }
}

void WriteSample(TavrinSampleBasicData& s, const PF_PixelFloat& colour, float alpha, int32_t operation,
                 int32_t x, int32_t y) {
    s.red = colour.red;
    s.green = colour.green;
    s.blue = colour.blue;
    s.weight = 1.0f;
    s.operation = operation;
    s.alpha = alpha;
    s.x = static_cast<int16_t>(x);
    s.y = static_cast<int16_t>(y);
}

// One channel of the blend. keep + t equals C only in exact arithmetic: where both are tiny, C's rounding
// (1 minus a number near 1) can carry the quotient past both colours (a red of 1.09 from red 1 at a
// coverage of 1e-7), so the result is held between the two colours it mixes.
float BlendChannel(float under, float keep, float over, float t, float C) {
    const float blended = (under * keep + over * t) / C;
    return std::clamp(blended, std::min(under, over), std::max(under, over));
}

// "Over" of the raster pixel (alpha t) onto the sample: C = 1 - (1 - w0 a0)(1 - t),
// colour = (c0 w0 a0 (1 - t) + c t) / C; C = 0 gives colour 0.
void PrintPixel(TavrinSampleBasicData& s, const PF_PixelFloat& p, float t, int32_t operation, int32_t x,
                int32_t y) {
    const float below = s.weight * s.alpha;
    const float C = 1.0f - (1.0f - below) * (1.0f - t);
    PF_PixelFloat colour{};
    if (C != 0.0f) {
        const float keep = below * (1.0f - t);
        colour.red = BlendChannel(s.red, keep, p.red, t, C);
        colour.green = BlendChannel(s.green, keep, p.green, t, C);
        colour.blue = BlendChannel(s.blue, keep, p.blue, t, C);
    }
    WriteSample(s, colour, C, operation, x, y);
}

// Runs a row kernel over the rectangle; false when the pass failed (its error kept).
bool RunRows(const RowPassDriver& rows, const StrokeConversionLine& work,
             int (*kernel)(const StrokeConversionLine&, int32_t), int& error) {
    if (error != 0 || work.rect.Empty()) {
        return error == 0;
    }
    error = rows(work.rect.Rows(), [&](const RowPassCall& call) { return kernel(work, call.index); });
    return error == 0;
}

StrokeGrabRect BoundsRect(const StrokeBounds& b) {
    return StrokeGrabRect{b.minX, b.maxX, b.minY, b.maxY};
}

}  // namespace

StrokeGrabRect GridIntersection(const FramePaintGridInfo& grid, const StrokeBounds& bounds) {
    StrokeGrabRect r{std::max(0, bounds.minX), std::min(grid.width, bounds.maxX), std::max(0, bounds.minY),
                     std::min(grid.height, bounds.maxY)};
    if (r.Empty()) {
        return StrokeGrabRect{};
    }
    return r;
}

StrokeColourJitter DrawColourJitter(float hueJitter, float saturationJitter, float lightnessJitter,
                                    const std::function<int()>& random) {
    StrokeColourJitter jitter;
    if (!(hueJitter > 0.0f || saturationJitter > 0.0f || lightnessJitter > 0.0f)) {
        return jitter;
    }
    jitter.active = true;
    jitter.hueOffset = (UnitDraw(random) - 0.5f) * hueJitter * 0.01f;
    jitter.saturationFactor = UnitDraw(random) * saturationJitter * -0.01f + 1.0f;
    jitter.lightnessFactor = UnitDraw(random) * lightnessJitter * -0.01f + 1.0f;
    return jitter;
}

int StrokePrintTexture(const StrokeConversionLine& work, int32_t line) {
    ForEachRowPixel(work, *work.raster, line, [&](int64_t place, PF_PixelFloat& p, int32_t x, int32_t y) {
        if (p.alpha == 0.0f) {
            return;
        }
        TavrinSampleBasicData& s = work.target->Link(place);
        if (work.under != nullptr) {
            // The first print of a place keeps what lay under the stroke; later ones start from it again.
            s = (*work.under)[std::size_t(y)].try_emplace(x, s).first->second;
        }
        PF_PixelFloat colour = p;
        if (work.jitter.active) {
            ShiftColour(colour, work.jitter.hueOffset, work.jitter.saturationFactor,
                        work.jitter.lightnessFactor);
        }
        PrintPixel(s, colour, p.alpha * work.opacityFactor, work.operation, x, y);
    });
    return 0;
}

int StrokeOverwriteTexture(const StrokeConversionLine& work, int32_t line) {
    ForEachRowPixel(work, *work.raster, line, [&](int64_t place, PF_PixelFloat& p, int32_t x, int32_t y) {
        if (p.alpha != 0.0f) {
            TavrinSampleBasicData& s = work.target->Link(place);
            WriteSample(s, p, std::max(s.alpha, p.alpha), work.operation, x, y);
        } else if (TavrinSampleBasicData* s = work.target->Cell(place)) {
            s->alpha = 0.0f;
        }
    });
    return 0;
}

int CloneIntersectStrokeAndTexture(const StrokeConversionLine& work, int32_t line) {
    const int32_t y = work.rect.y0 + line;
    const TextureInfo& stroke = *work.strokeRaster;
    const TextureInfo& source = *work.cloneSource;
    TextureInfo& clone = *work.cloneBuffer;
    const int32_t sy = y - work.cloneY;
    if (y < 0 || y >= stroke.Height() || y >= clone.Height() || sy < 0 || sy >= source.Height()) {
        return 0;
    }
    const int32_t xEnd = std::min({work.rect.x1, stroke.Width(), clone.Width()});
    for (int32_t x = std::max(0, work.rect.x0); x < xEnd; ++x) {
        const int32_t sx = x - work.cloneX;
        const float b = stroke.At(x, y).alpha;
        if (b == 0.0f || sx < 0 || sx >= source.Width() || source.At(sx, sy).alpha == 0.0f) {
            continue;
        }
        const PF_PixelFloat& c = source.At(sx, sy);
        clone.At(x, y) = PF_PixelFloat{b * c.alpha, c.red, c.green, c.blue};
    }
    return 0;
}

void CleanRasterBuffer(TextureInfo& raster, TextureInfo* cloneBuffer, const StrokeBounds& bounds) {
    if (bounds.Empty()) {
        return;
    }
    for (TextureInfo* texture : {&raster, cloneBuffer}) {
        if (texture == nullptr) {
            continue;
        }
        const int32_t x0 = std::max(0, bounds.minX);
        const int32_t x1 = std::min(texture->Width(), bounds.maxX);
        for (int32_t y = std::max(0, bounds.minY); y < std::min(texture->Height(), bounds.maxY); ++y) {
            if (x1 > x0) {
                std::fill(texture->Row(y) + x0, texture->Row(y) + x1, PF_PixelFloat{});
            }
        }
    }
}

namespace {

StrokeSampleGrid* PrepareTarget(StrokeConversionData& data, const StrokeConversionRequest& request,
                                int& error) {
    StrokeSampleGrid* target = request.glueMode ? &data.glueGrid : &data.strokeGrid;
    for (StrokeSampleGrid* grid : {&data.strokeGrid, target}) {
        if (!grid->Exists() && error == 0) {
            error = grid->Create(*request.geometry);
        }
    }
    data.lastTarget = target;
    return target;
}

void GrowPainted(StrokeConversionData& data, const StrokeGrabRect& rect) {
    if (!rect.Empty()) data.paintedBounds.Grow(StrokeBounds{rect.y0, rect.x0, rect.y1, rect.x1});
    data.paintedChanged = true;
}

// The clone pass: the clone source under the stamped pixels since the last clone pass.
bool ClonePass(StrokeConversionData& data, StrokeConversionSource& source,
               const StrokeConversionRequest& request, StrokeSampleGrid& target, int& error) {
    if (request.brushKind != 3 || !source.CloneDirty() || request.cloneSource == nullptr ||
        source.CloneBuffer() == nullptr) {
        return false;
    }
    StrokeConversionLine work;
    work.target = &target;
    work.strokeRaster = source.RasterBuffer();
    work.cloneSource = request.cloneSource;
    work.cloneBuffer = source.CloneBuffer();
    work.cloneX = request.cloneX;
    work.cloneY = request.cloneY;
    const StrokeBounds& m = source.MergeBounds();
    work.rect = StrokeGrabRect{std::max(m.minX, int32_t(request.cloneX)),
                               std::min(m.maxX, request.cloneX + request.cloneSource->Width()),
                               std::max(m.minY, int32_t(request.cloneY)),
                               std::min(m.maxY, request.cloneY + request.cloneSource->Height())};
    // A failed pass leaves what it was to clone waiting: the next conversion clones it again.
    if (RunRows(request.rows, work, CloneIntersectStrokeAndTexture, error)) source.ResetMergeBounds();
    GrowPainted(data, work.rect);
    return true;
}

void PrintPass(StrokeConversionData& data, StrokeConversionSource& source,
               const StrokeConversionRequest& request, StrokeSampleGrid& target, bool cloned, int& error) {
    StrokeConversionLine work;
    work.target = &target;
    const StrokeBounds bounds = source.ConversionBounds();
    work.rect = GridIntersection(*request.geometry, bounds);
    work.rasterOffsetX = -bounds.minX;
    work.rasterOffsetY = -bounds.minY;
    work.raster = source.CloneBuffer() != nullptr ? source.CloneBuffer() : source.RasterBuffer();
    work.operation = request.operation;
    if (cloned) {
        RunRows(request.rows, work, StrokeOverwriteTexture, error);
    } else {
        data.under.resize(std::size_t(std::max(0, request.geometry->height)));
        work.under = &data.under;
        if (!data.strokeJitter) {
            data.strokeJitter = DrawColourJitter(request.hueJitter, request.saturationJitter,
                                                 request.lightnessJitter, request.random);
        }
        work.jitter = *data.strokeJitter;
        RunRows(request.rows, work, StrokePrintTexture, error);
    }
    GrowPainted(data, work.rect);
    // A failed pass leaves the raster, its bounds and its flags as they were, so that the next conversion
    // prints the whole stroke again: each print of a place starts from what lay under the stroke.
    if (error != 0) {
        return;
    }
    data.processedCopy = request.stroke != nullptr ? request.stroke->processed : 0;
    if (!cloned) {
        // The raster keeps the open stroke whole; its final conversion cleans it.
        data.strokeRasterBounds.Grow(bounds);
        source.ClearFirstRasterChanged();
        source.ResetMergeBounds();
    }
    source.ResetConversionBounds();
}

// Whether anything waits for conversion; read under the handler mutex alone, so that an idle conversion
// in passing never waits for a render to let go of the render data.
bool NothingToConvert(StrokeConversionSource& source, const StrokeConversionRequest& request) {
    std::lock_guard<std::mutex> handlerLock(source.Mutex());
    return request.inPassing && !source.RasterDirty() && !source.CloneDirty();
}

// Cleans the raster the stroke stamped and forgets the samples under it.
void EndStrokeRaster(StrokeConversionData& data, StrokeConversionSource& source) {
    if (TextureInfo* raster = source.RasterBuffer()) {
        CleanRasterBuffer(*raster, source.CloneBuffer(), data.strokeRasterBounds);
    }
    ForgetOpenStroke(data);
}

// Lock order: the render data exclusively, then the handler mutex (the rasterization thread takes only
// the latter, renderers only the shared side of the former).
void ConvertLocked(StrokeConversionData& data, StrokeConversionSource& source,
                   const StrokeConversionRequest& request, int& error) {
    std::unique_lock<std::shared_mutex> renderLock(data.lock);
    StrokeSampleGrid* target = PrepareTarget(data, request, error);
    if (error != 0) {
        return;
    }
    std::lock_guard<std::mutex> handlerLock(source.Mutex());
    const bool cloned = ClonePass(data, source, request, *target, error);
    if (source.RasterDirty() && error == 0) {
        PrintPass(data, source, request, *target, cloned, error);
    }
    // A final conversion that failed keeps the raster for the next try.
    if (!request.inPassing && error == 0) {
        EndStrokeRaster(data, source);
        source.EndStrokeFlags();
    }
}

// The passes of a final conversion, after the locks are released.
int FinalPasses(StrokeConversionData& data, const StrokeConversionRequest& request,
                const StrokeGrabRect& rect) {
    if (!data.strokeGrid.Exists()) {
        return 0;
    }
    const FramePaintGridInfo noFrame;
    StrokeGlueLine work{request.frameGrid != nullptr ? request.frameGrid : &noFrame,
                        data.lastTarget != nullptr ? data.lastTarget : &data.strokeGrid, &data.strokeGrid,
                        rect, request.operation};
    int error = 0;
    if (request.glueMode && request.glueRequest != nullptr) {
        error = RunGluePasses(work, *request.glueRequest, request.rows);
    }
    if (request.postProcess && error == 0) {
        error = RunPostProcess(work, request.rows);
    }
    return error;
}

}  // namespace

StrokeConversionResult StrokeRasterize(StrokeConversionData& data, StrokeConversionSource& source,
                                       const StrokeConversionRequest& request) {
    StrokeConversionResult result;
    if (!NothingToConvert(source, request)) {
        ConvertLocked(data, source, request, result.error);
    }
    if (request.stroke != nullptr) {
        // The rasterization thread grows the record's bounds under the handler mutex while it stamps.
        std::lock_guard<std::mutex> handlerLock(source.Mutex());
        result.rect = BoundsRect(request.stroke->Bounds());
    }
    if (!request.inPassing && result.error == 0) {
        // A whole-frame glue grabs the whole layer, whatever the (empty) stroke covered.
        if (request.glueMode && request.glueRequest != nullptr && request.glueRequest->wholeFrame != 0)
            result.rect = WholeFrameGlueRect(data.strokeGrid.Geometry());
        result.error = FinalPasses(data, request, result.rect);
    }
    return result;
}

void ForgetOpenStroke(StrokeConversionData& data) {
    data.strokeRasterBounds.Reset();
    data.under.clear();
    data.strokeJitter.reset();
}

void MarkPaintedCleared(StrokeConversionData& data) {
    data.paintedBounds.Reset();
    data.paintedChanged = data.paintedCleared = true;
}

void RestartStrokeConversion(StrokeConversionData& data, StrokeConversionSource& source) {
    std::unique_lock<std::shared_mutex> renderLock(data.lock);
    std::lock_guard<std::mutex> handlerLock(source.Mutex());
    data.strokeGrid.Clear();
    data.glueGrid.Clear();
    MarkPaintedCleared(data);
    if (TextureInfo* raster = source.RasterBuffer()) {
        CleanRasterBuffer(*raster, source.CloneBuffer(),
                          StrokeBounds{0, 0, raster->Height(), raster->Width()});
    }
    ForgetOpenStroke(data);
    source.ResetConversionBounds();
    source.ResetMergeBounds();
}

}  // namespace tavrin

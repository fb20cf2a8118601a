// Converting the stroke raster into stroke samples. The row kernels (print, overwrite, clone intersect)
// run over the rows of the grab rectangle, one call a row, on any row driver; each writes only its own
// row of the grid and of the rasters.
//
// Data contract: rasters are float pixels, straight colour, channel order alpha, red, green, blue, 0..1;
// a raster pixel is at the same layer coordinates as the grid place it converts into (the raster offset
// is minus the converted rectangle's top-left). Stroke samples hold straight colour.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "StrokeGluePasses.h"
#include "StrokeSampleGrid.h"
#include "brush/BrushTexture.h"
#include "brush/StrokeRasterizationHandler.h"
#include "foundation/RowPass.h"

namespace tavrin {

/// The intersection of the grid's area (0 .. width, 0 .. height) with bounds whose maxima are exclusive.
StrokeGrabRect GridIntersection(const FramePaintGridInfo& grid, const StrokeBounds& bounds);

/// A stroke's colour jitter: hue offset in turns, saturation and value factors.
struct StrokeColourJitter {
    bool active = false;
    float hueOffset = 0.0f;
    float saturationFactor = 1.0f;
    float lightnessFactor = 1.0f;
};

/// Draws the jitter of one conversion from the three jitter percentages with three draws of random
/// (a rand()-like source); inactive, drawing nothing, when none of the three is positive.
StrokeColourJitter DrawColourJitter(float hueJitter, float saturationJitter, float lightnessJitter,
                                    const std::function<int()>& random);

/// The samples the open stroke printed over, one map a grid row (keyed by column): each conversion
/// prints the stroke's whole raster over them, so the result does not depend on how many conversions
/// the stroke was split into. Each row kernel writes only its own row's map.
using StrokeUnderSamples = std::vector<std::unordered_map<int32_t, TavrinSampleBasicData>>;

/// What the row kernels read.
struct StrokeConversionLine {
    StrokeSampleGrid* target = nullptr;
    TextureInfo* raster = nullptr;  ///< the source raster (the clone buffer after a clone pass)
    int32_t rasterOffsetX = 0;
    int32_t rasterOffsetY = 0;
    StrokeGrabRect rect;
    float opacityFactor = 1.0f;
    int32_t operation = kDrawOpDraw;
    StrokeColourJitter jitter;
    /// When given, the print starts from the sample a place held before the stroke touched it.
    StrokeUnderSamples* under = nullptr;
    // Clone pass.
    const TextureInfo* strokeRaster = nullptr;  ///< the stamped raster (its alpha)
    const TextureInfo* cloneSource = nullptr;
    int16_t cloneX = 0;
    int16_t cloneY = 0;
    TextureInfo* cloneBuffer = nullptr;
};

/// Composites one raster row "over" the samples of its grid row (the rule in StrokeConversion.cpp).
int StrokePrintTexture(const StrokeConversionLine& work, int32_t line);
/// Copies one source row into the samples: alpha max(sample, source); an empty source pixel empties the
/// sample's alpha.
int StrokeOverwriteTexture(const StrokeConversionLine& work, int32_t line);
/// One row of the clone buffer: the clone source's pixel under each stamped pixel, alpha multiplied.
int CloneIntersectStrokeAndTexture(const StrokeConversionLine& work, int32_t line);

/// Zeroes rows minY .. maxY - 1, columns minX .. maxX - 1 of the raster and of the clone buffer when
/// given (clipped to each raster).
void CleanRasterBuffer(TextureInfo& raster, TextureInfo* cloneBuffer, const StrokeBounds& bounds);

/// The handler's raster side as the conversion sees it; every accessor is used with Mutex() held.
class StrokeConversionSource {
  public:
    virtual ~StrokeConversionSource() = default;
    virtual std::mutex& Mutex() = 0;
    virtual TextureInfo* RasterBuffer() = 0;
    virtual TextureInfo* CloneBuffer() = 0;  ///< null when the brush has none
    virtual StrokeBounds& ConversionBounds() = 0;
    virtual StrokeBounds& MergeBounds() = 0;
    virtual bool& RasterDirty() = 0;
    virtual bool& CloneDirty() = 0;
    /// Nothing stamped waits for the print pass: empties the conversion rectangle, clears the raster's
    /// dirty flag.
    void ResetConversionBounds() {
        ConversionBounds().Reset();
        RasterDirty() = false;
    }
    /// Nothing stamped waits for the clone pass: empties the merge rectangle, clears the clone's dirty flag.
    void ResetMergeBounds() {
        MergeBounds().Reset();
        CloneDirty() = false;
    }
    /// Clears the first of the two raster-changed flags.
    virtual void ClearFirstRasterChanged() = 0;
    /// The final conversion ends the stroke's flags (eraser streak, eraser change, the second
    /// raster-changed flag, waiting for pen data, wake sent).
    virtual void EndStrokeFlags() = 0;
};

/// The stroke part of the render data: its lock, the stroke and glue grids, the painted area.
struct StrokeConversionData {
  private:
    std::shared_mutex m_ownLock;

  public:
    /// A lock of its own (a conversion without render data).
    StrokeConversionData() : lock(m_ownLock) {}
    /// The render data's render mutex as the lock.
    explicit StrokeConversionData(std::shared_mutex& renderLock) : lock(renderLock) {}
    StrokeConversionData(const StrokeConversionData&) = delete;
    StrokeConversionData& operator=(const StrokeConversionData&) = delete;

    std::shared_mutex& lock;  ///< renderers take it shared, the conversion exclusively
    StrokeSampleGrid strokeGrid;
    StrokeSampleGrid glueGrid;
    StrokeSampleGrid* lastTarget = nullptr;
    /// What the conversions changed since the window's preview last took it (maxima exclusive), whether
    /// anything changed, and whether the grids were emptied (every row changed).
    StrokeBounds paintedBounds;
    bool paintedChanged = false;
    bool paintedCleared = false;
    /// Rows the window's preview converted, in all (it converts only the rows that changed).
    uint64_t previewRowsConverted = 0;
    int32_t processedCopy = 0;
    /// The open stroke: the samples under it and the raster area it stamped (kept until its final
    /// conversion).
    StrokeUnderSamples under;
    StrokeBounds strokeRasterBounds;
    /// Drawn at the open stroke's first print and kept to its end: every conversion reprints the whole
    /// raster, so a draw per conversion would recolour the stroke each time and make its colour depend
    /// on how many conversions the machine's timing gave it.
    std::optional<StrokeColourJitter> strokeJitter;
    /// The colour jitter's own rand()-like source. The C library's rand() is also drawn for identifiers
    /// (the monitor's panel stamps among them) at moments the machine's timing picks, which would change
    /// which draw a stroke's colour gets from run to run.
    std::minstd_rand jitterRandom;
    /// What the glue buttons ask of the next final glue conversion.
    StrokeGlueRequest glueRequest;
};

/// Forgets what the conversions kept of the open stroke (the samples under it, its raster area, its
/// colour jitter).
void ForgetOpenStroke(StrokeConversionData& data);
/// The grids were emptied: the preview converts every row again. Call with the lock held exclusively.
void MarkPaintedCleared(StrokeConversionData& data);

/// What one conversion is asked to do.
struct StrokeConversionRequest {
    const FramePaintGridInfo* geometry = nullptr;
    TavrinStrokeRenderData* stroke = nullptr;  ///< the open stroke record (its bounds and processed index)
    bool inPassing = false;
    bool glueMode = false;
    int32_t operation = kDrawOpDraw;
    int32_t brushKind = 1;  ///< 3: clone source
    const TextureInfo* cloneSource = nullptr;
    int16_t cloneX = 0;
    int16_t cloneY = 0;
    float hueJitter = 0.0f, saturationJitter = 0.0f, lightnessJitter = 0.0f;
    /// Final conversions: the frame paint under the stroke (glue mode), the render data's glue request,
    /// and whether the ring of empty samples is wanted (a glimmet grab follows).
    const FramePaintGridInfo* frameGrid = nullptr;
    StrokeGlueRequest* glueRequest = nullptr;
    bool postProcess = false;
    std::function<int()> random;
    RowPassDriver rows;  ///< the host's iteration, or any other driver
};

/// Result of a conversion: the row-pass result and the grab rectangle (the stroke's painted bounds).
struct StrokeConversionResult {
    int error = 0;
    StrokeGrabRect rect;
};

/// `StrokeRasterize`: makes the grids on first use, prints (or clones and overwrites) what was stamped
/// since the last conversion under the render data lock then the handler mutex. An open stroke's raster
/// is kept whole and printed over the samples under the stroke, so conversions in passing (the idle call,
/// a redraw) leave the same samples wherever they fall; the final conversion clears the stroke's raster,
/// then runs the glue passes (glue mode) and the ring.
StrokeConversionResult StrokeRasterize(StrokeConversionData& data, StrokeConversionSource& source,
                                       const StrokeConversionRequest& request);

/// Before the stroke is stamped again from its first sample (its processed index set to -1): empties the
/// stroke grid, the painted area and the whole raster, so the re-stamped samples are converted exactly
/// once instead of over their earlier conversion.
void RestartStrokeConversion(StrokeConversionData& data, StrokeConversionSource& source);

}  // namespace tavrin

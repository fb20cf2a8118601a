#include "shell/TavrinBucketFill.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FramePaintGrab.h"
#include "FramePaintGridSetup.h"
#include "PaintBucket.h"
#include "ParamPositions.h"
#include "ae/AE_EffectWorldSuites.h"
#include "foundation/OX_HostImageBuffer.h"
#include "foundation/OX_HugePages.h"
#include "foundation/RowPass.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinFramePaintLocks.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRender.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/Tavrin_render_worlds.h"

namespace tavrin {

namespace {

constexpr PF_PixelFormat kFormatOfDepth[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB32,
                                             PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128};

}  // namespace

PF_Err RenderFullTavrinFrame(KeyInfo& key, PF_LayerDef* input, PF_LayerDef* output, bool keepInput) {
    key.sourceWorld = key.backgroundWorld = input;
    key.outputWorld = output;
    key.uvWorld = key.furtherWorld = key.idWorld = key.liveWorld = nullptr;
    key.paint = key.framePaint = 1;
    key.fill = key.fillUnmatted = key.glimmet = key.preview = key.previewAllowed = key.skipPainting = 0;
    key.compositeOverInput = keepInput ? 1 : 0;
    key.pixelFormat = kFormatOfDepth[std::clamp(key.depthCode, 0, 3)];
    return TavrinRender(key);
}

namespace {

int32_t DepthOfType(AEGP_WorldType type) {
    return type == AEGP_WorldType_8 ? 1 : type == AEGP_WorldType_16 ? 2 : type == AEGP_WorldType_32 ? 3 : 0;
}

bool InsideLayer(const PF_InData& in, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < in.width && y < in.height;
}

bool LayerSized(const PF_InData& in, const OX_HostImageBuffer& image) {
    return image.Data() != nullptr && image.Image().width == in.width && image.Image().height == in.height &&
           DepthOfType(image.WorldType()) != 0;
}

BucketImage BucketImageOf(const OX_HostImageBuffer& image) {
    const PF_LayerDef& def = image.Image();
    return BucketImage{image.Data(), def.rowbytes, def.width, def.height, DepthOfType(image.WorldType())};
}

}  // namespace

std::unique_ptr<OX_HostImageBuffer> RenderFillFrame(KeyInfo& key, const OX_HostImageBuffer* source,
                                                    AEGP_WorldType depthWithoutSource) {
    PF_InData& in = *key.in_data;
    std::unique_ptr<OX_HostImageBuffer> blank;
    if (source == nullptr) {
        blank = std::make_unique<OX_HostImageBuffer>(in.pica_basicP, in.width, in.height, depthWithoutSource);
        if (blank->Data() == nullptr) return nullptr;
        blank->CleanBuffer();
        source = blank.get();
    }
    auto image =
        std::make_unique<OX_HostImageBuffer>(in.pica_basicP, in.width, in.height, source->WorldType());
    if (image->Data() == nullptr) return nullptr;
    image->CleanBuffer();
    KeyInfo render;
    FillKeyInfoBasicData(key.in_data, key.out_data, render);
    render.effect = key.effect;
    render.block = key.block;  // the event's own block, found when its context was made
    render.depthCode = DepthOfType(source->WorldType());
    PF_LayerDef input = source->Image(), output = image->Image();
    const PF_Err err = RenderFullTavrinFrame(render, &input, &output, true);
    DisposeKeyInfoBasicData(key.in_data, render);
    return err == PF_Err_NONE ? std::move(image) : nullptr;
}

namespace {

constexpr int kGridChunks = 16;

// The grids and the new entities of one fill, released on every path.
struct FillTargets {
    explicit FillTargets(SPBasicSuite* basic) : memory(basic) {}
    ~FillTargets() {
        FramePaintSetdownGrid(memory, grid);
        FrameFillSetdownGrid(memory, grid);
        ReleaseStrokeFrame(fill);
        ReleaseStrokeFrame(framePaintCopy);
    }
    OXLD_CrossMemHandler memory;
    FramePaintGridInfo grid;
    TavrinFramePaintScopedReadLock framePaintHold;
    TavrinFramePaintData* framePaint = nullptr;  ///< the stored frame paint: read only
    TavrinFillPaintData* fill = nullptr;
    TavrinFramePaintData* framePaintCopy = nullptr;
};

// The fill grid over the copy's samples, then the frame paint's grid when the frame has frame paint.
bool SetupGrids(KeyInfo& key, FillTargets& t, const TavrinFillPaintData& fill, const RowPassDriver& rows) {
    t.grid.fillSamples = {fill.samples, size_t(std::max(0, fill.sampleCount))};
    if (FrameFillSetupGrid(t.memory, t.grid, rows, kGridChunks) != 0) return false;
    t.framePaint = t.framePaintHold.FindAndFetchFramePaint(key);
    if (t.framePaint == nullptr) return true;
    t.grid.framePaintSamples = {t.framePaint->samples, size_t(std::max(0, t.framePaint->sampleCount))};
    return FramePaintSetupGrid(t.memory, t.grid, rows, kGridChunks) == 0;
}

// The new fill entity with its grid, and the frame paint's grid (or an empty paint keyframe). The grids
// come before the keyframes: a fill whose grids cannot be had keys nothing and leaves no undo step.
bool PrepareTargets(KeyInfo& key, const A_Time& time, FillTargets& t, const RowPassDriver& rows) {
    PF_InData& in = *key.in_data;
    const GridSetupContext context{in.width, in.height, nullptr};
    if (FramePaintSetupData(context, t.grid, in.width, in.height, 0, 0, 1, 1) != 0) return false;
    auto* fill = static_cast<TavrinFillPaintData*>(CopyFrameForStroke(key, time, kParamFillKeyframes));
    if (fill == nullptr) return false;
    if (!SetupGrids(key, t, *fill, rows)) {
        DropStrokeFrame(key, fill, kParamFillKeyframes);
        return false;
    }
    if (!KeyStrokeFrame(key, time, fill, kParamFillKeyframes)) return false;
    t.fill = fill;
    return t.framePaint != nullptr || SetFrameByTime(key, time, nullptr, kParamPaintKeyframes) == PF_Err_NONE;
}

// Filling again with the fill's own colour removes it there.
bool ErasesFill(const FramePaintGridInfo& grid, int32_t x, int32_t y, const BucketColor& color) {
    const int64_t place = GetGridPlaceByCoordinates(x, y, grid);
    const TavrinFillSampleData* s = grid.Contains(place) ? grid.fillGrid[place - grid.basePlace] : nullptr;
    return s != nullptr && BucketColor{s->red, s->green, s->blue, s->alpha} == color;
}

void AllocateRaster(TavrinEntityData* entity, SPBasicSuite* basic, int32_t size) {
    TavrinRasterEntityDataAllocateStorage(entity, basic, size);
}

// The rows' new samples behind the fill's old ones, top row first.
int32_t AppendRows(TavrinFillPaintData& fill, const TavrinFillSampleData* block,
                   const std::vector<int32_t>& counts, int32_t width, SPBasicSuite* basic) {
    int64_t added = 0;
    for (int32_t count : counts) added += count;
    const int32_t old = fill.sampleCount;
    fill.sampleCount = old + int32_t(added);
    ReallocateRasterEntity(fill,
                           [basic](TavrinEntityData* e, int32_t size) { AllocateRaster(e, basic, size); });
    TavrinFillSampleData* out = fill.samples + old;
    for (size_t row = 0; row < counts.size(); ++row) {
        std::memcpy(out, block + row * size_t(width), size_t(counts[row]) * sizeof(TavrinFillSampleData));
        out += counts[row];
    }
    fill.loaded = 1;
    return int32_t(added);
}

// The frame samples under the fill lose their unpaint and restore coverage, in a new frame-paint entity
// keyed at the time: the stored one is shared with every render and may be read by its file's writer.
bool ClearCoveredFramePaint(KeyInfo& key, const A_Time& time, FillTargets& t,
                            const std::vector<int64_t>& places) {
    std::vector<int64_t> indexes;
    for (int64_t place : places) {
        const TavrinFrameSampleData* s = t.grid.framePaintGrid[place - t.grid.basePlace];
        if (s->keepWeight != 0 || s->restoreWeight != 0) indexes.push_back(s - t.framePaint->samples);
    }
    if (indexes.empty()) return true;
    // The copy takes its own hold of the stored entity.
    const int32_t count = t.framePaint->sampleCount;
    t.framePaintHold.Release();
    t.framePaint = nullptr;
    t.framePaintCopy =
        static_cast<TavrinFramePaintData*>(CreateNewFrameWithOldFrameData(key, time, kParamPaintKeyframes));
    if (t.framePaintCopy == nullptr || t.framePaintCopy->sampleCount != count) return false;
    for (int64_t i : indexes)
        t.framePaintCopy->samples[i].keepWeight = t.framePaintCopy->samples[i].restoreWeight = 0;
    return true;
}

}  // namespace

BucketFillResult HandleFill(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer* source,
                            const BucketFillValues& values) {
    BucketFillResult result;
    if (key.in_data == nullptr || !InsideLayer(*key.in_data, x, y)) return result;
    PF_InData& in = *key.in_data;
    if (source != nullptr && !LayerSized(in, *source)) return {PF_Err_BAD_CALLBACK_PARAM};
    const std::unique_ptr<OX_HostImageBuffer> test = RenderFillFrame(key, source, AEGP_WorldType_8);
    if (test == nullptr) return {PF_Err_OUT_OF_MEMORY};
    // One row of records per layer row, zeroed (their unused bytes are stored as they are); only the rows
    // the region reaches are ever backed by memory.
    const std::unique_ptr<TavrinFillSampleData, OXFreeBlock> block(static_cast<TavrinFillSampleData*>(
        OXAllocateZeroedBlock(size_t(in.width) * size_t(in.height) * sizeof(TavrinFillSampleData))));
    if (block == nullptr) return {PF_Err_OUT_OF_MEMORY};
    const A_Time time{key.timeValue, key.timeScale};
    const RowPassDriver rows = IterateRowsDriver(in.pica_basicP, &in);
    FillTargets t(in.pica_basicP);
    if (!PrepareTargets(key, time, t, rows)) return {PF_Err_OUT_OF_MEMORY};

    BucketFillContext context;
    context.test = BucketImageOf(*test);
    context.grid = &t.grid;
    context.tolerance = values.tolerance;
    context.color = {values.color[0], values.color[1], values.color[2], values.color[3]};
    context.hasFramePaint = t.framePaint != nullptr;
    result.erased = ErasesFill(t.grid, x, y, context.color);
    if (result.erased) context.color.alpha = 0;
    std::vector<int32_t> counts(size_t(in.height), 0);
    context.newSamples = block.get();
    context.rowCounts = counts.data();
    {
        PaintBucket bucket(context);
        bucket.ClusterizeFromLocation(x, y);
    }
    result.newSamples = AppendRows(*t.fill, block.get(), counts, in.width, in.pica_basicP);
    if (context.hasFramePaint && !ClearCoveredFramePaint(key, time, t, context.coveredFramePlaces))
        result.err = PF_Err_OUT_OF_MEMORY;
    t.fill->Store();
    if (t.framePaintCopy != nullptr)
        t.framePaintCopy->Store(), result.framePaintEntity = t.framePaintCopy->identifier;
    SerializeData(key);
    result.filled = true;
    result.fillEntity = t.fill->identifier;
    return result;
}

bool HandleFillPreview(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer& frameImage,
                       OX_HostImageBuffer& output, const BucketFillValues& values) {
    if (key.in_data == nullptr || !InsideLayer(*key.in_data, x, y)) return false;
    PF_InData& in = *key.in_data;
    if (!LayerSized(in, frameImage) || !LayerSized(in, output) ||
        frameImage.WorldType() != output.WorldType())
        return false;
    FramePaintGridInfo grid;
    const GridSetupContext context{in.width, in.height, nullptr};
    if (FramePaintSetupData(context, grid, in.width, in.height, 0, 0, 1, 1) != 0) return false;
    BucketFillContext c;
    c.test = BucketImageOf(frameImage);
    c.preview = BucketImageOf(output);
    c.grid = &grid;
    c.tolerance = values.tolerance;
    c.color = {values.color[0], values.color[1], values.color[2], values.color[3]};
    PaintBucketPreview preview(c);
    return preview.ClusterizeFromLocation(x, y);
}

}  // namespace tavrin

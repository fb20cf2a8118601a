#include "shell/TavrinBucketFill.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FramePaintGrab.h"
#include "FramePaintGridSetup.h"
#include "PaintBucket.h"
#include "ParamPositions.h"
#include "TavrinStrokeTargets.h"
#include "ae/AE_EffectWorldSuites.h"
#include "foundation/OX_Exception.h"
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
                                                    AEGP_WorldType depthWithoutSource, PF_Err* err) {
    PF_Err ignored = PF_Err_NONE;
    PF_Err& failure = err != nullptr ? *err : ignored;
    failure = PF_Err_OUT_OF_MEMORY;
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
    failure = RenderFullTavrinFrame(render, &input, &output, true);
    DisposeKeyInfoBasicData(key.in_data, render);
    return failure == PF_Err_NONE ? std::move(image) : nullptr;
}

namespace {

constexpr int kGridChunks = 16;

BucketFillResult Refused(PF_Err err, const char* why) {
    BucketFillResult result;
    result.err = err;
    result.why = why;
    return result;
}

// The new entities of one fill (the fill, and the frame paint's copy when the fill clears coverage) with
// their grids, and the hold on the frame's stored paint. Entities are keyed only once the fill is whole;
// copies never keyed are deleted.
struct FillTargets {
    FillTargets(KeyInfo& key, SPBasicSuite* basic) : entities(key, basic) {}
    StrokeTargets entities;
    TavrinFramePaintScopedReadLock framePaintHold;
    TavrinFramePaintData* framePaint = nullptr;  ///< the stored frame paint while held: read only
    bool hasFramePaint = false;                  ///< the frame has frame paint
};

// The frame's stored paint, held and fetched; a frame whose paint is named but cannot be read, or whose
// keyframes cannot be read, refuses the fill: an empty paint keyframe would wipe that paint.
const char* HoldFramePaint(KeyInfo& key, const A_Time& time, FillTargets& t, PF_Err& err) {
    uint64_t named = 0;
    if ((err = EntityNamedAt(key, time, kParamPaintKeyframes, named)) != PF_Err_NONE)
        return kFillKeyframesUnreadableMessage;
    t.framePaint = t.framePaintHold.FindAndFetchFramePaint(key);
    if (t.framePaint != nullptr && !t.framePaint->loaded) t.framePaint = nullptr;
    t.hasFramePaint = t.framePaint != nullptr;
    return named != 0 && t.framePaint == nullptr ? kFillOverUnreadablePaintMessage : nullptr;
}

// Why a copy of the frame's paint or fill was not made, with the host's error: its keyframes could not be
// read, what they name could not be read, or there was no memory for the copy.
const char* WhyNoCopy(KeyInfo& key, const A_Time& time, A_long position, PF_Err& err) {
    uint64_t named = 0;
    if (err == PF_Err_NONE) err = EntityNamedAt(key, time, position, named);
    if (err != PF_Err_NONE) return kFillKeyframesUnreadableMessage;
    if (named == 0) {
        err = PF_Err_OUT_OF_MEMORY;
        return kFillOutOfMemoryMessage;
    }
    return position == kParamFillKeyframes ? kFillOverUnreadableFillMessage : kFillOverUnreadablePaintMessage;
}

// The copy of the frame's fill, not keyed yet; null with why when the fill cannot be read or copied.
TavrinFillPaintData* CopyFill(KeyInfo& key, const A_Time& time, const char*& why, PF_Err& err) {
    auto* fill = static_cast<TavrinFillPaintData*>(CopyFrameForStroke(key, time, kParamFillKeyframes, err));
    if (fill == nullptr) why = WhyNoCopy(key, time, kParamFillKeyframes, err);
    return fill;
}

// The fill grid over the copy's samples, then the frame paint's grid when the frame has frame paint.
bool SetupGrids(FillTargets& t, const RowPassDriver& rows) {
    FramePaintGridInfo& grid = t.entities.grid;
    TavrinFillPaintData& fill = *t.entities.fill;
    grid.fillSamples = {fill.samples, size_t(std::max(0, fill.sampleCount))};
    if (FrameFillSetupGrid(t.entities.memory, grid, rows, kGridChunks) != 0) return false;
    if (t.framePaint == nullptr) return true;
    grid.framePaintSamples = {t.framePaint->samples, size_t(std::max(0, t.framePaint->sampleCount))};
    return FramePaintSetupGrid(t.entities.memory, grid, rows, kGridChunks) == 0;
}

// The frame's paint held, the fill's copy and the grids; nothing is keyed here. Null, or why not with the
// host's error.
const char* PrepareTargets(KeyInfo& key, const A_Time& time, FillTargets& t, const RowPassDriver& rows,
                           PF_Err& err) {
    PF_InData& in = *key.in_data;
    const GridSetupContext context{in.width, in.height, nullptr};
    err = PF_Err_OUT_OF_MEMORY;
    if (FramePaintSetupData(context, t.entities.grid, in.width, in.height, 0, 0, 1, 1) != 0)
        return kFillOutOfMemoryMessage;
    if (const char* why = HoldFramePaint(key, time, t, err)) return why;
    const char* why = nullptr;
    t.entities.fill = CopyFill(key, time, why, err);
    if (t.entities.fill == nullptr) return why;
    err = SetupGrids(t, rows) ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
    return err == PF_Err_NONE ? nullptr : kFillOutOfMemoryMessage;
}

// The whole fill keyed: the fill, then the frame paint's copy or, on a frame without paint, an empty
// paint keyframe. False when the host refuses a keyframe.
bool KeyFill(KeyInfo& key, const A_Time& time, FillTargets& t) {
    StrokeTargets& e = t.entities;
    e.fillKeyed = KeyStrokeFrame(key, time, e.fill, kParamFillKeyframes);
    if (!e.fillKeyed) {
        e.fill = nullptr;  // deleted with its keyframe's failure
        return false;
    }
    if (e.frame != nullptr) {
        e.frameKeyed = KeyStrokeFrame(key, time, e.frame, kParamPaintKeyframes);
        if (!e.frameKeyed) e.frame = nullptr;
        return e.frameKeyed;
    }
    return t.hasFramePaint || SetFrameByTime(key, time, nullptr, kParamPaintKeyframes) == PF_Err_NONE;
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

// The frame samples under the fill lose their unpaint and restore coverage, in a copy of the frame paint
// (keyed with the fill): the stored one is shared with every render and may be read by its file's writer.
const char* ClearCoveredFramePaint(KeyInfo& key, const A_Time& time, FillTargets& t,
                                   const std::vector<int64_t>& places, PF_Err& err) {
    std::vector<int64_t> indexes;
    const FramePaintGridInfo& grid = t.entities.grid;
    for (int64_t place : places) {
        const TavrinFrameSampleData* s = grid.framePaintGrid[place - grid.basePlace];
        if (s->keepWeight != 0 || s->restoreWeight != 0) indexes.push_back(s - t.framePaint->samples);
    }
    if (indexes.empty()) return nullptr;
    // The copy takes its own hold of the stored entity.
    const int32_t count = t.framePaint->sampleCount;
    t.framePaintHold.Release();
    t.framePaint = nullptr;
    auto* copy = static_cast<TavrinFramePaintData*>(CopyFrameForStroke(key, time, kParamPaintKeyframes, err));
    t.entities.frame = copy;
    if (copy == nullptr) return WhyNoCopy(key, time, kParamPaintKeyframes, err);
    // Paint that changed since it was held is not the paint the fill was grown over.
    if (copy->sampleCount != count) {
        err = PF_Err_OUT_OF_MEMORY;
        return kFillOutOfMemoryMessage;
    }
    for (int64_t i : indexes) copy->samples[i].keepWeight = copy->samples[i].restoreWeight = 0;
    return nullptr;
}

// The region grown from (x, y) into the block and the row counts; false when the grower's grid cannot be
// had (the point lies inside the layer).
bool GrowRegion(BucketFillContext& context, int32_t x, int32_t y) {
    PaintBucket bucket(context);
    return bucket.ClusterizeFromLocation(x, y);
}

// The grown region appended to the fill, and the frame paint's coverage under it cleared; null or why not.
const char* FillRegion(KeyInfo& key, const A_Time& time, FillTargets& t, BucketFillContext& context,
                       const TavrinFillSampleData* block, const std::vector<int32_t>& counts,
                       BucketFillResult& result, PF_Err& err) {
    PF_InData& in = *key.in_data;
    try {
        result.newSamples = AppendRows(*t.entities.fill, block, counts, in.width, in.pica_basicP);
    } catch (OX_EXCEPTION) {
        err = PF_Err_OUT_OF_MEMORY;
        return kFillOutOfMemoryMessage;
    }
    if (!context.hasFramePaint) return nullptr;
    return ClearCoveredFramePaint(key, time, t, context.coveredFramePlaces, err);
}

}  // namespace

BucketFillResult HandleFill(KeyInfo& key, int32_t x, int32_t y, const OX_HostImageBuffer* source,
                            const BucketFillValues& values) {
    if (key.in_data == nullptr || !InsideLayer(*key.in_data, x, y)) return {};
    PF_InData& in = *key.in_data;
    if (source != nullptr && !LayerSized(in, *source))
        return Refused(PF_Err_BAD_CALLBACK_PARAM, kFillSourceSizeMessage);
    PF_Err rendered = PF_Err_NONE;
    const std::unique_ptr<OX_HostImageBuffer> test =
        RenderFillFrame(key, source, AEGP_WorldType_8, &rendered);
    if (test == nullptr)
        return Refused(rendered,
                       rendered == PF_Err_OUT_OF_MEMORY ? kFillOutOfMemoryMessage : kFillRenderFailedMessage);
    // One row of records per layer row, zeroed (their unused bytes are stored as they are); only the rows
    // the region reaches are ever backed by memory.
    const std::unique_ptr<TavrinFillSampleData, OXFreeBlock> block(static_cast<TavrinFillSampleData*>(
        OXAllocateZeroedBlock(size_t(in.width) * size_t(in.height) * sizeof(TavrinFillSampleData))));
    if (block == nullptr) return Refused(PF_Err_OUT_OF_MEMORY, kFillOutOfMemoryMessage);
    const A_Time time{key.timeValue, key.timeScale};
    const RowPassDriver rows = IterateRowsDriver(in.pica_basicP, &in);
    FillTargets t(key, in.pica_basicP);
    PF_Err err = PF_Err_NONE;
    if (const char* why = PrepareTargets(key, time, t, rows, err)) return Refused(err, why);

    BucketFillResult result;
    BucketFillContext context;
    context.test = BucketImageOf(*test);
    context.grid = &t.entities.grid;
    context.tolerance = values.tolerance;
    context.color = {values.color[0], values.color[1], values.color[2], values.color[3]};
    context.hasFramePaint = t.hasFramePaint;
    result.erased = ErasesFill(t.entities.grid, x, y, context.color);
    if (result.erased) context.color.alpha = 0;
    std::vector<int32_t> counts(size_t(in.height), 0);
    context.newSamples = block.get();
    context.rowCounts = counts.data();
    if (!GrowRegion(context, x, y)) return Refused(PF_Err_OUT_OF_MEMORY, kFillOutOfMemoryMessage);
    if (const char* why = FillRegion(key, time, t, context, block.get(), counts, result, err))
        return Refused(err, why);
    const bool keyed = KeyFill(key, time, t);
    if (t.entities.fillKeyed) {
        t.entities.fill->Store();
        result.filled = true;
        result.fillEntity = t.entities.fill->identifier;
    }
    if (t.entities.frameKeyed)
        t.entities.frame->Store(), result.framePaintEntity = t.entities.frame->identifier;
    if (!keyed) result.why = kFillKeyframeMessage;
    if (result.filled) SerializeData(key);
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

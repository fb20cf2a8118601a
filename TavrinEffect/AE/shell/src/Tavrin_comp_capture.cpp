// Capture as paint: the rendered composition becomes frame paint of the current frame, placed so that each
// layer pixel takes the composition pixel it lies on (the layer's origin in the composition is the grab
// point). The frame's fill is dropped; the old frame's paint stays under the captured pixels.
#include <algorithm>

#include "ParamPositions.h"
#include "StrokeConversion.h"
#include "TavrinStrokeTargets.h"
#include "brush/CloneSource.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"

tavrin::StrokeGrabRect CaptureRegion(int32_t gridWidth, int32_t gridHeight, int32_t textureWidth,
                                     int32_t textureHeight, int32_t originX, int32_t originY) {
    const auto cut = [](float limit, float value) { return int32_t(std::min(limit, std::max(value, 0.0f))); };
    const float W = float(gridWidth), H = float(gridHeight);
    tavrin::StrokeGrabRect rect;
    rect.x0 = cut(W, -float(originX));
    rect.x1 = cut(W, float(textureWidth) - float(originX));
    rect.y0 = cut(H, -float(originY));
    rect.y1 = cut(H, float(textureHeight) - float(originY));
    return rect;
}

namespace {

using namespace tavrin;

constexpr int kGridChunks = 16;

// The call's context: the calling instance at the call's time, its render data brought up to date, and
// the capture's undo group.
struct CaptureContext {
    explicit CaptureContext(PF_InData* in_data) : effect(in_data->pica_basicP) {
        FillKeyInfoBasicData(in_data, nullptr, key);
        effect.GetCurrent(in_data);
        key.effect = effect.effect;
        key.madeByUIEvent = 1;
    }
    ~CaptureContext() {
        EndUndoGroup(key);
        DisposeKeyInfoBasicData(key.in_data, key);
    }
    OX_AE_EffectObj effect;
    KeyInfo key;
};

// The new frame entity carrying the old frame's samples, keyed with the frame's fill dropped, and its grid.
// The copy is made first: a frame whose keyframes or paint cannot be read keys nothing, and loses neither
// its paint nor its fill.
bool MakeCaptureTarget(KeyInfo& key, const A_Time& time, StrokeTargets& targets) {
    PF_Err readError = PF_Err_NONE;
    targets.frame =
        static_cast<TavrinFramePaintData*>(CopyFrameForStroke(key, time, kParamPaintKeyframes, readError));
    if (targets.frame == nullptr) return false;
    if (SetFrameKeyframe(key.in_data, key.effect, time, 0, 0, kParamFillKeyframes) != PF_Err_NONE)
        return false;
    targets.frameKeyed = KeyStrokeFrame(key, time, targets.frame, kParamPaintKeyframes);
    if (!targets.frameKeyed) {
        targets.frame = nullptr;  // deleted with its keyframe's failure
        return false;
    }
    targets.grid.framePaintSamples = {targets.frame->samples, std::size_t(targets.frame->sampleCount)};
    const RowPassDriver rows = IterateRowsDriver(key.in_data->pica_basicP, key.in_data);
    return FramePaintSetupGrid(targets.memory, targets.grid, rows, kGridChunks) == 0;
}

// Prints the texture into stroke samples over the region (drawn, at full strength, colours unchanged),
// then merges them into the new frame entity. Returns the first failing pass's result.
int PrintAndMerge(KeyInfo& key, StrokeTargets& targets, TextureInfo& texture, const StrokeGrabRect& rect,
                  PackedPoint16 origin) {
    PF_InData& in = *key.in_data;
    StrokeSampleGrid stroke;
    if (int err = stroke.Create(targets.grid)) return err;
    StrokeConversionLine work;
    work.target = &stroke;
    work.raster = &texture;
    // Layer pixel (x, y) takes texture pixel (x + origin.x, y + origin.y).
    work.rasterOffsetX = -(rect.x0 + origin.x);
    work.rasterOffsetY = -(rect.y0 + origin.y);
    work.rect = rect;
    work.opacityFactor = 1.0f;
    work.operation = kDrawOpDraw;
    const RowPassDriver rows = IterateRowsDriver(in.pica_basicP, &in);
    const int err =
        rows(rect.Rows(), [&](const RowPassCall& call) { return StrokePrintTexture(work, call.index); });
    if (err != 0) return err;
    return MergeIntoTargets(targets, stroke, rect, 1.0f, in.pica_basicP, rows);
}

void CaptureIntoFramePaint(KeyInfo& key, TavrinRenderData& renderData, const OX_GenericImageBuffer& image,
                           PackedPoint16 origin) {
    PF_InData& in = *key.in_data;
    const A_Time time{in.current_time, A_u_long(in.time_scale)};
    CaptureCloneBuffer(renderData.cloneSource, image, origin, TextureMemory::Host(in.pica_basicP));
    TextureInfo& texture = *renderData.cloneSource->texture;
    StartUndoGroup(key);
    StrokeTargets targets(key, in.pica_basicP);
    if (FramePaintSetupData(GridSetupContext{in.width, in.height, nullptr}, targets.grid, in.width, in.height,
                            0, 0, 1, 1) != 0 ||
        !MakeCaptureTarget(key, time, targets))
        return;
    const StrokeGrabRect rect =
        CaptureRegion(in.width, in.height, texture.Width(), texture.Height(), origin.x, origin.y);
    // A failed pass appends nothing: the new entity still carries the old frame's paint, which the
    // keyframe now names, so it is stored either way.
    if (!rect.Empty()) PrintAndMerge(key, targets, texture, rect, origin);
    targets.frame->Store();
}

}  // namespace

void CopyBufferIntoFramePaintBuffer(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world) {
    if (in_data->width <= 0 || in_data->height <= 0) return;
    CaptureContext context(in_data);
    if (context.key.effect == nullptr) return;
    DeserializeData(context.key);
    TavrinRenderData* renderData = RenderDataOf(context.key);
    if (renderData == nullptr) return;
    CaptureIntoFramePaint(context.key, *renderData, GrabbedWorldView(world),
                          PackedPoint16{block.grabPointX, block.grabPointY});
}

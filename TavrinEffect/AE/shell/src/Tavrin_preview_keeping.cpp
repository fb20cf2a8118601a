/*
 * Keeps a copy of each finished render's output together with the parameter state it was made
 * under, and decides on a later render whether that copy can be the source instead of a full
 * render. StoreParameterState records the current state and whether the output geometry differs
 * from the last kept render. DecideAndTakePreview gathers facts about the kept image and the
 * request, lets DecidePreviewReuse choose, and copies the kept image into a temporary world.
 * KeepPreview then records the rendered state and, unless the preview was reused, replaces the
 * kept image with the new output. CaptureFillSource stores the input layer in one of two slots
 * under the fill source's own lock, while the preview fields of every instance share one static
 * mutex.
 */
#include "shell/Tavrin_preview_keeping.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "RenderRules.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_ParamUtils.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_HostImageBuffer.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/Tavrin_render_worlds.h"

namespace {

// The fields that concurrent renders of an instance write; one lock for all instances, held only for
// field copies and one image copy.
std::mutex& PreviewFieldsMutex() {
    // A function-local static is built once, on first use, and its construction is thread-safe.
    static std::mutex mutex;
    return mutex;
}

PF_Err CurrentState(PF_InData* in_data, PF_State& state) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // Null start and end times mean no time range is passed; the state covers the parameters
    // selected by the index constant.
    return suites.Get<PF_ParamUtilsSuite3>().PF_GetCurrentState(
        in_data->effect_ref, PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE, nullptr, nullptr, &state);
}

tavrin::PreviewGeometry RequestGeometry(const KeyInfo& key, const PF_EffectWorld& output) {
    // The field order must match PreviewGeometryOf so that request and preview compare field by
    // field; the key time is turned into seconds.
    return {key.depthCode,   TimeR2Float(key.timeValue, key.timeScale),
            output.width,    output.height,
            output.origin_x, output.origin_y};
}

tavrin::PreviewGeometry PreviewGeometryOf(const TavrinPreviewBuffer& preview) {
    return {preview.depthCode,   preview.captureSeconds, preview.view.width,
            preview.view.height, preview.view.origin_x,  preview.view.origin_y};
}

bool StatesIdentical(PF_InData* in_data, const PF_State& a, const PF_State& b) {
    A_Boolean same = 0;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // A failed host call counts as "not identical", the same as a real difference.
    return suites.Get<PF_ParamUtilsSuite3>().PF_AreStatesIdentical(in_data->effect_ref, &a, &b, &same) ==
               PF_Err_NONE &&
           same != 0;
}

PF_EffectWorld RecordOf(const OX_HostImageBuffer& buffer) {
    return buffer.Image();
}

// The input in a full-size image: placed directly at full resolution on both axes, else through an image
// of the down-sampled size scaled up (a placement at down-sampled offsets would land at the wrong place).
// Returns the first failure of the temporary image, the placement or the copy.
PF_Err PlaceInput(PF_InData* in, PF_EffectWorld& input, OX_HostImageBuffer& slot, AEGP_WorldType type) {
    PF_EffectWorld target = RecordOf(slot);
    // The factors come from the denominators; at half resolution both are 2, at full resolution
    // both are 1.
    const A_long dx = A_long(in->downsample_x.den), dy = A_long(in->downsample_y.den);
    if (dx == 1 && dy == 1) return PlaceWorldAt(in, input, target, input.origin_x, input.origin_y);
    // At half resolution a 1920x1080 layer gives a 960x540 image; max keeps each side at least 1
    // pixel.
    OX_HostImageBuffer small(in->pica_basicP, std::max<A_long>(1, in->width / dx),
                             std::max<A_long>(1, in->height / dy), type);
    if (small.Data() == nullptr) return PF_Err_OUT_OF_MEMORY;
    // Cleared first so that the areas the input does not cover hold no leftover bytes.
    small.CleanBuffer();
    PF_EffectWorld smallWorld = RecordOf(small);
    if (PF_Err err = PlaceWorldAt(in, input, smallWorld, input.origin_x, input.origin_y)) return err;
    // A copy with no rectangles takes the whole small image into the whole full-size target,
    // scaling it up.
    return in->utils->copy(in->effect_ref, &smallWorld, &target, nullptr, nullptr);
}

}  // namespace

PF_Err CaptureFillSource(PF_InData* in_data, TavrinRenderData& renderData, PF_EffectWorld* input,
                         const KeyInfo& key) {
    TavrinFillSource& fill = renderData.fillSource;
    std::lock_guard<std::mutex> lock(fill.mutex);
    if (fill.state != 1) return PF_Err_NONE;
    // Slot 0 only when value and scale both equal the armed time: armed 48/24 and key 48/24 gives
    // slot 0, but a key of 2/1 (the same second) gives slot 1.
    const int slot = fill.armedTime.value == key.timeValue && fill.armedTime.scale == key.timeScale ? 0 : 1;
    fill.slotTime[slot] = {key.timeValue, key.timeScale};
    // Each capture gets a fresh UID, so a recapture at the same time can be told apart from the
    // earlier one.
    fill.slotUID[slot] = OX_GenerateUID64();
    const AEGP_WorldType type = WorldTypeOfDepth(key.depthCode);
    // Assigning the new buffer frees whatever image the slot held before.
    fill.slotBuffer[slot] =
        std::make_unique<OX_HostImageBuffer>(in_data->pica_basicP, in_data->width, in_data->height, type);
    OX_HostImageBuffer& image = *fill.slotBuffer[slot];
    PF_Err err = image.Data() == nullptr ? PF_Err(PF_Err_OUT_OF_MEMORY) : PF_Err_NONE;
    if (!err) image.CleanBuffer();
    // With no input the slot keeps a cleared, blank full-size image.
    if (!err && input != nullptr) err = PlaceInput(in_data, *input, image, type);
    // A capture that failed leaves no image: a fill must never take an empty one for the layer.
    if (err) fill.slotBuffer[slot].reset();
    return err;
}

PF_Err StoreParameterState(PF_InData* in_data, TavrinRenderData& renderData, const PF_EffectWorld& output,
                           KeyInfo& key) {
    PF_State state{};
    // The host is asked before the lock is taken, so no host call runs under the shared mutex.
    const PF_Err err = CurrentState(in_data, state);
    std::lock_guard<std::mutex> lock(PreviewFieldsMutex());
    // On failure the previous state stays, but outputChanged is still computed.
    if (!err) renderData.currentParamState = state;
    const TavrinOutputGeometry& last = renderData.lastOutput;
    // Any difference counts: the same width and height with origin_x moved from 0 to -10 still
    // marks the output changed.
    key.outputChanged = last.pixelFormat != key.pixelFormat || last.width != output.width ||
                        last.height != output.height || last.originX != output.origin_x ||
                        last.originY != output.origin_y;
    return err;
}

bool ParametersChangedSinceLastRender(PF_InData* in_data, TavrinRenderData& renderData) {
    PF_State now{}, rendered{};
    {
        std::lock_guard<std::mutex> lock(PreviewFieldsMutex());
        // Before any preview has been kept, nothing counts as changed.
        if (!renderData.previewSaved) return false;
        now = renderData.currentParamState, rendered = renderData.renderedParamState;
    }
    // Both states are copied under the lock and compared after it is released, because the
    // comparison is a host call.
    return !StatesIdentical(in_data, now, rendered);
}

bool DecideAndTakePreview(PF_InData* in_data, TavrinRenderData& renderData, KeyInfo& key,
                          const PF_EffectWorld& output, std::unique_ptr<ScopedHostWorld>& copy) {
    // The lock is held for the whole decision and for the image copy, so KeepPreview cannot
    // release the kept image while it is being read.
    std::lock_guard<std::mutex> lock(PreviewFieldsMutex());
    const TavrinPreviewBuffer& preview = *renderData.previewBuffer;
    tavrin::PreviewFacts facts;
    facts.strokeHere = key.strokeInProgressHere != 0;
    facts.previewHasImage = preview.world != nullptr;
    facts.previewStale = renderData.previewBufferStale != 0;
    facts.preview = PreviewGeometryOf(preview);
    facts.request = RequestGeometry(key, output);
    // The host comparison runs only when a stroke is under way here and a stale kept image exists;
    // otherwise statesIdentical keeps its default.
    if (facts.strokeHere && facts.previewHasImage && facts.previewStale)
        facts.statesIdentical = StatesIdentical(in_data, renderData.currentParamState, preview.paramState);
    const tavrin::PreviewDecision decision = tavrin::DecidePreviewReuse(facts);
    // The decision writes back both the stale flag and the stroke flag, even when it declines
    // reuse.
    renderData.previewBufferStale = decision.stale;
    key.strokeInProgressHere = decision.strokeHere;
    if (!decision.reuse) return false;
    copy = std::make_unique<ScopedHostWorld>(in_data, WorldTypeOfDepth(preview.depthCode), preview.view.width,
                                             preview.view.height);
    PF_EffectWorld* world = copy->World();
    PF_EffectWorld source = preview.view;
    // A nonzero result from copy, or a world that could not be made, falls back to a full render.
    if (world == nullptr || in_data->utils->copy(in_data->effect_ref, &source, world, nullptr, nullptr)) {
        key.strokeInProgressHere = 0;  // no copy: render in full
        return false;
    }
    // The temporary world takes the kept origin, so it lands where the kept output did.
    world->origin_x = preview.view.origin_x, world->origin_y = preview.view.origin_y;
    // sourceWorld points into copy and stays valid only while the caller holds copy.
    key.sourceWorld = world;
    return true;
}

void KeepPreview(PF_InData* in_data, TavrinRenderData& renderData, const KeyInfo& key,
                 const PF_EffectWorld& output, bool previewReused, PF_Err& err) {
    PF_State state{};
    const PF_Err stateErr = CurrentState(in_data, state);
    // An error in fetching the state is reported only when the render itself has not already
    // failed.
    if (!err) err = stateErr;
    std::lock_guard<std::mutex> lock(PreviewFieldsMutex());
    // The rendered state, the saved flag and the output geometry are recorded even when the render
    // failed.
    renderData.renderedParamState = state;
    renderData.previewSaved = 1;
    renderData.lastOutput = {key.pixelFormat, output.width, output.height, output.origin_x, output.origin_y};
    // A reused preview keeps its image, since the image is what was just rendered from.
    if (previewReused) return;
    TavrinPreviewBuffer& preview = *renderData.previewBuffer;
    // The old image goes first, so that after a failure the preview has no image and the next
    // decision sees none.
    preview.Release();
    preview.depthCode = key.depthCode;
    preview.captureSeconds = TimeR2Float(key.timeValue, key.timeScale);
    preview.paramState = state;
    // After a failed render the geometry and state are updated but no image is kept.
    if (err) return;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_WorldSuite3& worlds = suites.Get<AEGP_WorldSuite3>();
    PF_Err keepErr =
        worlds.AEGP_New(0, WorldTypeOfDepth(key.depthCode), output.width, output.height, &preview.world);
    if (!keepErr) keepErr = worlds.AEGP_FillOutPFEffectWorld(preview.world, &preview.view);
    PF_EffectWorld from = output;
    if (!keepErr) keepErr = in_data->utils->copy(in_data->effect_ref, &from, &preview.view, nullptr, nullptr);
    preview.view.origin_x = output.origin_x, preview.view.origin_y = output.origin_y;
    // A world that was made but could not be filled or copied into is released instead of being
    // kept half-done.
    if (keepErr) preview.Release();
    if (!err) err = keepErr;
}

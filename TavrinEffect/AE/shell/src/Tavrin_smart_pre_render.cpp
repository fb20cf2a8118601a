// PF_Cmd_SMART_PRE_RENDER: tells the host what the render needs and how large its result is: the input at
// the current time, the pass layers checked out from other layers when glimmet paint is loaded, and the
// input (with those pass layers) at each onion-skin frame's time when the onion frames render over it.
#include <thread>

#include "ParamPositions.h"
#include "RenderRules.h"
#include "shell/TavrinFramePaintLocks.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_onion_skin.h"
#include "shell/Tavrin_pass_inputs.h"
#include "shell/Tavrin_render_checkouts.h"
#include "shell/Tavrin_render_context.h"

namespace {

constexpr A_long kInputCheckoutId = 0;

void AddRects(PF_PreRenderOutput& out, const PF_Rect& result, const PF_Rect& maxResult) {
    out.result_rect = tavrin::UnionRect(out.result_rect, result);
    out.max_result_rect = tavrin::UnionRect(out.max_result_rect, maxResult);
}

// The input at the current time, its rectangles added to the host's.
PF_Err CheckoutInput(PF_InData* in, PF_PreRenderExtra* extra, const PF_RenderRequest& request) {
    PF_CheckoutResult result{};
    const PF_Err err = extra->cb->checkout_layer(in->effect_ref, 0, kInputCheckoutId, &request,
                                                 in->current_time, in->time_step, in->time_scale, &result);
    if (err == PF_Err_NONE) AddRects(*extra->output, result.result_rect, result.max_result_rect);
    return err;
}

// An adjustment layer renders what lies under it: the request, cut to the composition.
void AddAdjustmentRect(PF_InData* in, PF_PreRenderExtra* extra, const PF_RenderRequest& request) {
    A_long compWidth = 0, compHeight = 0;
    if (EffectCompSize(in, compWidth, compHeight) != PF_Err_NONE) return;
    const PF_Rect cut = tavrin::CutToComp(request.rect, compWidth, compHeight);
    AddRects(*extra->output, cut, cut);
}

// A project rendered before any event of the instance (opened and rendered at once) renders with the
// gallery's selected brush, not brush 0; the event writes the brush values into the parameters later.
void ActivateBrushBeforeFirstEvent(PF_InData* in) {
    const LockedGlobalData global(in);
    SequenceDataVars* block = global.Get() != nullptr ? FindSessionBlock(in, *global.Get()) : nullptr;
    if (block == nullptr) return;
    const auto gallery = LockGallery(*block);
    if (block->brushParamsWritten == 0) ActivateSelectedBrush(*block);
}

// The pass layers that come from other layers' checkouts, at a time, each identifier raised by idOffset;
// their results stay out of the rectangles.
PF_Err CheckoutPassLayers(PF_InData* in, PF_PreRenderExtra* extra, const PF_RenderRequest& request,
                          const TavrinInputsQueryInfo* passes, A_long time, int32_t idOffset) {
    if (passes == nullptr) return PF_Err_NONE;
    PF_Err err = PF_Err_NONE;
    for (const TavrinPassSourceInfo& source : passes->sources) {
        if (err || !source.used || !source.byCheckout || source.ownLayer) continue;
        PF_CheckoutResult result{};
        err = extra->cb->checkout_layer(in->effect_ref, source.paramIndex, source.checkoutId + idOffset,
                                        &request, time, in->time_step, in->time_scale, &result);
    }
    return err;
}

// The input at every onion frame's time, under the frame's own checkout identifier, with the pass layers
// (identifiers raised by the frame's index + 1); the results stay out of the rectangles (the current frame
// decides the size).
PF_Err CheckoutOnionFrames(PF_InData* in, PF_PreRenderExtra* extra, const PF_RenderRequest& request,
                           bool sourceUnderOnion, const TavrinInputsQueryInfo* passes) {
    tavrin::TavrinOnionState onion;
    PF_Err err = GetOnionState(in, onion);
    for (int i = 0; i < onion.totalFrames && !err; ++i) {
        PF_CheckoutResult result{};
        const tavrin::TavrinOnionSampleInfo& frame = onion.records[i];
        if (sourceUnderOnion || passes != nullptr)
            err = extra->cb->checkout_layer(in->effect_ref, 0, frame.checkoutId, &request, frame.time,
                                            in->time_step, in->time_scale, &result);
        if (!err) err = CheckoutPassLayers(in, extra, request, passes, frame.time, i + 1);
    }
    return err;
}

PF_Err PreRender(CommandCall& call, TavrinRenderData& renderData) {
    PF_InData* in = call.in_data;
    auto* extra = static_cast<PF_PreRenderExtra*>(call.extra);
    PF_RenderRequest request = extra->input->output_request;
    request.channel_mask = PF_ChannelMask_ARGB;
    request.preserve_rgb_of_zero_alpha = true;
    ScopedKeyInfo key(in, call.out_data);
    DeserializeData(key.Get());  // takes the state mutex itself when the glimmet data change
    ScopedStateRead state(renderData);
    ActivateBrushBeforeFirstEvent(in);
    FindFramePaint(key.Get(), tavrin::kParamPaintKeyframes);
    RenderParamCheckouts params(in);
    PF_Err err = params.Checkout({tavrin::kParamPaintOnTransparent});
    bool sourceUnderOnion = err == PF_Err_NONE && params.Int(tavrin::kParamPaintOnTransparent) == 0;
    params.CheckinAll();
    const bool illegal = CheckIllegalLayer(in);
    if (!err) err = CheckoutInput(in, extra, request);
    if (illegal) return PF_Err_NONE;
    TavrinInputsQueryInfo passes(in, call.out_data, extra->input->bitdepth * 4);
    const bool glimmetLoaded = renderData.sampleRepository && !renderData.sampleRepository->Empty();
    if (glimmetLoaded) SortTavrinInputs(passes);
    const TavrinInputsQueryInfo* passLayers = glimmetLoaded ? &passes : nullptr;
    if (!err) err = CheckoutPassLayers(in, extra, request, passLayers, in->current_time, 0);
    if (EffectLayerIsAdjustment(in)) {
        AddAdjustmentRect(in, extra, request);
        sourceUnderOnion = true;
    }
    if (!err) err = CheckoutOnionFrames(in, extra, request, sourceUnderOnion, passLayers);
    return err;
}

}  // namespace

PF_Err HandleSmartPreRender(CommandCall& call) {
    ClearNoSaveFlag(call.in_data);
    TavrinRenderData* renderData = RenderDataOf(call.in_data);
    // An instance whose session state is gone cannot render; saying so keeps the host from showing an
    // output nobody wrote.
    if (renderData == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!renderData->hasSource || call.extra == nullptr) return PF_Err_NONE;
    return PreRender(call, *renderData);
}

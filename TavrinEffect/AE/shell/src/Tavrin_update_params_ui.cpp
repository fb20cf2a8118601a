#include "ParamPositions.h"
#include "TavrinParamsUi.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "ae/AE_ParamUtils.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinUpdateCheck.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_session_queries.h"
#include "ui/EffectParamStreams.h"

namespace {

using namespace tavrin;

constexpr double kFullRender = 2;

// Everything one parameter-UI update needs of the host.
struct UpdateCall {
    PF_InData* in;
    PF_OutData* out;
    PF_ParamDef** params;
    AEGP_SuiteHandler& suites;
    AEGP_EffectRefH effect;
    EffectParamStreams& streams;
};

// Step 1: the effect controls' brush values go into block 0 of the selected brush's record; a real change
// marks the project as changed.
void TakeBrushParams(UpdateCall& call, SequenceDataVars& block) {
    const auto gallery = LockGallery(block);
    auto entry = block.gallery.brushParams.find(block.gallery.selectedBrushUID);
    if (entry == block.gallery.brushParams.end()) return;
    const bool changed = TakeParamsIntoBrushBlock(
        entry->second.blocks[kBrushSlotPaint], [&](int32_t position) { return call.streams.Get(position); });
    if (changed) call.suites.Get<PF_AdvAppSuite2>().PF_SetProjectDirty();
}

void Hide(UpdateCall& call, int32_t position, bool hide) {
    SetParamHideState(call.in, call.effect, position, hide);
}

// A notice the user must see: shown, its twirl closed then opened again (so that the host opens it), and
// the host redraws and renders again. Without the host's current values there is nothing to update.
void ShowNotice(UpdateCall& call, int32_t position) {
    Hide(call, position, false);
    if (call.params != nullptr && call.params[position] != nullptr) {
        PF_ParamDef def = *call.params[position];
        const auto& utils = call.suites.Get<PF_ParamUtilsSuite3>();
        def.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
        utils.PF_UpdateParamUI(call.in->effect_ref, position, &def);
        def.flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
        utils.PF_UpdateParamUI(call.in->effect_ref, position, &def);
    }
    call.out->out_flags |= PF_OutFlag_REFRESH_UI | PF_OutFlag_FORCE_RERENDER;
}

// "Paint on Transparent" means nothing on an adjustment layer. A layer that cannot be read is not one.
bool IsAdjustmentLayer(UpdateCall& call) {
    AEGP_LayerH layer = nullptr;
    if (call.suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetEffectLayer(call.in->effect_ref, &layer))
        return false;
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    if (call.suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerFlags(layer, &flags)) return false;
    return (flags & AEGP_LayerFlag_ADJUSTMENT_LAYER) != 0;
}

void UpdateParamsUi(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    EffectParamStreams streams(in_data, suites, effect.effect);
    UpdateCall call{in_data, out_data, params, suites, effect.effect, streams};
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr) return;
    if (SequenceDataVars* block = FindSessionBlock(in_data, *global.Get())) TakeBrushParams(call, *block);
    if (global.Get()->hideBrushParams) {
        for (int32_t position = 1; position <= kEffectParamCount; ++position)
            if (IsHiddenBrushParam(position)) Hide(call, position, true);
    }
    if (TakeUpdateNotice(global.Get()->updateLabel).show) ShowNotice(call, kParamNewVersionNotification);
    Hide(call, kParamDrawMode, true);
    Hide(call, kParamDrawOperation, true);
    const bool fullRender = streams.Get(kParamPaintMode) == kFullRender;
    DisableCureTimeParam(in_data, effect.effect, fullRender);
    DisableOnionskinParam(in_data, effect.effect, fullRender);
    if (IsMPOn(in_data)) {
        ShowNotice(call, kParamError);
    } else {
        Hide(call, kParamError, true);
    }
    Hide(call, kParamPaintOnTransparent, IsAdjustmentLayer(call));
}

}  // namespace

// Host failures are not answered: the parameter UI stays as it was, and the selector returns 0.
PF_Err HandleUpdateParamsUI(CommandCall& call) {
    if (call.in_data == nullptr) return PF_Err_NONE;
    try {
        UpdateParamsUi(call.in_data, call.out_data, call.params);
    } catch (int) {
        // A missing host suite.
    }
    return PF_Err_NONE;
}

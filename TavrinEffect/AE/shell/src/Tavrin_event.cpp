#include <string>

#include "ParamPositions.h"
#include "TavrinParamsUi.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_UtilitySuite.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinPanelExchange.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "ui/EffectParamStreams.h"
#include "ui/Tavrin_UI.h"

namespace {

// The "Frame Location" widget shows the instance's cache folder; its folder becomes the default of the
// instances made later. An instance without a folder leaves the default alone: a draw of its widget
// must not wipe the folder another instance chose.
void AdoptCacheFolderAsDefault(my_global_data& global, const SequenceDataVars& block) {
    const SessionRenderData* renderData = block.renderData;
    if (renderData == nullptr || renderData == kDeadRenderData || renderData->cachePath[0] == '\0') return;
    global.defaultCachePath = renderData->cachePath;
}

// Once per session block: the selected brush's values go into the effect controls.
void TransferBrushToParams(PF_InData* in_data, SequenceDataVars& block) {
    tavrin::BrushBlock values;
    {
        const auto gallery = LockGallery(block);
        block.brushParamsWritten = 1;
        values = ActivateSelectedBrush(block).blocks[tavrin::kBrushSlotPaint];
    }
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    EffectParamStreams params(in_data, suites, effect.effect);
    tavrin::WriteBrushBlockToParams(values,
                                    [&](int32_t position, double value) { params.Set(position, value); });
}

// A new context takes the panel's brush state as it is now. Whatever goes wrong stays quiet: the host
// reports none of the errors it met meanwhile, and the event goes on.
void PullPanelQuietly(PF_InData* in_data) {
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        const AEGP_UtilitySuite6& utility = suites.Get<AEGP_UtilitySuite6>();
        utility.AEGP_StartQuietErrors(nullptr);
        try {
            parseScriptData(in_data, nullptr, true);
        } catch (...) {
        }
        utility.AEGP_EndQuietErrors(false, nullptr);
    } catch (...) {
        // No utility suite: no pull.
    }
}

bool IsFrameLocationEvent(const PF_EventExtra& extra) {
    return extra.contextH != nullptr && *extra.contextH != nullptr &&
           (*extra.contextH)->w_type == PF_Window_EFFECT &&
           extra.effect_win.index == tavrin::kParamFrameLocation;
}

}  // namespace

// The free-memory probe has run before this (see the routes). Activation changes need nothing of ours.
PF_Err HandleEventCommand(CommandCall& call) {
    auto* extra = static_cast<PF_EventExtra*>(call.extra);
    if (extra == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (extra->e_type == PF_Event_NEW_CONTEXT) PullPanelQuietly(call.in_data);
    if (extra->e_type == PF_Event_ACTIVATE || extra->e_type == PF_Event_DEACTIVATE) return call.sessionResult;
    const PF_Err err = HandleEvent(call.in_data, call.out_data, call.params, call.output, extra);
    if (extra->e_type == PF_Event_CLOSE_CONTEXT) return err;
    LockedGlobalData global(call.in_data);
    if (global.Get() == nullptr) return err;
    SequenceDataVars* block = FindSessionBlock(call.in_data, *global.Get());
    if (block == nullptr) return err;
    if (IsFrameLocationEvent(*extra)) AdoptCacheFolderAsDefault(*global.Get(), *block);
    if (block->brushParamsWritten == 0) TransferBrushToParams(call.in_data, *block);
    return err;
}

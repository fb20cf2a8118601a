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

namespace {

constexpr double kPaintModeFastPreview = 1;

// The calling instance's session block and effect, for the panel exchange.
template <class Use>
void WithInstance(PF_InData* in_data, Use&& use) {
    LockedGlobalData global(in_data);
    SequenceDataVars* block = global.Get() != nullptr ? FindSessionBlock(in_data, *global.Get()) : nullptr;
    if (block == nullptr) return;
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    use(*block, effect.effect);
}

// A panel button: the host runs the panel's menu command; the brush palette then learns the active tool.
// A script that fails is not reported.
void OpenPanel(PF_InData* in_data, const tavrin::PanelButton& button) {
    const std::string script = tavrin::PanelScript(button.panelFile);
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(0, script.c_str(), false, nullptr, nullptr);
    if (!button.syncTool) return;
    WithInstance(in_data, [&](SequenceDataVars& block, AEGP_EffectRefH effect) {
        SyncToolData(in_data, block, effect);
    });
}

// Onion skin and "Full Render" exclude each other: switching the onion skin on goes back to the preview.
void OnionSkinSwitched(PF_InData* in_data) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    EffectParamStreams params(in_data, suites, effect.effect);
    if (params.Get(tavrin::kParamOnionEnable) == 1)
        params.Set(tavrin::kParamPaintMode, kPaintModeFastPreview);
}

// The panel changed "Query P2S": it wants the effect to take its state, whatever was applied before.
void PanelQueried(PF_InData* in_data) {
    WithInstance(in_data, [&](SequenceDataVars& block, AEGP_EffectRefH effect) {
        ClearCachedToolPaletteResult(block);
        SyncToolData(in_data, block, effect);
        block.toolPalette.checkToolPalette = true;
    });
    parseScriptData(in_data, nullptr, false);
}

}  // namespace

// The answer is always 0: a button whose panel does not open, or a parameter we do not watch, is no error.
PF_Err HandleUserChangedParam(CommandCall& call) {
    const auto* extra = static_cast<const PF_UserChangedParamExtra*>(call.extra);
    if (extra == nullptr || call.in_data == nullptr) return PF_Err_NONE;
    try {
        if (const tavrin::PanelButton* button = tavrin::FindPanelButton(extra->param_index)) {
            OpenPanel(call.in_data, *button);
        } else if (extra->param_index == tavrin::kParamOnionEnable) {
            OnionSkinSwitched(call.in_data);
        } else if (extra->param_index == tavrin::kParamQueryP2S) {
            PanelQueried(call.in_data);
        }
    } catch (int) {
        // A missing host suite: nothing changes.
    }
    return PF_Err_NONE;
}

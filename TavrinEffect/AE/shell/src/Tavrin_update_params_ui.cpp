#include "ParamPositions.h"
#include "TavrinParamsUi.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_session_queries.h"
#include "ui/EffectParamStreams.h"

namespace {

// Step 1: the effect controls' brush values go into block 0 of the selected brush's record; a real change
// marks the project as changed.
void TakeBrushParams(PF_InData* in_data, SequenceDataVars& block, EffectParamStreams& params,
                     AEGP_SuiteHandler& suites) {
    auto entry = block.gallery.brushParams.find(block.gallery.selectedBrushUID);
    if (entry == block.gallery.brushParams.end()) return;
    const bool changed =
        tavrin::TakeParamsIntoBrushBlock(entry->second.blocks[tavrin::kBrushSlotPaint],
                                         [&](int32_t position) { return params.Get(position); });
    if (changed) suites.Get<PF_AdvAppSuite2>().PF_SetProjectDirty();
}

void UpdateParamsUi(PF_InData* in_data, PF_OutData* out_data) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    EffectParamStreams params(in_data, suites, effect.effect);
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr) return;
    if (SequenceDataVars* block = FindSessionBlock(in_data, *global.Get()))
        TakeBrushParams(in_data, *block, params, suites);
}

}  // namespace

// Host failures are not answered: the parameter UI stays as it was, and the selector returns 0.
PF_Err HandleUpdateParamsUI(CommandCall& call) {
    if (call.in_data == nullptr) return PF_Err_NONE;
    try {
        UpdateParamsUi(call.in_data, call.out_data);
    } catch (int) {
        // A missing host suite.
    }
    return PF_Err_NONE;
}

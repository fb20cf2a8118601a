/*
 * Registers the effect's parameters with the host in the order of the parameter table, then asks
 * the host for custom UI events on the composition, layer and effect. For each arbitrary-data row
 * it attaches the row's handler as the refcon and, while no earlier default has failed, builds a
 * default value. A failed add_param ends setup at once. A failed default skips UI registration and
 * becomes the return value, but the remaining parameters are still added.
 */
#include "ParamHostMapping.h"
#include "ParamPositions.h"
#include "ParamTable.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"

namespace {

using tavrin::ArbHandler;

/// Appends at the end of the parameter list.
constexpr PF_ParamIndex kAppend = -1;
constexpr A_long kCustomUiEvents = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;

// Maps a row's handler role to the handler held in global data; a missing global or any role other
// than STATE or KEYFRAME gives null.
OXLD_AE_Arb_Handler* HandlerFor(const my_global_data* global, ArbHandler role) {
    if (global == nullptr) return nullptr;
    if (role == ArbHandler::STATE) return global->stateArbHandler;
    if (role == ArbHandler::KEYFRAME) return global->keyframeArbHandler;
    return nullptr;
}

// Once making a default failed, the later arbitrary-data parameters go without one.
void SetArbitraryDefault(CommandCall& call, const my_global_data* global, const tavrin::ParamRow& row,
                         PF_ParamDef& def, PF_Err& remembered) {
    def.u.arb_d.refconPV = HandlerFor(global, row.arbRefcon);
    // The refcon is set even after a failure, so only the default value is skipped.
    if (remembered != PF_Err_NONE) return;
    remembered = CreateDefaultArb(call.in_data, call.out_data, &def.u.arb_d.dephault,
                                  HandlerFor(global, row.arbDefault));
}

}  // namespace

PF_Err HandleParamsSetup(CommandCall& call) {
    LockedGlobalData global(call.in_data);
    const PF_InteractCallbacks& inter = call.in_data->inter;
    PF_Err remembered = PF_Err_NONE;
    for (const tavrin::ParamRow& row : tavrin::kEffectParamTable) {
        PF_ParamDef def{};
        tavrin::FillHostDefinition(tavrin::DescribeParam(row), def);
        if (row.type == tavrin::ParamType::ARBITRARY_DATA)
            SetArbitraryDefault(call, global.Get(), row, def, remembered);
        // Each failure returns at once, leaving num_params unset and the custom UI unregistered.
        if (PF_Err err = inter.add_param(call.in_data->effect_ref, kAppend, &def)) {
            // The host took nothing: the default just made is still ours.
            if (def.param_type == PF_Param_ARBITRARY_DATA && def.u.arb_d.dephault != nullptr)
                OXLD_ArbHandles(call.in_data).Dispose(def.u.arb_d.dephault);
            return err;
        }
    }
    // Registration is skipped when a default failed, so that error is the one returned.
    if (remembered == PF_Err_NONE) {
        PF_CustomUIInfo ui{};
        ui.events = kCustomUiEvents;
        remembered = inter.register_ui(call.in_data->effect_ref, &ui);
    }
    // Set whenever the loop completes, even when a default failed.
    call.out_data->num_params = tavrin::kNumParams;
    return remembered;
}

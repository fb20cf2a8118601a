// The handlers of the selectors the effect handles, each in its own unit so that it can be filled in
// or replaced without touching the dispatch.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"
#include "paint/GeneralCallExtra.h"
#include "shell/Tavrin_dispatch.h"

template <class T>
class OX_Vector;

/// The session step run before every selector.
PF_Err SessionDataSetup(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra);

PF_Err HandleAbout(CommandCall& call);
PF_Err HandleGlobalSetup(CommandCall& call);
PF_Err HandleGlobalSetdown(CommandCall& call);
PF_Err HandleParamsSetup(CommandCall& call);
PF_Err HandleUserChangedParam(CommandCall& call);
PF_Err HandleUpdateParamsUI(CommandCall& call);
PF_Err HandleEventCommand(CommandCall& call);
PF_Err HandleCompletelyGeneral(CommandCall& call);
PF_Err HandleArbitraryCallback(CommandCall& call);
PF_Err HandleSmartPreRender(CommandCall& call);
PF_Err HandleSmartRender(CommandCall& call);

/// The instance's brush identifiers for the monitor's project scan.
void GetInstanceNumBrushUIDs(PF_InData* in_data, A_long& count);
void GetInstanceBrushUIDs(PF_InData* in_data, OX_Vector<std::uint64_t>& list);

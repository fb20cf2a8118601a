// The host's callbacks for the arbitrary-data parameters, routed to the handler object registered as
// the parameter's refconPV.
#pragma once

#include "ae/AE_Effect.h"

PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_ArbParamsExtra* extra);

#include "shell/Tavrin_arbitrary.h"

// A seam for now: no arbitrary-data parameter is defined yet, so the host has nothing to call back for.
PF_Err HandleArbitrary(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_ArbParamsExtra*) {
    return PF_Err_NONE;
}

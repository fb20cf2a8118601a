#include "shell/Tavrin_commands.h"

// A seam for now: the session blocks (sequence data made, re-found, flattened, retired) land here.
PF_Err SessionDataSetup(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) {
    return PF_Err_NONE;
}

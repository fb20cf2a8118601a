// The effect's one entry point.
#include "ae/AE_PiPL.h"
#include "foundation/OX_Export.h"
#include "shell/Tavrin_dispatch.h"

OX_EXPORT const char PiPLKind[] = "eFKT";
static_assert(sizeof PiPLKind == sizeof kPiPLKindEffect);

// C linkage: no exception may cross it. DispatchCommand translates everything it meets; the outer guard
// covers what is left (building the call record).
OX_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                PF_LayerDef* output, void* extra) {
    try {
        CommandCall call{cmd, in_data, out_data, params, output, extra, PF_Err_NONE};
        return DispatchCommand(DefaultShellRoutes(), call);
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

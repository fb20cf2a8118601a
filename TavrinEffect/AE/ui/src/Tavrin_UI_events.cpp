#include "ui/Tavrin_UI.h"

// A seam for now: without a user interface no event has anything to act on.
PF_Err HandleEvent(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*) {
    return PF_Err_NONE;
}

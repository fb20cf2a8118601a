#include "shell/Tavrin_commands.h"

// A seam for now: it keeps the brush record and the parameter UI in step once that work lands.
PF_Err HandleUpdateParamsUI(CommandCall&) {
    return PF_Err_NONE;
}

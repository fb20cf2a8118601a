#include "shell/Tavrin_commands.h"

// A seam for now: it defines the parameters and registers the custom UI once that work lands.
PF_Err HandleParamsSetup(CommandCall&) {
    return PF_Err_NONE;
}

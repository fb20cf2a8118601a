#include "shell/Tavrin_commands.h"

// A seam for now: it frees the global data and joins the update check once that work lands.
PF_Err HandleGlobalSetdown(CommandCall&) {
    return PF_Err_NONE;
}

#include "shell/Tavrin_commands.h"

// A seam for now: it renders the paint into the output once that work lands.
PF_Err HandleSmartRender(CommandCall&) {
    return PF_Err_NONE;
}

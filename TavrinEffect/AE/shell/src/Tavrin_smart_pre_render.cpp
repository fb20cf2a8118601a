#include "shell/Tavrin_commands.h"

// A seam for now: it checks out the inputs of a render request once that work lands.
PF_Err HandleSmartPreRender(CommandCall&) {
    return PF_Err_NONE;
}

#include "shell/Tavrin_commands.h"

// A seam for now: it reacts to the buttons, the onion skin and the panel query once that work lands.
PF_Err HandleUserChangedParam(CommandCall&) {
    return PF_Err_NONE;
}

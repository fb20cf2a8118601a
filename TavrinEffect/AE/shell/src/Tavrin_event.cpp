#include "shell/Tavrin_commands.h"
#include "ui/Tavrin_UI.h"

// The free-memory probe has run before this (see the routes). Activation changes need nothing of ours;
// every other event goes to the user interface.
PF_Err HandleEventCommand(CommandCall& call) {
    auto* extra = static_cast<PF_EventExtra*>(call.extra);
    if (extra == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (extra->e_type == PF_Event_ACTIVATE || extra->e_type == PF_Event_DEACTIVATE) return call.sessionResult;
    return HandleEvent(call.in_data, call.out_data, call.params, call.output, extra);
}

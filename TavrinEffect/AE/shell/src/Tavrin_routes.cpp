#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_dispatch.h"

namespace {

PF_Err RunSessionDataSetup(CommandCall& call) {
    return SessionDataSetup(call.cmd, call.in_data, call.out_data, call.params, call.output, call.extra);
}

// The effect renders only through the smart-render pair; sequence selectors need nothing beyond the
// session step; everything else is left to the session step's result.
constexpr CommandRoute kRoutes[] = {
    {PF_Cmd_ABOUT, HandleAbout, 0},
    {PF_Cmd_GLOBAL_SETUP, HandleGlobalSetup, 0},
    {PF_Cmd_GLOBAL_SETDOWN, HandleGlobalSetdown, 0},
    {PF_Cmd_PARAMS_SETUP, HandleParamsSetup, 0},
    {PF_Cmd_USER_CHANGED_PARAM, HandleUserChangedParam, 0},
    {PF_Cmd_UPDATE_PARAMS_UI, HandleUpdateParamsUI, 0},
    {PF_Cmd_EVENT, HandleEventCommand, kEventProbeBytes},
    {PF_Cmd_COMPLETELY_GENERAL, HandleCompletelyGeneral, 0},
    {PF_Cmd_ARBITRARY_CALLBACK, HandleArbitraryCallback, 0},
    {PF_Cmd_SMART_PRE_RENDER, HandleSmartPreRender, 0},
    {PF_Cmd_SMART_RENDER, HandleSmartRender, kSmartRenderProbeBytes},
};

constexpr ShellRoutes kShellRoutes{RunSessionDataSetup, kRoutes};

}  // namespace

const ShellRoutes& DefaultShellRoutes() {
    return kShellRoutes;
}

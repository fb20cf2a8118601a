#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"

// Tearing the global data down also ends the update check.
PF_Err HandleGlobalSetdown(CommandCall& call) {
    if (call.in_data->global_data != nullptr) TearDownGlobalData(call.in_data, call.in_data->global_data);
    call.out_data->global_data = nullptr;
    return PF_Err_NONE;
}

#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_version.h"

namespace {

constexpr A_long kOutFlags = PF_OutFlag_KEEP_RESOURCE_OPEN | PF_OutFlag_WIDE_TIME_INPUT |
                             PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
                             PF_OutFlag_CUSTOM_UI | PF_OutFlag_I_USE_SHUTTER_ANGLE |
                             PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr A_long kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                              PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                              PF_OutFlag2_AE13_5_THREADSAFE |
                              PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA;
static_assert(kOutFlags2 == 0xc01408, "the registration resource carries the same flags");

}  // namespace

// So far only the declaration of version and behaviour flags; the global data, preferences, log,
// icons and the update check join here.
PF_Err HandleGlobalSetup(CommandCall& call) {
    call.out_data->my_version = kEffectVersion;
    call.out_data->out_flags = kOutFlags;
    call.out_data->out_flags2 = kOutFlags2;
    return PF_Err_NONE;
}

#include <cstdio>

#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_version.h"

namespace {
constexpr const char* kAboutFormat = "%s, v%u.%u.%u\rBuild: %s\r%s";
}  // namespace

// Premiere Pro shows no about text of ours. The text is made in a bounded buffer first and handed to
// the host's sprintf only once it is known to fit the return message.
PF_Err HandleAbout(CommandCall& call) {
    if (call.in_data->appl_id == PF_ApplId_PREMIERE) return PF_Err_NONE;
    char text[sizeof call.out_data->return_msg];
    const int length = std::snprintf(
        text, sizeof text, kAboutFormat, kEffectName, static_cast<unsigned>(kProductVersionMajor),
        static_cast<unsigned>(kProductVersionMinor), static_cast<unsigned>(kProductVersionPatch), kBuildStamp,
        kAboutSentence);
    if (length < 0 || length >= static_cast<int>(sizeof text)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_UtilCallbacks* utils = call.in_data->utils;
    if (utils != nullptr && utils->ansi.sprintf != nullptr) {
        utils->ansi.sprintf(call.out_data->return_msg, "%s", text);
    } else {
        std::snprintf(call.out_data->return_msg, sizeof call.out_data->return_msg, "%s", text);
    }
    return PF_Err_NONE;
}

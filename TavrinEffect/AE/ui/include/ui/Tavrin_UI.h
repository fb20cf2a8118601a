// What the host shell calls of the composition-window user interface.
#pragma once

#include <string_view>

#include "ae/AE_Effect.h"
#include "shell/TavrinOwned.h"

/// The user interface's block inside the global data (pen connection and the tablet server's path).
struct UIGlobalSetupData;

/// The set-up block with the system's key, button and modifier state and the pen connection, not yet
/// connected (none where the platform has no body for them: keys read as released, no pen).
TavrinOwned<UIGlobalSetupData> MakeUIGlobalSetup();

/// Where the pen client finds the tablet server: the application bundle beside the plug-in in
/// `pluginFolder` (ending in a separator). Returns false, leaving no path, when it does not fit.
bool SetPenServerFolder(UIGlobalSetupData& setup, std::string_view pluginFolder);

/// The effect's custom-UI event handler; returns the host error code.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra);

/// Graphics set-up at global setup: the pen client launches or joins the tablet server. A server that is
/// absent or does not answer in time leaves the pen unconnected. May throw (a server whose record
/// cannot be mapped).
void OX_GfxGlobalSetup(PF_InData* in_data, UIGlobalSetupData& setup);
/// Graphics set-down at global setdown: the pen client leaves the server. Never throws.
void OX_GfxGlobalSetdown(PF_InData* in_data, UIGlobalSetupData& setup) noexcept;

// What the host shell calls of the composition-window user interface.
#pragma once

#include "ae/AE_Effect.h"
#include "shell/TavrinOwned.h"

/// The user interface's block inside the global data (pen connection and the tablet server's path).
struct UIGlobalSetupData;

/// The set-up block with the system's key, button and modifier state (none where the platform has no body
/// for it yet: everything then reads as released).
TavrinOwned<UIGlobalSetupData> MakeUIGlobalSetup();

/// The effect's custom-UI event handler; returns the host error code.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra);

/// Graphics set-up and set-down at global setup and setdown (the pen-input client). May throw.
void OX_GfxGlobalSetup(PF_InData* in_data, UIGlobalSetupData& setup);
void OX_GfxGlobalSetdown(PF_InData* in_data, UIGlobalSetupData& setup);

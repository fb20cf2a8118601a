// Host queries made beside the session step.
#pragma once

#include "ae/AE_Effect.h"
#include "foundation/OX_AE_LayerEffects.h"

/// False only when the host says the calling effect's layer has no source (shape and text layers).
bool LayerHasSource(PF_InData* in_data);
/// Writes the text into out_data's return message through the host's formatted print.
void WriteReturnMessage(PF_InData* in_data, PF_OutData* out_data, const char* text);
/// True when the host's effect API is 13.0 to 13.8 and its preferences turn multiprocessing on.
bool IsMPOn(PF_InData* in_data);

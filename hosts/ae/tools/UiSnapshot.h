// daubrix-host ui-snapshot: the effect's custom UI in the host's windows, written as PNG files.
#pragma once

#include <string>

#include "aehost/AeHost.h"

namespace aehost {

/// File names written into the output folder.
constexpr const char* kCompositionSnapshot = "composition.png";
constexpr const char* kEffectControlsSnapshot = "effect_controls.png";

/// Opens a composition window and an effect-controls window for an instance of the loaded effect,
/// delivers the host's opening events (new context, activate, draw) and writes each window as a PNG into
/// `outDir`, then closes the contexts. Returns the first effect error, or 0. Throws std::runtime_error
/// when a picture cannot be written.
PF_Err WriteUiSnapshots(AeHost& host, EffectModule& effect, EffectInstance* instance,
                        const std::string& outDir);

}  // namespace aehost

// daubrix-host ui-snapshot: the effect's custom UI in the host's windows, written as PNG files.
#pragma once

#include <string>

#include "aehost/AeHost.h"
#include "aehost/ImageFiles.h"
#include "aehost/UiWindows.h"

namespace aehost {

/// File names written into the output folder.
constexpr const char* kCompositionSnapshot = "composition.png";
constexpr const char* kEffectControlsSnapshot = "effect_controls.png";
constexpr const char* kPaintToolsSnapshot = "param_paint_tools.png";
constexpr const char* kGlimmetPaintToolsSnapshot = "param_glimmet_paint_tools.png";

/// Opens a composition window and an effect-controls window for an instance of the loaded effect,
/// delivers the host's opening events (new context, activate, draw) and writes each window as a PNG into
/// `outDir`, then closes the contexts. Returns the first effect error, or 0. Throws std::runtime_error
/// when a picture cannot be written.
PF_Err WriteUiSnapshots(AeHost& host, EffectModule& effect, EffectInstance* instance,
                        const std::string& outDir);

/// Draws the cursor the desktop shows over the window, its hot spot at the window's point `pointer`.
void DrawShownCursor(UiWindow& window, PF_Point pointer);
/// Lays an 8-bit picture (straight alpha) over the window with its pixel (0, 0) at `at`: what the host's
/// viewer shows under the effect's drawing. Pictures of other depths draw nothing.
void DrawPicture(UiWindow& window, const HostImage& picture, PF_Point at);

}  // namespace aehost

// daubrix-host ui-snapshot: the effect's custom UI in the host's windows, written as PNG files.
#pragma once

#include <string>

#include "aehost/AeHost.h"
#include "aehost/ImageFiles.h"
#include "aehost/UiWindows.h"

namespace aehost {

/// File names written into the output folder.
constexpr const char* kCompositionSnapshot = "composition.png";
constexpr const char* kPaintToolsSnapshot = "param_paint_tools.png";
constexpr const char* kGlimmetPaintToolsSnapshot = "param_glimmet_paint_tools.png";

/// Makes the folder `outDir` for the pictures (with the folders above it) unless it is one already.
/// Returns what is wrong with it as a sentence for the user ("ui-snapshot: 'x' is a file, not a folder:
/// name a folder for the pictures"), empty when the folder is there; makes nothing when a path on the
/// way is no folder.
std::string MakeSnapshotFolder(const std::string& outDir);

/// Opens a composition window and a window for each custom UI of the effect controls for an instance of
/// the loaded effect, delivers the host's opening events (new context, activate, draw) and writes each
/// window as a PNG into `outDir` (made as MakeSnapshotFolder makes it), then closes the contexts. Returns
/// the first effect error, or 0. Throws std::runtime_error when the folder cannot be made or a picture
/// cannot be written.
PF_Err WriteUiSnapshots(AeHost& host, EffectModule& effect, EffectInstance* instance,
                        const std::string& outDir);

/// Draws the cursor the desktop shows over the window, its hot spot at the window's point `pointer`.
void DrawShownCursor(UiWindow& window, PF_Point pointer);
/// Lays an 8-bit picture (straight alpha) over the window with its pixel (0, 0) at `at`: what the host's
/// viewer shows under the effect's drawing. Pictures of other depths draw nothing.
void DrawPicture(UiWindow& window, const HostImage& picture, PF_Point at);

}  // namespace aehost

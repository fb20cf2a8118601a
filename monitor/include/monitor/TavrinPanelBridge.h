// The monitor's side of the bridge to the script panels: the globals and stub callbacks that tell a panel
// the monitor is there, and the blank menu command through which a panel asks for the colour picker or
// reports a tool change. Host's main thread only.
#pragma once

#include <string>

#include "monitor/TavrinMonitor.h"

/// Defines the script globals and, while the panels have not announced themselves, empty `dbx_`
/// callbacks. Scripting counts as ready only once both definitions ran; a failed run is tried again on
/// the next idle call.
void DefinePanelScriptGlobals(TavrinMonitorState& m);

/// The blank command's work: the colour picker when a panel asked for it, else the panel's tool-change
/// report; then a new palette state index.
void ServePaletteCommand(TavrinMonitorState& m);

/// A colour component as the panels read it: shortest decimal of up to six significant digits.
std::string PanelColorComponent(float component);

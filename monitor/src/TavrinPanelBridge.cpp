/*
 * Sets up and serves the JavaScript side of the host's scripting environment that the palette
 * panels talk to. DefinePanelScriptGlobals publishes the command number panels use to reach the
 * monitor, and defines no-op callbacks for each panel not yet loaded; it keeps retrying until both
 * scripts succeed once. ServePaletteCommand then reads flags that panel scripts raised. It either
 * runs the host's colour picker and sends the colour to both colour palettes, or records whether
 * the last tool parameter change came from a tool switch. Every served command also gets a fresh
 * state index.
 */
#include "monitor/TavrinPanelBridge.h"

#include "TavrinHostScripts.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_NumberText.h"

namespace {

// The "%i" placeholder is replaced with the command number by AnnounceScript.
constexpr char kAnnounceScript[] =
    "aa_Daubrix_execute_monitor_command = %i;\naa_Daubrix_monitor_initialized = true;";
// The stubs stand in only until the panel that owns them is loaded: it then defines its own.
constexpr char kStubCallbacksScript[] =
    "aa_Daubrix_launch_color_picker = false;"
    "if(typeof aa_Daubrix_tool_brush_palette_initialized === 'undefined') {"
    "\tdbx_active_tool_callback = function(data) {};"
    "\tdbx_data_callback = function() {};"
    "\tdbx_brush_size_callback = function(size) {};"
    "\tdbx_colorpicker_callback = function(color) {};"
    "\tdbx_brush_refresh_callback = function(filename) {};"
    "\tdbx_brush_hardness_callback = function(hardness){};"
    "\tdbx_active_color_tool_palette_callback = function(color) {};"
    "\tdbx_setColorValueToDaubrix = function() {};"
    "\taa_Daubrix_param_changed_by_tool_change = false;}"
    "if(typeof aa_Daubrix_swatches_palette_initialized === 'undefined') {"
    "\tdbx_active_color_swatches_palette_callback = function(color) {};}";
// Test-and-clear: the flag is reset in the same script that reports it, so each request is served
// once.
constexpr char kColorRequestedScript[] =
    "if(aa_Daubrix_launch_color_picker) {aa_Daubrix_launch_color_picker = false; '1'} else {'0'}";
constexpr char kToolChangeScript[] =
    "if(aa_Daubrix_param_changed_by_tool_change) {aa_Daubrix_param_changed_by_tool_change = false; '1'} "
    "else {'0'}";
constexpr char kColorPickerTitle[] = "Color Select";
constexpr const char* kColorCallbacks[] = {"dbx_active_color_tool_palette_callback([",
                                           "dbx_active_color_swatches_palette_callback(["};
constexpr int kFlagResultSize = 1024;

// No result or error buffer is passed, so only the returned error code tells whether the script
// ran.
PF_Err RunScript(const TavrinMonitorState& m, const std::string& script) {
    AEGP_SuiteHandler suites(m.sP);
    return suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(0, script.c_str(), false, nullptr, nullptr);
}

// A script answering '1' or '0'; anything else, a failed run included, is '0'.
bool AsksYes(const TavrinMonitorState& m, const char* script) {
    char result[kFlagResultSize] = {};
    return ExecuteScript(m.sP, script, result, kFlagResultSize) == PF_Err_NONE && result[0] == '1';
}

std::string AnnounceScript(AEGP_Command command) {
    std::string script = kAnnounceScript;
    // For command 5 this yields "aa_Daubrix_execute_monitor_command = 5;" followed by the
    // initialized flag.
    script.replace(script.find("%i"), 2, std::to_string(command));
    return script;
}

// The host's colour picker, starting from white; a cancelled dialog sends nothing.
void PickColorForPanels(TavrinMonitorState& m) {
    AEGP_SuiteHandler suites(m.sP);
    const PF_PixelFloat white{1, 1, 1, 1};
    PF_PixelFloat color = white;
    if (suites.Get<PF_AppSuite4>().PF_AppColorPickerDialog(kColorPickerTitle, &white, true, &color) !=
        PF_Err_NONE)
        return;
    // Only red, green and blue are sent, as a JavaScript array: each callback runs as
    // "callback([r,g,b]);".
    const std::string components = PanelColorComponent(color.red) + "," + PanelColorComponent(color.green) +
                                   "," + PanelColorComponent(color.blue);
    // Both the tool palette and the swatches palette receive the colour; a failure in one does not
    // stop the other.
    for (const char* callback : kColorCallbacks) RunScript(m, callback + components + "]);");
}

}  // namespace

std::string PanelColorComponent(float component) {
    return OX_NumberText(double(component));
}

void DefinePanelScriptGlobals(TavrinMonitorState& m) {
    if (m.javascriptFacilitiesSet) return;
    // Both scripts always run; the globals count as set only if both succeed, so a partial failure
    // reruns both next time.
    const bool announced = RunScript(m, AnnounceScript(m.toolPaletteChangeCommand)) == PF_Err_NONE;
    const bool stubbed = RunScript(m, kStubCallbacksScript) == PF_Err_NONE;
    m.javascriptFacilitiesSet = announced && stubbed;
}

void ServePaletteCommand(TavrinMonitorState& m) {
    if (AsksYes(m, kColorRequestedScript)) {
        PickColorForPanels(m);
    } else {
        m.isToolParamChangeCausedByToolChange = false;
        m.isToolParamChangeCausedByToolChange = AsksYes(m, kToolChangeScript);
    }
    // A new index on every call, whichever branch ran, lets readers of
    // GetToolPaletteDataStateIndex see that the palette state changed.
    m.toolPaletteStateIndex = OX_GenerateUID64();
}

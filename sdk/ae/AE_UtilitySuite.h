// The Utility suite: registration and quiet errors, idle wake-up, script execution and undo groups. Slot
// order is ours, fixed here.
#pragma once

#include "ae/AE_GeneralPlug.h"

using AEGP_GlobalRefcon = void*;

struct AEGP_UtilitySuite6 {
    static constexpr const char* kName = "AEGP Utility Suite";
    static constexpr A_long kVersion = 6;
    /// Registers a plug-in by name and hands out its ID.
    PF_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                    AEGP_PluginID* plugin_id);
    PF_Err (*AEGP_StartQuietErrors)(void* err_state);
    PF_Err (*AEGP_EndQuietErrors)(A_Boolean report_quieted_errors, void* err_state);
    /// Asks the host to call every plug-in's idle hook soon.
    PF_Err (*AEGP_CauseIdleRoutinesToBeCalled)();
    /// Runs script text in the host's script engine. On success *resultPH0 (when given) is a new memory
    /// handle holding the script's value as zero-terminated text; on a script error the call returns an
    /// error and *errorStringPH0 (when given) holds the message. The caller frees both handles.
    PF_Err (*AEGP_ExecuteScript)(AEGP_PluginID plugin_id, const A_char* scriptZ, A_Boolean platform_encodingB,
                                 AEGP_MemHandle* resultPH0, AEGP_MemHandle* errorStringPH0);
    /// Opens an undo group (an empty name is allowed); groups nest, the outermost one makes the step.
    PF_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);
    PF_Err (*AEGP_EndUndoGroup)();
    /// Shows an informational message to the user.
    PF_Err (*AEGP_ReportInfo)(AEGP_PluginID plugin_id, const A_char* info_stringZ);
};

/// Version 11 of the same suite: the slots this system calls keep their places.
struct AEGP_UtilitySuite11 : AEGP_UtilitySuite6 {
    static constexpr A_long kVersion = 11;
};

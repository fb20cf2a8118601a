// What a general plug-in (AEGP) registers with the host: its entry point, its hooks (idle, death,
// command, update-menu, save), menu commands, and the utility calls for scripts and idle wake-up.
#pragma once

#include "ae/AE_GeneralPlug.h"
#include "ae/AE_UtilitySuite.h"
#include "ae/SPBasic.h"

using AEGP_GlobalRefcon = void*;
using AEGP_IdleRefcon = void*;
using AEGP_DeathRefcon = void*;
using AEGP_CommandRefcon = void*;
using AEGP_UpdateMenuRefcon = void*;
using AEGP_SaveRefcon = void*;
using AEGP_Command = A_long;
using AEGP_MenuID = A_long;
using AEGP_WindowType = A_long;

/// When a command hook runs relative to the host's own handling of the command.
using AEGP_HookPriority = A_long;
enum : AEGP_HookPriority {
    AEGP_HP_BeforeAE = 1,
    AEGP_HP_AfterAE = 2,
};

/// Insert position meaning "at the end of the menu".
constexpr A_long AEGP_MENU_INSERT_AT_BOTTOM = -1;

/// The entry point every general plug-in exports as "EntryPointFunc"; the host calls it once at start-up.
using AEGP_PluginInitFuncPrototype = PF_Err (*)(SPBasicSuite* pica_basicP, A_long major_versionL,
                                                A_long minor_versionL, AEGP_PluginID aegp_plugin_id,
                                                AEGP_GlobalRefcon* global_refconP);

/// *max_sleepPL: how long (milliseconds) the host may wait before the next idle call.
using AEGP_IdleHook = PF_Err (*)(AEGP_GlobalRefcon plugin_refconP, AEGP_IdleRefcon refconP,
                                 A_long* max_sleepPL);
using AEGP_DeathHook = PF_Err (*)(AEGP_GlobalRefcon plugin_refconP, AEGP_DeathRefcon refconP);
/// *handledPB true: the host does not handle the command itself (for before-the-host hooks).
using AEGP_CommandHook = PF_Err (*)(AEGP_GlobalRefcon plugin_refconP, AEGP_CommandRefcon refconP,
                                    AEGP_Command command, AEGP_HookPriority hook_priority,
                                    A_Boolean already_handledB, A_Boolean* handledPB);
using AEGP_UpdateMenuHook = PF_Err (*)(AEGP_GlobalRefcon plugin_refconP, AEGP_UpdateMenuRefcon refconP,
                                       AEGP_WindowType active_window);
using AEGP_SaveHook = PF_Err (*)(AEGP_GlobalRefcon plugin_refconP, AEGP_SaveRefcon refconP,
                                 AEGP_ProjectH* projectPH);

// File-import modules, declared in ae/AE_IO.h.
struct AEIO_ModuleInfo;
struct AEIO_FunctionBlock4;

struct AEGP_RegisterSuite5 {
    static constexpr const char* kName = "AEGP Register Suite";
    static constexpr A_long kVersion = 5;
    PF_Err (*AEGP_RegisterCommandHook)(AEGP_PluginID plugin_id, AEGP_HookPriority hook_priority,
                                       AEGP_Command command, AEGP_CommandHook command_hook_func,
                                       AEGP_CommandRefcon refconP);
    PF_Err (*AEGP_RegisterUpdateMenuHook)(AEGP_PluginID plugin_id, AEGP_UpdateMenuHook update_menu_hook_func,
                                          AEGP_UpdateMenuRefcon refconP);
    PF_Err (*AEGP_RegisterDeathHook)(AEGP_PluginID plugin_id, AEGP_DeathHook death_hook_func,
                                     AEGP_DeathRefcon refconP);
    PF_Err (*AEGP_RegisterIdleHook)(AEGP_PluginID plugin_id, AEGP_IdleHook idle_hook_func,
                                    AEGP_IdleRefcon refconP);
    /// Registers a file-import module: the host offers it the files of the kinds its information names.
    PF_Err (*AEGP_RegisterIO)(AEGP_PluginID aegp_plugin_id, AEGP_GlobalRefcon refcon,
                              const AEIO_ModuleInfo* io_infoP, const AEIO_FunctionBlock4* aeio_fcn_blockP);
};

struct AEGP_CommandSuite1 {
    static constexpr const char* kName = "AEGP Command Suite";
    static constexpr A_long kVersion = 1;
    PF_Err (*AEGP_GetUniqueCommand)(AEGP_Command* unique_commandP);
    PF_Err (*AEGP_InsertMenuCommand)(AEGP_Command command, const A_char* nameZ, AEGP_MenuID menu_id,
                                     A_long after_itemL);
    PF_Err (*AEGP_RemoveMenuCommand)(AEGP_Command command);
    PF_Err (*AEGP_EnableCommand)(AEGP_Command command);
    PF_Err (*AEGP_DisableCommand)(AEGP_Command command);
    PF_Err (*AEGP_DoCommand)(AEGP_Command command);
};

struct AEGP_SaveHookSuite1 {
    static constexpr const char* kName = "AEGP Save Hook Suite";
    static constexpr A_long kVersion = 1;
    PF_Err (*AEGP_RegisterSaveHook)(AEGP_PluginID plugin_id, AEGP_SaveHook save_hook_func,
                                    AEGP_SaveRefcon refconP);
};

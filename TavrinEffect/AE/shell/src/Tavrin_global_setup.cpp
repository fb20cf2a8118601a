#include <cstdlib>
#include <new>
#include <string>

#include "ae/AE_AppSuites.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_SessionMem.h"
#include "foundation/TLog.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinPluginPaths.h"
#include "shell/TavrinUpdateCheck.h"
#include "shell/Tavrin_commands.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_session_queries.h"
#include "shell/Tavrin_store_addresses.h"
#include "shell/Tavrin_tool_icons.h"
#include "shell/Tavrin_version.h"
#include "ui/Tavrin_UI.h"

namespace {

constexpr A_long kOutFlags = PF_OutFlag_KEEP_RESOURCE_OPEN | PF_OutFlag_WIDE_TIME_INPUT |
                             PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
                             PF_OutFlag_CUSTOM_UI | PF_OutFlag_I_USE_SHUTTER_ANGLE |
                             PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr A_long kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                              PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                              PF_OutFlag2_AE13_5_THREADSAFE |
                              PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA;
static_assert(kOutFlags2 == 0xc01408, "the registration resource carries the same flags");

constexpr const char* kRegistrationName = "Daubrix";
constexpr const char* kLogLoadingResources = "loading resources";
constexpr const char* kLogSettingTabPath = "setting tab path";
constexpr const char* kLogGfxSetup = "gfx global setup";
constexpr const char* kLogGfxSetupFailed = "exception in OX_GfxGlobalSetup";
constexpr std::size_t kStateHandlerHandleSize = 16;
constexpr std::size_t kKeyframeHandlerHandleSize = 8;
static_assert(sizeof(TavrinStateArbHandler) <= kStateHandlerHandleSize);
static_assert(sizeof(TavrinPaintKeyframeArbHandler) <= kKeyframeHandlerHandleSize);

template <class Handler>
void BuildHandlerIn(const OX_MemoryAccessInfo& access, std::size_t size, PF_Handle& handle,
                    Handler*& handler) {
    if (!OXLD_AllocateHandle(access, static_cast<A_u_long>(size), &handle)) throw OX_EXCEPTION_OUT_OF_MEMORY;
    void* memory = OXLD_LockHandle(access, handle);
    if (memory == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    handler = new (memory) Handler();
}

void SetPluginPathsFromHost(PF_InData* in_data, my_global_data& data) {
    char16_t path[PF_MAX_PATH_UTF16] = {};
    const PF_Err err =
        in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_EXE_FILE_PATH_W, path);
    path[PF_MAX_PATH_UTF16 - 1] = u'\0';
    SetPluginPaths(data, err == PF_Err_NONE ? std::u16string_view(path) : std::u16string_view());
}

PF_Err RegisterWithHost(PF_InData* in_data, my_global_data& data) {
    try {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        return suites.Get<AEGP_UtilitySuite6>().AEGP_RegisterWithAEGP(nullptr, kRegistrationName,
                                                                      &data.pluginID);
    } catch (int err) {
        return err;
    }
}

void ApplyPreferences(my_global_data& data) {
    const auto prefs = LoadPreferences(data);
    debugLog = prefs.has_value() && prefs->debugLog;
    if (!debugLog) return;
    // Appended rather than concatenated: GCC 12 warns (-Wrestrict) about its own inlined operator+.
    std::string logFile = data.pluginFolder;
    logFile += kLogFileName;
    TLog::SetFile(logFile);
}

void LogLine(const char* text) {
    if (debugLog) TLog().Start() << text;
}

// The user interface's resources and the pen client, which launches or joins the tablet server beside
// the plug-in. A pen client that fails leaves the effect working with the mouse alone.
void SetUpGraphics(PF_InData* in_data, my_global_data& data) {
    data.uiGlobalSetup = MakeUIGlobalSetup();
    LogLine(kLogSettingTabPath);
    SetPenServerFolder(*data.uiGlobalSetup, data.pluginFolder);
    LogLine(kLogGfxSetup);
    try {
        OX_GfxGlobalSetup(in_data, *data.uiGlobalSetup);
    } catch (...) {
        LogLine(kLogGfxSetupFailed);
    }
}

// Told once, here: every stroke, fill and glimmet grab would otherwise be refused without a reason the
// user can act on.
void TellWhenStoresAreMissing(PF_InData* in_data, PF_OutData* out_data, const my_global_data& data) {
    if (!StoresMissing(data) || out_data == nullptr) return;
    try {
        WriteReturnMessage(in_data, out_data, kMonitorMissingMessage);
    } catch (int) {
        // A host without the ANSI suite has no message to show it in; the effect still loads.
    }
}

// Everything after the handle exists; throws what the pieces throw.
PF_Err FillGlobalData(PF_InData* in_data, PF_OutData* out_data, my_global_data& data) {
    const OX_MemoryAccessInfo access{in_data->pica_basicP};
    BuildHandlerIn(access, kStateHandlerHandleSize, data.stateArbHandlerHandle, data.stateArbHandler);
    BuildHandlerIn(access, kKeyframeHandlerHandleSize, data.keyframeArbHandlerHandle,
                   data.keyframeArbHandler);
    data.sessionMemHandler = MakeTavrinOwned<OX_SessionMemHandler>(in_data->pica_basicP);
    FetchStoreAddresses(in_data, data);
    TellWhenStoresAreMissing(in_data, out_data, data);
    StartUpdateCheck(UpdateCheckAddress());
    SetPluginPathsFromHost(in_data, data);
    if (PF_Err err = RegisterWithHost(in_data, data)) return err;
    ApplyPreferences(data);
    LogLine(kLogLoadingResources);
    LoadToolIcons(data);
    SetUpGraphics(in_data, data);
    LoadKeyboardShortcuts(data);
    return PF_Err_NONE;
}

}  // namespace

// A failure after the handle exists (registration refused, no memory) frees all of it: the host
// never receives the handle, so nothing else would.
PF_Err HandleGlobalSetup(CommandCall& call) {
    // The system's clock rather than the C library's, so that a session that plays a timeline (the
    // headless host) makes the same identifiers on every run.
    std::srand(static_cast<unsigned>(OX_GetSystemTimeAsSecondsWithMiliseconds()));
    call.out_data->my_version = kEffectVersion;
    call.out_data->out_flags = kOutFlags;
    call.out_data->out_flags2 = kOutFlags2;
    PF_InData* in_data = call.in_data;
    const OX_MemoryAccessInfo access{in_data->pica_basicP};
    PF_Handle handle = nullptr;
    if (!OXLD_AllocateHandle(access, kGlobalDataHandleSize, &handle)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    void* memory = OXLD_LockHandle(access, handle);
    if (memory == nullptr) {
        OXLD_DisposeHandle(access, &handle);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    auto* data = new (memory) my_global_data();
    PF_Err err = PF_Err_NONE;
    try {
        err = FillGlobalData(in_data, call.out_data, *data);
    } catch (...) {
        OXLD_UnlockHandle(access, handle);
        TearDownGlobalData(in_data, handle);
        throw;
    }
    OXLD_UnlockHandle(access, handle);
    if (err != PF_Err_NONE) {
        TearDownGlobalData(in_data, handle);
        return err;
    }
    call.out_data->global_data = handle;
    in_data->global_data = handle;
    return PF_Err_NONE;
}

// The monitor's entry point and hooks.
#include "monitor/TavrinMonitor.h"

#include <chrono>
#include <cmath>

#include "TavrinHostScripts.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/SPSuites.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "foundation/OX_ErrorTranslation.h"
#include "monitor/TavrinPanelBridge.h"
#include "paint/GeneralCallExtra.h"

namespace {

constexpr AEGP_Command kHostUndoCommand = 16;
constexpr AEGP_MenuID kPaletteCommandMenu = 14;
constexpr char kPaletteCommandName[] = " ";
constexpr A_long kIdleMaxSleep = 100;
constexpr A_long kSuiteInternalVersion = 1;
// Hosts 13.0 to 13.8 offer no usable save hook.
constexpr A_long kNoSaveHookMajor = 13;
constexpr A_long kFirstSaveHookMinor = 9;
// The monitor's target buffers for dialogs and script results hold at most this much.
constexpr int kFolderTargetSize = 1024;

constexpr char kBrushPathScriptHead[] =
    "app.preferences.savePrefAsString(\"Daubrix\", \"Universal Brush Path\", \"";
constexpr char kBrushPathScriptTail[] = "\");";

PF_Err RegisterSharedSuite(SPBasicSuite* basic) {
    const void* suite = nullptr;
    if (SPErr err = basic->AcquireSuite(SPSuitesSuite2::kName, SPSuitesSuite2::kVersion, &suite)) return err;
    if (suite == nullptr) {
        basic->ReleaseSuite(SPSuitesSuite2::kName, SPSuitesSuite2::kVersion);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_Err added = static_cast<const SPSuitesSuite2*>(suite)->AddSuite(
        nullptr, nullptr, AEGP_TavrinSuite1::kName, AEGP_TavrinSuite1::kVersion, kSuiteInternalVersion,
        &S_Tavrin_suite, nullptr);
    const PF_Err released = basic->ReleaseSuite(SPSuitesSuite2::kName, SPSuitesSuite2::kVersion);
    return added != PF_Err_NONE ? added : released;
}

// Steps 3 to 6 of the entry point: each runs only while every earlier one succeeded.
PF_Err RegisterHooks(TavrinMonitorState& m) {
    AEGP_SuiteHandler suites(m.sP);
    const AEGP_RegisterSuite5& reg = suites.Get<AEGP_RegisterSuite5>();
    const AEGP_CommandSuite1& command = suites.Get<AEGP_CommandSuite1>();
    PF_Err err = reg.AEGP_RegisterIdleHook(m.S_my_id, IdleHook, nullptr);
    if (!err) err = reg.AEGP_RegisterDeathHook(m.S_my_id, DeathHook, nullptr);
    if (!err)
        err =
            reg.AEGP_RegisterCommandHook(m.S_my_id, AEGP_HP_BeforeAE, kHostUndoCommand, CommandHook, nullptr);
    if (!err) err = command.AEGP_GetUniqueCommand(&m.toolPaletteChangeCommand);
    if (!err)
        err = command.AEGP_InsertMenuCommand(m.toolPaletteChangeCommand, kPaletteCommandName,
                                             kPaletteCommandMenu, AEGP_MENU_INSERT_AT_BOTTOM);
    if (!err)
        err = reg.AEGP_RegisterCommandHook(m.S_my_id, AEGP_HP_BeforeAE, m.toolPaletteChangeCommand,
                                           PaletteChangeHook, nullptr);
    if (!err) err = reg.AEGP_RegisterUpdateMenuHook(m.S_my_id, UpdateMenuHook, nullptr);
    return err;
}

// Step 7: the save hook, when the host offers one; its acquisition error is returned.
PF_Err RegisterSaveHook(TavrinMonitorState& m, A_long major, A_long minor) {
    m.flagFramesOnFlatten = true;
    if (major == kNoSaveHookMajor && minor < kFirstSaveHookMinor) return PF_Err_NONE;
    const void* suite = nullptr;
    if (SPErr err = m.sP->AcquireSuite(AEGP_SaveHookSuite1::kName, AEGP_SaveHookSuite1::kVersion, &suite))
        return err;
    if (suite != nullptr) {
        static_cast<const AEGP_SaveHookSuite1*>(suite)->AEGP_RegisterSaveHook(m.S_my_id, SaveHook, nullptr);
        m.flagFramesOnFlatten = false;
    }
    m.sP->ReleaseSuite(AEGP_SaveHookSuite1::kName, AEGP_SaveHookSuite1::kVersion);
    return PF_Err_NONE;
}

void CreateStores(TavrinMonitorState& m) {
    m.frameStore = std::make_unique<TavrinFrameStore>(m.sP, &m.importedFilesInfo);
    m.fillStore = std::make_unique<TavrinFillStore>(m.sP, &m.importedFilesInfo);
    m.glimmetStore = std::make_unique<TavrinGlimmetStore>(m.sP, &m.importedFilesInfo);
    m.brushStore = std::make_unique<TavrinBrushStore>(m.sP, &m.importedFilesInfo);
}

// Runs a hook body; a missing host suite (or anything else) becomes the hook's error instead of escaping
// into the host.
template <class Body>
PF_Err HookGuard(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

}  // namespace

TavrinMonitorState& TavrinMonitor() {
    static TavrinMonitorState state;
    return state;
}

TavrinEntityStore* StoreOfKind(int32_t kind) {
    TavrinMonitorState& m = TavrinMonitor();
    switch (kind) {
        case tavrin::kTavrinFramePaint:
            return m.frameStore.get();
        case tavrin::kTavrinFillPaint:
            return m.fillStore.get();
        case tavrin::kTavrinGlimmetPaint:
            return m.glimmetStore.get();
        case tavrin::kTavrinBrush:
            return m.brushStore.get();
        default:
            return nullptr;
    }
}

void WakeIdleHook() {
    AEGP_SuiteHandler suites(TavrinMonitor().sP);
    suites.Get<AEGP_UtilitySuite6>().AEGP_CauseIdleRoutinesToBeCalled();
}

int64_t MonitorNowSeconds() {
    return int64_t(std::floor(double(OX_GetSystemTimeAsSecondsWithMiliseconds())));
}

std::string UniversalBrushPathScript(const char* folder) {
    return kBrushPathScriptHead + ScriptStringBody(folder) + kBrushPathScriptTail;
}

PF_Err TavrinMonitorEntry(SPBasicSuite* basic, A_long major, A_long minor, AEGP_PluginID id) {
    TavrinMonitorState& m = TavrinMonitor();
    m.sP = basic;
    m.S_my_id = id;
    PF_Err err = HookGuard([&] { return RegisterSharedSuite(basic); });
    if (!err) err = HookGuard([&] { return RegisterHooks(m); });
    const PF_Err saveErr = HookGuard([&] { return RegisterSaveHook(m, major, minor); });
    if (!err) err = saveErr;
    CreateStores(m);
    return err;
}

// --- hooks

namespace {

void ServeFolderDialog(TavrinMonitorState& m) {
    char* target = m.folderDialogTarget;
    if (!m.openFolderDialog || target == nullptr) return;
    m.openFolderDialog = false;
    const int32_t type = m.folderDialogType;
    GetFolderFromUser(m.sP, target, kFolderTargetSize, type);
    if (type == 1) ExecuteScript(m.sP, UniversalBrushPathScript(target).c_str(), nullptr, 0);
    if (bool* finished = m.folderFinished.exchange(nullptr)) *finished = true;
}

// Takes the oldest request of a queue under the request mutex; false when none waits.
template <class Request>
bool TakeOldest(TavrinMonitorState& m, std::deque<Request>& queue, Request& taken) {
    std::lock_guard<std::mutex> lock(m.requestMutex);
    if (queue.empty()) return false;
    taken = std::move(queue.front());
    queue.pop_front();
    return true;
}

void ServeColorPickerScripts(TavrinMonitorState& m) {
    std::string script;
    while (TakeOldest(m, m.scriptColorPicker, script)) {
        AEGP_SuiteHandler suites(m.sP);
        suites.Get<AEGP_UtilitySuite6>().AEGP_ExecuteScript(0, script.c_str(), false, nullptr, nullptr);
    }
}

void ServeQueuedScripts(TavrinMonitorState& m) {
    QueuedScript script;
    while (TakeOldest(m, m.scripts, script)) {
        try {
            ExecuteScript(m.sP, script.scriptTarget.c_str(), script.scriptResultTarget,
                          kTavrinScriptBufferSize);
        } catch (...) {
            // A script the host cannot run is dropped; its caller still learns that it was served.
        }
        if (script.scriptFinished != nullptr) *script.scriptFinished = true;
    }
}

// The requesting instance, found again by its composition's and its layer's IDs: the handles its request
// carries were valid only during the call that made it, and the instance may be gone since. Null effect
// when it is gone.
void FindRequester(OX_AE_EffectObj& requester, const RequestItemBufferGrabInfo& request) {
    requester.identifier = request.effect;
    requester.identifier.ClearHandles();
    requester.identifier.layerIndex = -1;
    requester.GetByIdentifier();
}

// Tells the requesting instance that its grab is done; it reads and releases the frame in that call.
PF_Err CallBackRequester(TavrinMonitorState& m, const OX_AE_EffectObj& requester,
                         const RequestItemBufferGrabInfo& request) {
    GeneralCallExtra extra{kGeneralCallBufferGrabbed, nullptr};
    AEGP_SuiteHandler suites(m.sP);
    return suites.Get<AEGP_EffectSuite3>().AEGP_EffectCallGeneric(
        m.S_my_id, requester.effect, &request.callBackTime, PF_Cmd_COMPLETELY_GENERAL, &extra);
}

// Renders the requested item into the held frame. A render that fails holds no frame; the requester is
// still called back, finds no world and drops its pending work. A requester that is gone gets nothing
// rendered, and a frame that the requester could not be handed goes back at once: nobody else releases it.
void GrabItemBuffer(TavrinMonitorState& m) {
    m.itemBufferGrabInfo.requested = false;
    RequestItemBufferGrabInfo request;
    {
        std::lock_guard<std::mutex> lock(m.requestMutex);
        request = m.itemBufferGrabInfo.request;
    }
    OX_AE_EffectObj requester(m.sP);
    if (request.callBack) {
        FindRequester(requester, request);
        if (requester.effect == nullptr) return;
    }
    ItemBufferGrab& grab = m.itemBufferGrabInfo.grab;
    grab.basicSuite = m.sP;
    grab.downsampleX = request.horizontalDownsample;
    grab.downsampleY = request.verticalDownsample;
    grab.worldType = request.worldType;
    grab.time = request.renderTime;
    grab.item = request.item;
    grab.GrabItemBuffer();
    if (request.callBack && CallBackRequester(m, requester, request) != PF_Err_NONE) grab.Release();
}

}  // namespace

PF_Err IdleHook(AEGP_GlobalRefcon, AEGP_IdleRefcon, A_long* maxSleep) {
    return HookGuard([&] {
        TavrinMonitorState& m = TavrinMonitor();
        if (maxSleep != nullptr) *maxSleep = kIdleMaxSleep;
        DefinePanelScriptGlobals(m);
        ServeFolderDialog(m);
        ServeColorPickerScripts(m);
        ServeQueuedScripts(m);
        m.importedFilesInfo.ImportFilesFromQueue();
        if (m.itemBufferGrabInfo.requested) GrabItemBuffer(m);
        m.importedFilesInfo.RescanWhenDue(MonitorNowSeconds());
        return PF_Err_NONE;
    });
}

PF_Err DeathHook(AEGP_GlobalRefcon, AEGP_DeathRefcon) {
    return HookGuard([] {
        TavrinMonitorState& m = TavrinMonitor();
        m.frameStore.reset();
        m.fillStore.reset();
        m.glimmetStore.reset();
        m.brushStore.reset();
        return PF_Err_NONE;
    });
}

PF_Err CommandHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command, AEGP_HookPriority, A_Boolean,
                   A_Boolean* handled) {
    TavrinMonitor().undone = true;
    if (handled != nullptr) *handled = false;
    return PF_Err_NONE;
}

// A panel executed the blank command. The host must not see it: the command is ours.
PF_Err PaletteChangeHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command, AEGP_HookPriority, A_Boolean,
                         A_Boolean* handled) {
    HookGuard([] {
        ServePaletteCommand(TavrinMonitor());
        return PF_Err_NONE;
    });
    if (handled != nullptr) *handled = true;
    return PF_Err_NONE;
}

PF_Err UpdateMenuHook(AEGP_GlobalRefcon, AEGP_UpdateMenuRefcon, AEGP_WindowType) {
    return HookGuard([] {
        AEGP_SuiteHandler suites(TavrinMonitor().sP);
        return suites.Get<AEGP_CommandSuite1>().AEGP_EnableCommand(TavrinMonitor().toolPaletteChangeCommand);
    });
}

PF_Err SaveHook(AEGP_GlobalRefcon, AEGP_SaveRefcon, AEGP_ProjectH*) {
    return HookGuard([] {
        TavrinMonitor().importedFilesInfo.UpdateProjectFiles(true);
        return PF_Err_NONE;
    });
}

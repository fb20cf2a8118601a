// The monitor general plug-in: one state per process (the monitor's globals), the shared suite it
// registers, its entry point and hooks. All hooks run on the host's main thread; the suite functions run
// on their callers' threads and only set flags, queue work or call into the stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>

#include "TavrinEntityStore.h"
#include "ae/AE_GeneralPlugHooks.h"
#include "foundation/ItemBufferGrab.h"
#include "monitor/TavrinImportedFilesInfo.h"
#include "paint/AEGP_TavrinSuite1.h"

/// The grab that the idle hook serves: the frame it holds, the last request and whether one is pending.
/// The frame stays held until the requester releases it, the next grab replaces it or the plug-in unloads;
/// a frame that the requester could not be handed goes back at once.
struct ItemBufferGrabInfo {
    ItemBufferGrab grab;
    RequestItemBufferGrabInfo request;
    std::atomic<bool> requested{false};

    /// The grabbed host image, or null when no frame is held.
    PF_LayerDef* World() { return grab.world != nullptr ? &grab.hostImage : nullptr; }
    void Release() { grab.Release(); }
};

/// A script waiting for the idle hook: its text, where its result goes (a buffer of
/// kTavrinScriptBufferSize bytes, or null) and the flag set once it ran (or null).
struct QueuedScript {
    std::string scriptTarget;
    char* scriptResultTarget = nullptr;
    bool* scriptFinished = nullptr;
};

/// The monitor's globals. Flags are plain words that one side sets and the idle hook reads and clears;
/// atomic so that they may cross threads.
struct TavrinMonitorState {
    SPBasicSuite* sP = nullptr;
    AEGP_PluginID S_my_id = 0;

    std::unique_ptr<TavrinFrameStore> frameStore;
    std::unique_ptr<TavrinFillStore> fillStore;
    std::unique_ptr<TavrinGlimmetStore> glimmetStore;
    std::unique_ptr<TavrinBrushStore> brushStore;

    TavrinImportedFilesInfo importedFilesInfo;
    ItemBufferGrabInfo itemBufferGrabInfo;

    AEGP_Command toolPaletteChangeCommand = 0;
    std::atomic<uint64_t> toolPaletteStateIndex{0};
    std::atomic<bool> javascriptFacilitiesSet{false};
    std::atomic<bool> isToolParamChangeCausedByToolChange{false};

    std::atomic<char*> folderDialogTarget{nullptr};
    std::atomic<int32_t> folderDialogType{0};
    std::atomic<bool> openFolderDialog{false};
    std::atomic<bool*> folderFinished{nullptr};

    // Scripts wait in order until the idle hook runs them all: a request never replaces one still
    // pending (a write-failure alert must reach the user even when another script follows it).
    std::deque<QueuedScript> scripts;
    std::deque<std::string> scriptColorPicker;  ///< the colour-picker scripts, run without a result
    // Guards the request records (the two script queues, the grab request): callers on any thread add
    // while the idle hook takes out.
    std::mutex requestMutex;

    std::atomic<bool> undone{false};
    std::atomic<bool> flagFramesOnFlatten{true};

    bool strokeInProgress = false;
    OX_AE_EffectIdentifier strokeInProgressIdnetifier;
    std::shared_mutex strokeInProgressMutex;
};

/// The one state of this plug-in.
TavrinMonitorState& TavrinMonitor();

/// The shared suite's table, filled at load time and never changed.
extern const AEGP_TavrinSuite1 S_Tavrin_suite;

/// The store of a kind (1 frame, 2 fill, 3 glimmet, 4 brush), or null.
TavrinEntityStore* StoreOfKind(int32_t kind);

// --- entry point and hooks
PF_Err TavrinMonitorEntry(SPBasicSuite* basic, A_long major, A_long minor, AEGP_PluginID id);
PF_Err IdleHook(AEGP_GlobalRefcon, AEGP_IdleRefcon, A_long* maxSleep);
PF_Err DeathHook(AEGP_GlobalRefcon, AEGP_DeathRefcon);
PF_Err CommandHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command command, AEGP_HookPriority priority,
                   A_Boolean alreadyHandled, A_Boolean* handled);
PF_Err PaletteChangeHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command command,
                         AEGP_HookPriority priority, A_Boolean alreadyHandled, A_Boolean* handled);
PF_Err UpdateMenuHook(AEGP_GlobalRefcon, AEGP_UpdateMenuRefcon, AEGP_WindowType window);
PF_Err SaveHook(AEGP_GlobalRefcon, AEGP_SaveRefcon, AEGP_ProjectH* project);

/// Asks the host to call the idle hooks soon (throws 516 without the utility suite).
void WakeIdleHook();
/// The wall clock in whole seconds.
int64_t MonitorNowSeconds();
/// Text of the preference script that stores the universal brush folder (backslashes doubled).
std::string UniversalBrushPathScript(const char* folder);

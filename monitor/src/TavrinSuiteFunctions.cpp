// The 30 functions of the shared suite. Each runs on its caller's thread and returns 0; an exception
// (a host suite the call needs is missing) becomes its error code here, since no exception may cross
// into another plug-in.
#include <cstring>
#include <mutex>
#include <string_view>

#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OX_ErrorTranslation.h"
#include "monitor/TavrinMonitor.h"

namespace {

// Wraps each suite body so that no exception escapes across the plug-in boundary. A normal return
// is PF_Err_NONE, and any throw, including the int codes thrown below, becomes the code
// ErrorFromCurrentException gives.
template <class Body>
PF_Err Guarded(Body&& body) noexcept {
    try {
        body();
        return PF_Err_NONE;
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

// An unchecked cast: the void pointer must come from GetFacilitiesPointers or CreateNewEntity.
TavrinEntityStore* AsStore(void* store) {
    return static_cast<TavrinEntityStore*>(store);
}

TavrinEntityData* AsEntity(void* entity) {
    return static_cast<TavrinEntityData*>(entity);
}

// Sets a caller's finished flag when one was given.
void SetFlag(bool* flag, bool value) {
    if (flag != nullptr) *flag = value;
}

// The request is copied under requestMutex and only then marked requested. The idle hook is woken
// so that the grab happens on the monitor's idle call, not on the caller's thread.
PF_Err RequestItemBufferGrab(RequestItemBufferGrabInfo& request) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        {
            std::lock_guard<std::mutex> lock(m.requestMutex);
            m.itemBufferGrabInfo.request = request;
        }
        m.itemBufferGrabInfo.requested = true;
        WakeIdleHook();
    });
}

PF_Err GetItemBufferGrabWorld(PF_LayerDef** world) {
    return Guarded([&] {
        if (world != nullptr) *world = TavrinMonitor().itemBufferGrabInfo.World();
    });
}

// Clearing requested before Release keeps an idle pass from treating the released grab as still
// pending.
PF_Err ReleaseItemBufferGrabWorld() {
    return Guarded([] {
        TavrinMonitor().itemBufferGrabInfo.requested = false;
        TavrinMonitor().itemBufferGrabInfo.Release();
    });
}

// Disposal itself happens on the idle call; this only wakes it.
PF_Err RequestGarbageDisposal() {
    return Guarded([] { WakeIdleHook(); });
}

// Each store is cast to its TavrinEntityStore base before becoming void*, so the AsStore cast back
// is valid. Any out-pointer may be null and is then skipped.
PF_Err GetFacilitiesPointers(void** frame, void** fill, void** glimmet, void** brush) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        if (frame != nullptr) *frame = static_cast<TavrinEntityStore*>(m.frameStore.get());
        if (fill != nullptr) *fill = static_cast<TavrinEntityStore*>(m.fillStore.get());
        if (glimmet != nullptr) *glimmet = static_cast<TavrinEntityStore*>(m.glimmetStore.get());
        if (brush != nullptr) *brush = static_cast<TavrinEntityStore*>(m.brushStore.get());
    });
}

PF_Err UpdateProjectFiles() {
    return Guarded([] { TavrinMonitor().importedFilesInfo.UpdateProjectFiles(false); });
}

PF_Err AddEntityToImportQueue(TavrinEntityData* entity) {
    return Guarded([&] { TavrinMonitor().importedFilesInfo.AddToQueue(entity, MonitorNowSeconds()); });
}

// An unknown kind or UID is ignored without error; a found entity is marked to keep its file.
PF_Err SetFileSaved(std::uint64_t uid, A_long kind) {
    return Guarded([&] {
        TavrinEntityStore* store = StoreOfKind(kind);
        if (store == nullptr) return;
        if (TavrinEntityData* entity = store->FindInStoreByUID(uid)) entity->keepFile = 1;
    });
}

// A null store yields a null entity rather than an error.
PF_Err CreateNewEntity(void* store, void** entity) {
    return Guarded([&] {
        if (entity != nullptr) *entity = store != nullptr ? AsStore(store)->_NewItem() : nullptr;
    });
}

PF_Err DisposeEntity(void* store, void* entity) {
    return Guarded([&] {
        if (store != nullptr) AsStore(store)->_DeleteItem(entity);
    });
}

PF_Err DeleteOthersFromStore(void* store, void* entity) {
    return Guarded([&] {
        if (store != nullptr) AsStore(store)->_DeleteOthersFromStore(AsEntity(entity));
    });
}

// The entity is added to the store that owns it; an entity without an owner is ignored.
PF_Err AddItemToStore(void* entity) {
    return Guarded([&] {
        if (entity != nullptr && AsEntity(entity)->owner != nullptr)
            AsEntity(entity)->owner->_Add(AsEntity(entity));
    });
}

PF_Err NotifyOfEntityUsage(void* entity) {
    return Guarded([&] {
        if (entity != nullptr && AsEntity(entity)->owner != nullptr)
            AsEntity(entity)->owner->_NotifyOfUsage(AsEntity(entity));
    });
}

PF_Err AllocateEntityStorage(void* entity, A_long dataSize) {
    return Guarded([&] {
        if (entity != nullptr) AsEntity(entity)->AllocateStorage(dataSize);
    });
}

PF_Err DeallocateEntityTempMem(void* entity) {
    return Guarded([&] {
        if (entity != nullptr) AsEntity(entity)->DeallocateTempMem();
    });
}

PF_Err FetchEntity(void* entity) {
    return Guarded([&] {
        if (entity != nullptr) AsEntity(entity)->_Fetch();
    });
}

PF_Err StoreEntity(void* entity) {
    return Guarded([&] {
        if (entity != nullptr) AsEntity(entity)->_Store();
    });
}

// The extension runs from the last dot, dot included: "/a/4242.tqp" gives ".tqp". A path without a
// dot, or with an extension of no known kind, reports nothing and still returns 0.
PF_Err ReportFileImported(const char* path) {
    return Guarded([&] {
        if (path == nullptr) return;
        const std::string_view text(path);
        const size_t dot = text.rfind('.');
        if (dot == std::string_view::npos) return;
        const std::optional<tavrin::TavrinEntityTypes> kind =
            tavrin::EntityKindFromExtension(text.substr(dot));
        if (!kind) return;
        if (TavrinEntityStore* store = StoreOfKind(*kind)) store->ReportFileImported(path);
    });
}

// Only pointers are stored: the target buffer and finished flag are used later on the idle call.
// Once finished is reset here, the caller can wait for it.
PF_Err SelectFolderDialogOnIdle(char* target, A_long dialogType, bool* finished) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        m.folderDialogTarget = target;
        m.folderDialogType = dialogType;
        m.folderFinished = finished;
        SetFlag(finished, false);
        m.openFolderDialog = true;
        WakeIdleHook();
    });
}

// Drops the stored target and cancels a dialog not yet opened.
PF_Err InvalidateInstanceHandles() {
    return Guarded([] {
        TavrinMonitor().folderDialogTarget = nullptr;
        TavrinMonitor().openFolderDialog = false;
    });
}

// A script longer than the monitor's buffers is refused, as the host's script call would refuse it; the
// caller learns it, since nothing will run and no finished flag will be set.
void RequireScriptFits(const char* script, size_t capacity) {
    // The length must leave room for the terminator: with capacity 10, at most 9 characters pass.
    // A null script is refused too.
    if (script == nullptr || std::strlen(script) >= capacity)
        throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
}

PF_Err RunScriptOnIdle(const char* script, char* result, bool* finished, bool wake) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        RequireScriptFits(script, kTavrinScriptBufferSize);
        {
            std::lock_guard<std::mutex> lock(m.requestMutex);
            // The finished flag is reset under the same lock as the queue push, so the idle side
            // cannot see the entry before its flag is cleared.
            m.scripts.push_back({script, result, finished});
            SetFlag(finished, false);
        }
        // With wake false the script waits in the queue until the next idle call, which lets a
        // caller queue several scripts before one wake.
        if (wake) WakeIdleHook();
    });
}

// The argument is ignored; every call clears the undone flag.
PF_Err UndoDetectionSet(bool) {
    return Guarded([] { TavrinMonitor().undone = false; });
}

PF_Err UndoDetectionGet(bool& undone) {
    return Guarded([&] { undone = TavrinMonitor().undone; });
}

PF_Err FlagFramesAsSavedOnFlatten(bool& flag) {
    return Guarded([&] { flag = TavrinMonitor().flagFramesOnFlatten; });
}

PF_Err GetToolPaletteDataStateIndex(std::uint64_t& index) {
    return Guarded([&] { index = TavrinMonitor().toolPaletteStateIndex; });
}

PF_Err IsScriptingReady(bool& ready) {
    return Guarded([&] { ready = TavrinMonitor().javascriptFacilitiesSet; });
}

PF_Err CallPaletteColorPickerOnIdle(const char* script) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        RequireScriptFits(script, kTavrinColorPickerScriptSize);
        std::lock_guard<std::mutex> lock(m.requestMutex);
        // No wake is requested, so the script waits for the next idle call.
        m.scriptColorPicker.emplace_back(script);
    });
}

PF_Err IsToolParamChangeCausedByToolChange(bool& caused) {
    return Guarded([&] { caused = TavrinMonitor().isToolParamChangeCausedByToolChange; });
}

PF_Err StrokeInProgressGet(bool& inProgress, OX_AE_EffectIdentifier& painter) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        // Readers never change the pair, so they share the lock.
        std::shared_lock<std::shared_mutex> lock(m.strokeInProgressMutex);
        inProgress = m.strokeInProgress;
        // The painter is written only while a stroke is in progress; otherwise the caller's value
        // is left as it was.
        if (inProgress) painter = m.strokeInProgressIdnetifier;
    });
}

PF_Err StrokeInProgressSet(bool inProgress, OX_AE_EffectIdentifier* painter) {
    return Guarded([&] {
        TavrinMonitorState& m = TavrinMonitor();
        if (inProgress && painter == nullptr) throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
        // The exclusive lock makes the flag and identifier change together, so readers never see
        // one without the other.
        std::unique_lock<std::shared_mutex> lock(m.strokeInProgressMutex);
        m.strokeInProgress = inProgress;
        if (inProgress) m.strokeInProgressIdnetifier = *painter;
    });
}

}  // namespace

// Positional initialisation: the order of these entries must match the field order of
// AEGP_TavrinSuite1.
const AEGP_TavrinSuite1 S_Tavrin_suite = {
    RequestItemBufferGrab,
    GetItemBufferGrabWorld,
    ReleaseItemBufferGrabWorld,
    RequestGarbageDisposal,
    GetFacilitiesPointers,
    UpdateProjectFiles,
    AddEntityToImportQueue,
    SetFileSaved,
    CreateNewEntity,
    DisposeEntity,
    DeleteOthersFromStore,
    AddItemToStore,
    NotifyOfEntityUsage,
    AllocateEntityStorage,
    DeallocateEntityTempMem,
    FetchEntity,
    StoreEntity,
    ReportFileImported,
    SelectFolderDialogOnIdle,
    InvalidateInstanceHandles,
    RunScriptOnIdle,
    UndoDetectionSet,
    UndoDetectionGet,
    FlagFramesAsSavedOnFlatten,
    GetToolPaletteDataStateIndex,
    IsScriptingReady,
    CallPaletteColorPickerOnIdle,
    IsToolParamChangeCausedByToolChange,
    StrokeInProgressGet,
    StrokeInProgressSet,
};

/*
 * Locks the global data for one scope, and tears the global data down. Its members are released
 * and both handler objects are destroyed in their own handles. Then the global object's own
 * destructor runs inside its locked handle, before that handle is unlocked and disposed.
 */
#include "shell/Tavrin_global_access.h"

#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OX_SessionMem.h"
#include "shell/TavrinArbHandlers.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinUpdateCheck.h"
#include "ui/Tavrin_UI.h"

namespace {

// Handler objects live in host handles of their own, built in place and locked for the session.
template <class Handler>
void DestroyHandlerIn(const OX_MemoryAccessInfo& access, PF_Handle& handle, Handler*& handler) {
    // The handler was built in place, so its destructor is called by hand; a null handle is left
    // alone, and a live one is unlocked before it is disposed.
    if (handler != nullptr) handler->~Handler();
    handler = nullptr;
    if (handle == nullptr) return;
    OXLD_UnlockHandle(access, handle);
    OXLD_DisposeHandle(access, &handle);
}

}  // namespace

LockedGlobalData::LockedGlobalData(const PF_InData* in_data) : m_in(in_data) {
    // m_data stays null when any of these is missing, and callers check Get() for that.
    if (in_data == nullptr || in_data->global_data == nullptr || in_data->utils == nullptr) return;
    m_data = static_cast<my_global_data*>(in_data->utils->handles.host_lock_handle(in_data->global_data));
}

LockedGlobalData::~LockedGlobalData() {
    // Unlocks only what the constructor locked, so a failed lock never unbalances the handle.
    if (m_data != nullptr) m_in->utils->handles.host_unlock_handle(m_in->global_data);
}

void TearDownGlobalData(PF_InData* in_data, PF_Handle globalHandle) {
    // The update check ends with the global data, whether setup finished or failed half-way.
    StopUpdateCheck();
    const OX_MemoryAccessInfo access{in_data->pica_basicP};
    // A failed lock skips the members, yet the handle is still disposed.
    auto* data = static_cast<my_global_data*>(OXLD_LockHandle(access, globalHandle));
    if (data != nullptr) {
        ReleaseImageArray(data->toolIcons);
        if (data->uiGlobalSetup) OX_GfxGlobalSetdown(in_data, *data->uiGlobalSetup);
        DestroyAllSessionBlocks(*data);
        DestroyHandlerIn(access, data->stateArbHandlerHandle, data->stateArbHandler);
        DestroyHandlerIn(access, data->keyframeArbHandlerHandle, data->keyframeArbHandler);
        data->~my_global_data();
        OXLD_UnlockHandle(access, globalHandle);
    }
    OXLD_DisposeHandle(access, &globalHandle);
}

// The shared suite "AEGP Tavrin Suite" version 1: the monitor registers it once at start-up; the effect
// and the import plug-ins acquire it by name and version around each use. Every function runs on the
// caller's thread and returns a host error code, 0 for success.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"

class TavrinEntityData;
class TavrinEntityStore;
struct RequestItemBufferGrabInfo;
struct OX_AE_EffectIdentifier;

struct AEGP_TavrinSuite1 {
    static constexpr const char* kName = "AEGP Tavrin Suite";
    static constexpr A_long kVersion = 1;
    using Reserved = PF_Err (*)();

    PF_Err (*RequestItemBufferGrab)(RequestItemBufferGrabInfo& info, A_long value);  // 0
    PF_Err (*GetItemBufferGrabWorld)(PF_LayerDef** world);                           // 1
    PF_Err (*ReleaseItemBufferGrabWorld)();                                          // 2
    Reserved slot3;                                                                  // 3
    PF_Err (*GetFacilitiesPointers)(TavrinEntityStore** frame, TavrinEntityStore** fill,
                                    TavrinEntityStore** glimmet, TavrinEntityStore** brush);  // 4
    Reserved slot5;                                                                           // 5
    PF_Err (*AddEntityToImportQueue)(TavrinEntityData* entity);                               // 6
    PF_Err (*SetFileSaved)(std::uint64_t uid, A_long kind);                                   // 7
    PF_Err (*CreateNewEntity)(TavrinEntityStore* store, TavrinEntityData** entity);           // 8
    PF_Err (*DisposeEntity)(TavrinEntityStore* store, TavrinEntityData* entity);              // 9
    PF_Err (*DeleteOthersFromStore)(TavrinEntityStore* store, TavrinEntityData* entity);      // 10
    PF_Err (*AddItemToStore)(TavrinEntityData* entity);                                       // 11
    PF_Err (*NotifyOfEntityUsage)(TavrinEntityData* entity);                                  // 12
    PF_Err (*AllocateEntityStorage)(TavrinEntityData* entity, std::uint64_t dataSize);        // 13
    PF_Err (*DeallocateEntityTempMem)(TavrinEntityData* entity);                              // 14
    PF_Err (*FetchEntity)(TavrinEntityData* entity);                                          // 15
    PF_Err (*StoreEntity)(TavrinEntityData* entity);                                          // 16
    PF_Err (*ReportFileImported)(const char* path);                                           // 17
    PF_Err (*SelectFolderDialogOnIdle)(char* target, A_long dialogType, bool* finished);      // 18
    PF_Err (*InvalidateInstanceHandles)();                                                    // 19
    PF_Err (*RunScriptOnIdle)(const char* script, char* result, bool* finished, bool wake);   // 20
    Reserved slot21;                                                                          // 21
    Reserved slot22;                                                                          // 22
    Reserved slot23;                                                                          // 23
    PF_Err (*GetToolPaletteDataStateIndex)(std::uint64_t* index);                             // 24
    PF_Err (*IsScriptingReady)(bool* ready);                                                  // 25
    Reserved slot26;                                                                          // 26
    PF_Err (*IsToolParamChangeCausedByToolChange)(bool* caused);                              // 27
    PF_Err (*StrokeInProgressGet)(bool* inProgress, OX_AE_EffectIdentifier& painter);         // 28
    PF_Err (*StrokeInProgressSet)(bool inProgress, OX_AE_EffectIdentifier* painter);          // 29
};
static_assert(sizeof(AEGP_TavrinSuite1) == 30 * sizeof(void*), "30 slots, in slot order");

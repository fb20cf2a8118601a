// The shared suite "AEGP Tavrin Suite" version 1: the monitor registers it once at start-up; the effect
// and the import plug-ins acquire it by name and version around each use. Every function runs on the
// caller's thread and returns a host error code, 0 for success. Stores and entities cross the table as
// untyped pointers: callers only hand back what the monitor gave them.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"

class TavrinEntityData;

/// A composition-buffer grab that the brush engine hands to the monitor. The first five fields are the
/// render parameters of the grab, in its order. Copied by value.
struct RequestItemBufferGrabInfo {
    A_long horizontalDownsample = 1;
    A_long verticalDownsample = 1;
    A_long worldType = 3;  ///< host world-type numbering; 3 is 32-bit float
    A_Time renderTime{0, 1};
    AEGP_ItemH item = nullptr;
    OX_AE_EffectIdentifier effect;  ///< the instance to call back
    bool callBack = false;
    A_Time callBackTime{0, 1};
};

struct AEGP_TavrinSuite1 {
    static constexpr const char* kName = "AEGP Tavrin Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*RequestItemBufferGrab)(RequestItemBufferGrabInfo& request);                       // 0
    PF_Err (*GetItemBufferGrabWorld)(PF_LayerDef** world);                                     // 1
    PF_Err (*ReleaseItemBufferGrabWorld)();                                                    // 2
    PF_Err (*RequestGarbageDisposal)();                                                        // 3
    PF_Err (*GetFacilitiesPointers)(void** frame, void** fill, void** glimmet, void** brush);  // 4
    PF_Err (*UpdateProjectFiles)();                                                            // 5
    PF_Err (*AddEntityToImportQueue)(TavrinEntityData* entity);                                // 6
    PF_Err (*SetFileSaved)(std::uint64_t uid, A_long kind);                                    // 7
    PF_Err (*CreateNewEntity)(void* store, void** entity);                                     // 8
    PF_Err (*DisposeEntity)(void* store, void* entity);                                        // 9
    PF_Err (*DeleteOthersFromStore)(void* store, void* entity);                                // 10
    PF_Err (*AddItemToStore)(void* entity);                                                    // 11
    PF_Err (*NotifyOfEntityUsage)(void* entity);                                               // 12
    PF_Err (*AllocateEntityStorage)(void* entity, A_long dataSize);                            // 13
    PF_Err (*DeallocateEntityTempMem)(void* entity);                                           // 14
    PF_Err (*FetchEntity)(void* entity);                                                       // 15
    PF_Err (*StoreEntity)(void* entity);                                                       // 16
    PF_Err (*ReportFileImported)(const char* path);                                            // 17
    PF_Err (*SelectFolderDialogOnIdle)(char* target, A_long dialogType, bool* finished);       // 18
    PF_Err (*InvalidateInstanceHandles)();                                                     // 19
    // Queues the script (shorter than kTavrinScriptBufferSize) behind those pending; `result`, when given,
    // is a buffer of kTavrinScriptBufferSize bytes: the slot carries no size, so that is its bound.
    PF_Err (*RunScriptOnIdle)(const char* script, char* result, bool* finished, bool wake);  // 20
    PF_Err (*UndoDetectionSet)(bool track);                                                  // 21
    PF_Err (*UndoDetectionGet)(bool& undone);                                                // 22
    PF_Err (*FlagFramesAsSavedOnFlatten)(bool& flag);                                        // 23
    PF_Err (*GetToolPaletteDataStateIndex)(std::uint64_t& index);                            // 24
    PF_Err (*IsScriptingReady)(bool& ready);                                                 // 25
    PF_Err (*CallPaletteColorPickerOnIdle)(const char* script);                              // 26
    PF_Err (*IsToolParamChangeCausedByToolChange)(bool& caused);                             // 27
    PF_Err (*StrokeInProgressGet)(bool& inProgress, OX_AE_EffectIdentifier& painter);        // 28
    PF_Err (*StrokeInProgressSet)(bool inProgress, OX_AE_EffectIdentifier* painter);         // 29
};
static_assert(sizeof(AEGP_TavrinSuite1) == 30 * sizeof(void*), "30 slots, in slot order");

/// Sizes of the monitor's request buffers, terminator included.
inline constexpr int kTavrinScriptBufferSize = 8192;
inline constexpr int kTavrinColorPickerScriptSize = 1024;

#pragma once
// The effect's pen client on Windows: WinTab loaded at run time inside the host process, a context
// opened on a hidden message window, the newest packet turned into the shared pen state. Without
// "Wintab32.dll" the pen is absent and the effect works with the mouse.

// Without the sockets and the rest of a full windows.h, whose macros (NO_DATA, ...) clash with our names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/WintabApi.h"
#include "ui/PenState.h"

/// The pen state of the newest packet, shared by the sampling threads and the UI thread.
struct WintabPenCache {
    std::mutex lock;            // also serialises reading WinTab's queue
    GraphicPenStateData state;  // `inUse` is the in-proximity flag
    uint32_t lastPacketTime = 0;
};

struct GraphicPenApiData {
    bool connected = false;
    // Copies (the pointer samplers') share the cache and its lock with the effect's own record.
    std::shared_ptr<WintabPenCache> cache = std::make_shared<WintabPenCache>();
    HCTX context = nullptr;
    HMODULE library = nullptr;
    WTInfoAFn WTInfoA = nullptr;
    WTOpenAFn WTOpenA = nullptr;
    WTGetAFn WTGetA = nullptr;
    WTSetAFn WTSetA = nullptr;
    WTCloseFn WTClose = nullptr;
    WTPacketFn WTPacket = nullptr;
    WTEnableFn WTEnable = nullptr;
    WTOverlapFn WTOverlap = nullptr;
    WTSaveFn WTSave = nullptr;
    WTConfigFn WTConfig = nullptr;
    WTRestoreFn WTRestore = nullptr;
    WTExtSetFn WTExtSet = nullptr;
    WTExtGetFn WTExtGet = nullptr;
    WTQueueSizeSetFn WTQueueSizeSet = nullptr;
    WTDataPeekFn WTDataPeek = nullptr;
    WTPacketsGetFn WTPacketsGet = nullptr;
    WTQueuePacketsExFn WTQueuePacketsEx = nullptr;
    HWND messageWindow = nullptr;
    int tiltSupported = 0;
    double azimuthUnitsPerRadian = 0.0;
    double altitudeUnitScale = 0.0;
    double altitudeRange = 0.0;
    uint32_t pressureMax = 1;  // 1 until the device reports a maximum above 0
};

/// Written by the message window (UI thread), read by GetCurrentTabletState on any thread.
extern std::atomic<bool> proximityFlag;

inline constexpr wchar_t kPenHandlerWindowClass[] = L"Pen Handler Window";

/// Loads "Wintab32.dll" and takes its entry points; with all present creates the message window (or
/// keeps the one an earlier setup made). False, with nothing loaded, otherwise.
bool LoadWintab(GraphicPenApiData& api);
/// Frees the library, destroys the message window and clears the record.
void UnloadWintab(GraphicPenApiData& api);
/// Clears the record without freeing anything.
void ResetTabletState(GraphicPenApiData& api);

/// Loads WinTab and opens the pen context on the message window; returns the context (null without
/// a pen). UI thread only: the window belongs to the calling thread.
HCTX OXLD_TabletInit(GraphicPenApiData& api);
/// Closes the context, frees the library and destroys the message window (UI thread).
void OXLD_TabletCleanup(GraphicPenApiData& api);

/// The newest packet's pen state, or the cached one while the pen stays in proximity. Any thread.
bool GetCurrentTabletState(GraphicPenApiData& api, GraphicPenStateData& state);
bool TabletCheckDriverConnection(GraphicPenApiData& api);
void TabletGeneralCheckup(GraphicPenApiData& api, int eventKind, bool flag);
void TabletSetActive(GraphicPenApiData& api, bool active);
void TabletSetAttention(GraphicPenApiData& api, bool attention);
bool WaitForTabletPacket(GraphicPenApiData& api, int milliseconds);

/*
 * Loads the Wintab driver library at run time and binds its exports into a GraphicPenApiData
 * record. It creates a message-only window whose procedure tracks pen proximity, and opens a
 * context that maps the pen onto the primary screen. OXLD_TabletInit must run before queries, and
 * OXLD_TabletCleanup closes the context, unloads the library, destroys the window and clears the
 * record. GetCurrentTabletState reads the newest queued packet under the record's cache mutex.
 * With no new packet, it falls back to the cached state while proximity and the lapse time allow.
 */
#include "platform/WintabClient.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/WinDrivenDesktop.h"

// Written by the window procedure on whichever thread pumps its messages, and read by
// GetCurrentTabletState, hence atomic. A packet message sets it true; a proximity message sets it
// to whether LOWORD(lParam) is nonzero.
std::atomic<bool> proximityFlag{false};

namespace {

// OpenPenContext tries queue sizes from this one down to kSmallestQueue and keeps the first the
// driver accepts.
constexpr int kLargestQueue = 128;
constexpr int kSmallestQueue = 9;
// The cached state stays in use for up to this many milliseconds after the last packet was read.
constexpr uint32_t kProximityLapseMs = 1000;
// These are the event kinds TabletGeneralCheckup compares against.
constexpr int kMousePress = 5;
constexpr int kMouseRelease = 6;
constexpr int kSetCursor = 12;

// This is real time as a 32-bit millisecond count. It wraps, but the unsigned subtractions that
// use it still give the right difference across a wrap.
uint32_t ProcessClockMs() {
    return GetTickCount();
}

// The pen's proximity lapses on the clock its samples are stamped with: a driving host's timeline holds it.
uint32_t SampleClockMs() {
    int64_t driven = 0;
    // The driven clock is truncated to 32 bits, so the same wrapping subtraction applies to it.
    if (windesk::DrivenClockMs(driven)) return static_cast<uint32_t>(driven);
    return ProcessClockMs();
}

// A missing export leaves the slot null and returns false. The cast passes through void* to reach
// the function pointer type.
template <typename Fn>
bool TakeEntry(HMODULE library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return slot != nullptr;
}

// The chain stops at the first missing export, leaving later slots unset; LoadWintab then unloads
// the library.
bool TakeEntries(GraphicPenApiData& api) {
    HMODULE lib = api.library;
    return TakeEntry(lib, "WTOpenA", api.WTOpenA) && TakeEntry(lib, "WTInfoA", api.WTInfoA) &&
           TakeEntry(lib, "WTGetA", api.WTGetA) && TakeEntry(lib, "WTSetA", api.WTSetA) &&
           TakeEntry(lib, "WTPacket", api.WTPacket) && TakeEntry(lib, "WTClose", api.WTClose) &&
           TakeEntry(lib, "WTEnable", api.WTEnable) && TakeEntry(lib, "WTOverlap", api.WTOverlap) &&
           TakeEntry(lib, "WTSave", api.WTSave) && TakeEntry(lib, "WTConfig", api.WTConfig) &&
           TakeEntry(lib, "WTRestore", api.WTRestore) && TakeEntry(lib, "WTExtSet", api.WTExtSet) &&
           TakeEntry(lib, "WTExtGet", api.WTExtGet) && TakeEntry(lib, "WTQueueSizeSet", api.WTQueueSizeSet) &&
           TakeEntry(lib, "WTDataPeek", api.WTDataPeek) && TakeEntry(lib, "WTPacketsGet", api.WTPacketsGet) &&
           TakeEntry(lib, "WTQueuePacketsEx", api.WTQueuePacketsEx);
}

// Destroying the window must not post a quit message: the window lives on the host's UI thread, and
// a quit there would end the host's own message loop.
LRESULT CALLBACK PenHandlerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    // WM_CLOSE is handled before these checks, so only packet and proximity messages touch the
    // flag.
    if (message == kWtPacket || message == kWtProximity)
        proximityFlag = message == kWtPacket || LOWORD(lParam) != 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The module that holds the window procedure (the effect's DLL, not the host's program): its class goes
// with it, so that the DLL loaded again at another address never finds a class whose procedure is gone.
HINSTANCE PenHandlerModule() {
    // UNCHANGED_REFCOUNT means the lookup does not pin the DLL in memory. If the lookup fails, the
    // module stays null.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&PenHandlerProc), &module);
    return module;
}

HWND CreatePenHandlerWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PenHandlerProc;
    windowClass.hInstance = PenHandlerModule();
    windowClass.lpszClassName = kPenHandlerWindowClass;
    RegisterClassW(&windowClass);  // already registered by an earlier setup of this module: fine
    // HWND_MESSAGE makes a message-only window with no size or visible surface; it only receives
    // the context's messages.
    return CreateWindowExW(0, kPenHandlerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

// Resets every field to its default except the message window and the cache. The cache object is
// moved out and back so it survives the reset. Its contents are cleared under its own lock, the
// same lock GetCurrentTabletState holds.
void ClearRecord(GraphicPenApiData& api) {
    auto cache = std::move(api.cache);
    HWND window = api.messageWindow;
    api = GraphicPenApiData{};
    api.messageWindow = window;
    {
        std::lock_guard<std::mutex> guard(cache->lock);
        cache->state = GraphicPenStateData{};
        cache->lastPacketTime = 0;
    }
    api.cache = std::move(cache);
}

// tiltSupported stays 0 when the query fails or either axis reports a zero resolution.
// StateOfPacket then skips tilt, and no scale below is zero. altitudeRange is the altitude axis
// maximum expressed in units of altitudeUnitScale.
void ReadOrientationAxes(GraphicPenApiData& api) {
    WintabAxis axes[3]{};
    api.tiltSupported = 0;
    if (api.WTInfoA(kWtiDevices, kDvcOrientation, axes) == 0) return;
    if (axes[0].axResolution == 0 || axes[1].axResolution == 0) return;
    api.azimuthUnitsPerRadian = axes[0].axResolution / 65536.0 * 0.15915494309188485;
    api.altitudeUnitScale = axes[1].axResolution / 65536.0 * 0.001;
    api.altitudeRange = axes[1].axMax / api.altitudeUnitScale;
    api.tiltSupported = 1;
}

// A device reporting a pressure maximum of 0 keeps the divisor 1 rather than dividing by zero.
void ReadPressureAxis(GraphicPenApiData& api) {
    WintabAxis pressure{};
    if (api.WTInfoA(kWtiDevices, kDvcNormalPressure, &pressure) != 0 && pressure.axMax > 0)
        api.pressureMax = static_cast<uint32_t>(pressure.axMax);
}

// Starts from the driver's default context and overrides the message base, packet fields, rate and
// masks. The output extent is the primary screen's size, with its height negated.
void OpenPenContext(GraphicPenApiData& api) {
    WintabLogContextA context{};
    api.WTInfoA(kWtiDefContext, 0, &context);
    context.lcOptions = kPenContextOptions;
    context.lcMsgBase = kWintabMessageBase;
    context.lcPktRate = 0;
    context.lcPktData = kPenPacketData;
    context.lcMoveMask = kPenPacketData;
    context.lcPktMode = 0;
    context.lcBtnUpMask = context.lcBtnDnMask;
    context.lcOutOrgX = 0;
    context.lcOutOrgY = 0;
    context.lcOutExtX = GetSystemMetrics(SM_CXSCREEN);
    context.lcOutExtY = -GetSystemMetrics(SM_CYSCREEN);
    // The context's messages go to the message window. A null context ends setup here, and
    // OXLD_TabletInit returns it as null.
    api.context = api.WTOpenA(api.messageWindow, &context, TRUE);
    if (api.context == nullptr) return;
    // If no size is accepted, the loop simply ends and the context stays open.
    for (int size = kLargestQueue; size >= kSmallestQueue; --size)
        if (api.WTQueueSizeSet(api.context, size)) break;
}

// Coordinates are signed: screens left of or above the main one have negative positions.
GraphicPenStateData StateOfPacket(const GraphicPenApiData& api, const WintabPenPacket& packet) {
    // A packet is valid only with buttons 0 or 1. Pressure is divided by pressureMax: 512 of a
    // 1024 maximum gives 0.5. For tilt, the azimuth is converted with azimuthUnitsPerRadian, and
    // reach is altitudeRange less the altitude's magnitude in the same units. Sine and cosine then
    // project reach onto x and y, truncated toward zero.
    GraphicPenStateData state;
    state.valid = packet.buttons <= 1;
    state.x = static_cast<float>(packet.x);
    state.y = static_cast<float>(packet.y);
    state.pressure = static_cast<float>(packet.normalPressure) / static_cast<float>(api.pressureMax);
    state.eraser = packet.cursor == 2 || packet.cursor == 5;
    if (api.tiltSupported) {
        const double azimuth = packet.azimuth / api.azimuthUnitsPerRadian;
        const double reach = api.altitudeRange - std::abs(packet.altitude) / api.altitudeUnitScale;
        state.tiltX = static_cast<float>(std::trunc(std::sin(azimuth) * reach));
        state.tiltY = static_cast<float>(std::trunc(std::cos(azimuth) * reach));
    }
    state.inUse = true;
    return state;
}

// Only the newest queued packet is read, so older ones are skipped. A newest serial of 0 counts as
// an empty queue.
bool ReadNewestPacket(GraphicPenApiData& api, WintabPenPacket& packet) {
    UINT oldest = 0;
    UINT newest = 0;
    if (api.context == nullptr || !api.WTQueuePacketsEx(api.context, &oldest, &newest)) return false;
    return newest != 0 && api.WTPacket(api.context, newest, &packet);
}

}  // namespace

// A message window that still exists from an earlier load is reused; otherwise a new one is made.
bool LoadWintab(GraphicPenApiData& api) {
    api.library = LoadLibraryW(L"Wintab32.dll");
    if (api.library == nullptr) {
        GetLastError();
        return false;
    }
    if (!TakeEntries(api)) {
        UnloadWintab(api);
        return false;
    }
    if (api.messageWindow == nullptr || !IsWindow(api.messageWindow))
        api.messageWindow = CreatePenHandlerWindow();
    return true;
}

void ResetTabletState(GraphicPenApiData& api) {
    ClearRecord(api);
}

// Calls ClearRecord, which keeps the window field, so that field is nulled afterwards. The library
// and entry slots are left at their defaults.
void UnloadWintab(GraphicPenApiData& api) {
    if (api.library != nullptr) FreeLibrary(api.library);
    if (api.messageWindow != nullptr) DestroyWindow(api.messageWindow);
    // Fails while another setup's window of this module still lives; its own setdown unregisters then.
    UnregisterClassW(kPenHandlerWindowClass, PenHandlerModule());
    ClearRecord(api);
    api.messageWindow = nullptr;
}

// connected is set only after the interface query succeeds. It stays true even if the context
// failed to open; ReadNewestPacket then finds a null context and reports no packet.
HCTX OXLD_TabletInit(GraphicPenApiData& api) {
    api.connected = false;
    if (!LoadWintab(api)) return nullptr;
    if (api.WTInfoA(kWtiInterface, 0, nullptr) == 0) return nullptr;
    api.connected = true;
    ReadOrientationAxes(api);
    ReadPressureAxis(api);
    OpenPenContext(api);
    return api.context;
}

// Each setup makes its own message window, so each setdown destroys it: none piles up in the host.
void OXLD_TabletCleanup(GraphicPenApiData& api) {
    // The WTClose slot is checked because a partial or earlier unload can leave the entries null.
    if (api.context != nullptr && api.WTClose != nullptr) api.WTClose(api.context);
    api.context = nullptr;
    UnloadWintab(api);
}

// inUse is cleared first, so a false return always leaves it false. Under the cache lock, the
// cached state's inUse is recomputed, and a new packet replaces the cache and restarts the lapse
// time. For example, with the last packet at 5000, a read at 5800 with the flag set returns the
// cached state; at 6001 it returns false.
bool GetCurrentTabletState(GraphicPenApiData& api, GraphicPenStateData& state) {
    state.inUse = false;
    if (!api.connected) return false;
    WintabPenCache& cache = *api.cache;
    std::lock_guard<std::mutex> guard(cache.lock);
    const uint32_t now = SampleClockMs();
    cache.state.inUse = now - cache.lastPacketTime <= kProximityLapseMs && proximityFlag;
    WintabPenPacket packet{};
    if (ReadNewestPacket(api, packet)) {
        state = StateOfPacket(api, packet);
        cache.state = state;
        cache.lastPacketTime = now;
        return true;
    }
    if (!cache.state.inUse) return false;
    state = cache.state;
    return true;
}

// This only checks that the library is still loaded; the driver itself is not queried.
bool TabletCheckDriverConnection(GraphicPenApiData& api) {
    if (api.library != nullptr) return true;
    api.connected = false;
    return false;
}

void TabletSetActive(GraphicPenApiData& api, bool active) {
    if (api.context != nullptr) api.WTEnable(api.context, active);
}

void TabletSetAttention(GraphicPenApiData& api, bool attention) {
    if (api.context != nullptr) api.WTOverlap(api.context, attention);
}

// A mouse press or set-cursor event passes true to WTOverlap and WTEnable, and a press also waits
// up to 10 ms for a packet. A release disables the context only when flag is set.
void TabletGeneralCheckup(GraphicPenApiData& api, int eventKind, bool flag) {
    if (api.library == nullptr) {
        api.connected = false;
        return;
    }
    if (eventKind == kMousePress || eventKind == kSetCursor) {
        TabletSetAttention(api, true);
        TabletSetActive(api, true);
        if (eventKind == kMousePress) WaitForTabletPacket(api, 10);
    } else if (eventKind == kMouseRelease && flag) {
        TabletSetActive(api, false);
    }
}

// Polls every millisecond on the process clock rather than the driven one, so the wait is real
// time even under a driving host. Any queued packet ends it with true. With 10, it gives up once
// more than 10 ms have passed.
bool WaitForTabletPacket(GraphicPenApiData& api, int milliseconds) {
    if (!api.connected || api.context == nullptr) return false;
    const uint32_t start = ProcessClockMs();
    for (;;) {
        UINT oldest = 0;
        UINT newest = 0;
        if (api.WTQueuePacketsEx(api.context, &oldest, &newest) && newest != 0) return true;
        if (ProcessClockMs() - start > static_cast<uint32_t>(milliseconds)) return false;
        Sleep(1);
    }
}

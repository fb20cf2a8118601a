// The stroke player's desktop on Windows. The player drives the desktop through the calls the macOS
// stand-in names; here they set the cursor, buttons and modifier keys of the host's driven desktop
// (DesktopSession.cpp), which the plug-ins read (as SystemPointer does here) and which notes the cursor's
// reads and readers, and hand pen events to the WinTab driver in the process, when it is the scriptable
// stand-in driver (its FakeWintabPush export), which queues them as packets for the effect's context.
// Without a driven desktop they move the real cursor (SetCursorPos) and press the real buttons and keys
// (SendInput), and nothing counts the reads.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>

#include "StandInTablet.h"
#include "macos/Clock.h"
#include "macos/EventMonitor.h"
#include "macos/Pointer.h"
#include "platform/WinDrivenDesktop.h"
#include "platform/WintabApi.h"

namespace macos {

namespace {

using PushPacketFn = void(WINAPI*)(const WintabPenPacket*);

void Send(INPUT input) {
    if (SendInput(1, &input, sizeof(input)) != 1)
        throw std::system_error(int(GetLastError()), std::system_category(), "SendInput");
}

void SendKey(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    Send(input);
}

void SendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    Send(input);
}

struct KeyRow {
    uint64_t flag;
    WORD key;
};
// Command is Ctrl on Windows, Option is Alt.
constexpr std::array<KeyRow, 3> kKeyRows{{
    {kCommandKeyFlag, VK_CONTROL},
    {kShiftKeyFlag, VK_SHIFT},
    {kOptionKeyFlag, VK_MENU},
}};

struct ButtonRow {
    uint32_t bit;
    WORD key;
    DWORD down, up;
};
constexpr std::array<ButtonRow, 3> kButtonRows{{
    {kPrimaryButtonBit, VK_LBUTTON, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
    {kSecondaryButtonBit, VK_RBUTTON, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
    {kThirdButtonBit, VK_MBUTTON, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
}};

windesk::DrivenDesktop* Driven() {
    return windesk::DrivenDesktop::Current();
}

// What the player last pressed: only changes go out as input.
uint64_t pressedModifiers = 0;
uint32_t pressedButtons = 0;

const auto processStart = std::chrono::steady_clock::now();

// The pen window of the effect's context belongs to this (the host's UI) thread.
void DeliverPostedMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A key or mouse button as the plug-ins read it: on the driven desktop, else on the real one.
bool KeyDown(int key) {
    bool down = false;
    if (windesk::DrivenKey(key, down)) return down;
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// The pointer as the plug-ins read it: the driven cursor (each read counted and its reader noted), else
// the real one.
class DesktopPointer : public PointerSource {
  public:
    PointerLocation Location() const override {
        POINT position{};
        if (!windesk::DrivenCursor(position) && !GetCursorPos(&position))
            throw std::system_error(int(GetLastError()), std::system_category(), "GetCursorPos");
        return {float(position.x), float(position.y)};
    }
    uint32_t PressedMouseButtons() const override {
        uint32_t mask = 0;
        for (const ButtonRow& row : kButtonRows)
            if (KeyDown(row.key)) mask |= row.bit;
        return mask;
    }
    uint64_t ModifierFlags() const override {
        uint64_t flags = 0;
        for (const KeyRow& row : kKeyRows)
            if (KeyDown(row.key)) flags |= row.flag;
        return flags;
    }
};

PushPacketFn StandInDriver() {
    HMODULE driver = GetModuleHandleW(L"Wintab32.dll");
    if (driver == nullptr) return nullptr;
    return reinterpret_cast<PushPacketFn>(reinterpret_cast<void*>(GetProcAddress(driver, "FakeWintabPush")));
}

}  // namespace

const PointerSource& SystemPointer() {
    static const DesktopPointer pointer;
    return pointer;
}

void SetSystemPointerLocation(PointerLocation location) {
    const POINT point{LONG(std::lround(location.x)), LONG(std::lround(location.y))};
    if (windesk::DrivenDesktop* desktop = Driven()) return desktop->DriveCursor(point);
    if (!SetCursorPos(int(point.x), int(point.y)))
        throw std::system_error(int(GetLastError()), std::system_category(), "SetCursorPos");
}

void SetSystemModifierFlags(uint64_t flags) {
    for (const KeyRow& row : kKeyRows) {
        const bool down = (flags & row.flag) != 0;
        if (down == ((pressedModifiers & row.flag) != 0)) continue;
        if (windesk::DrivenDesktop* desktop = Driven())
            desktop->DriveKey(row.key, down);
        else
            SendKey(row.key, down);
    }
    pressedModifiers = flags;
}

uint64_t SystemModifierFlags() {
    return pressedModifiers;
}

void SetSystemPressedMouseButtons(uint32_t mask) {
    for (const ButtonRow& row : kButtonRows) {
        const bool down = (mask & row.bit) != 0;
        if (down == ((pressedButtons & row.bit) != 0)) continue;
        if (windesk::DrivenDesktop* desktop = Driven())
            desktop->DriveKey(row.key, down);
        else
            SendButton(down ? row.down : row.up);
    }
    pressedButtons = mask;
}

// The reads of the driven cursor so far; without one, the effect's sampler reads the real cursor once a
// millisecond, which nothing counts: the milliseconds since the start stand in.
uint64_t SystemPointerLocationReads() {
    if (const windesk::DrivenDesktop* desktop = Driven()) return desktop->CursorReads();
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart)
            .count());
}

// The driven cursor knows its readers. Windows does not tell which threads wait for a processor, so a
// poller that has not read yet is none. Without a driven desktop nothing notes the readers.
PointerPoller PointerPollerState() {
    const windesk::DrivenDesktop* desktop = Driven();
    if (desktop == nullptr) return PointerPoller::kUnknown;
    return desktop->OtherCursorReaderRuns() ? PointerPoller::kRunning : PointerPoller::kNone;
}

// Without a driven desktop the effect reads the system clock, which nobody holds: no readers to wait for.
void AwaitClockReaders(int reads, int quietMs, int limitMs) {
    if (const windesk::DrivenDesktop* desktop = Driven()) desktop->AwaitClockReaders(reads, quietMs, limitMs);
}

// Pen points and presses become packets of the stand-in driver; proximity needs no packet (the context
// sees the pen while packets come). Without the stand-in driver nothing is taken.
size_t PostGlobalEventsAndWait(std::span<const Event> events, std::chrono::milliseconds, bool* taken) {
    const PushPacketFn push = StandInDriver();
    size_t count = 0;
    for (const Event& event : events) {
        if (push == nullptr) break;
        ++count;
        if (event.type == EventType::kTabletProximity) continue;
        const WintabPenPacket packet = aehost::StandInPacket(event);
        push(&packet);
    }
    DeliverPostedMessages();
    if (taken != nullptr) *taken = count == events.size();
    return count;
}

}  // namespace macos

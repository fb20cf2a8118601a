/*
 * Reads keyboard and mouse state for the UI; held keys go through OX_GetAsyncKeyState, where a
 * driven desktop's answer wins over the live system state. Physical buttons map to logical ones
 * under the system's swap setting, and WinPlatformInput wraps these readers for the host.
 */
#include "platform/WinPlatformInput.h"

#include <windows.h>

#include "platform/WinDrivenDesktop.h"
#include "ui/UIKeys.h"

namespace {

// The bit of GetAsyncKeyState that says the key is down now.
constexpr SHORT kKeyDownBit = SHORT(0x8000);
// The bit of GetKeyState that says a toggle key is on.
constexpr SHORT kToggledBit = 0x0001;

// Keys read into the host's modifier word.
constexpr struct {
    int virtualKey;
    A_long modifier;
} kModifierKeys[] = {
    {VK_CONTROL, PF_Mod_CMD_CTRL_KEY},
    {VK_SHIFT, PF_Mod_SHIFT_KEY},
    {VK_MENU, PF_Mod_OPT_ALT_KEY},
};

}  // namespace

// A host that drives the desktop (a scenario's player) holds the keys and buttons.
bool OX_GetAsyncKeyState(int virtualKey) {
    bool driven = false;
    // A driven answer is final even when false; the physical key is read only when DrivenKey
    // returns false.
    if (windesk::DrivenKey(virtualKey, driven)) return driven;
    return (GetAsyncKeyState(virtualKey) & kKeyDownBit) != 0;
}

bool GetCurrentKeyState(int keyCode) {
    return OX_GetAsyncKeyState(keyCode);
}

bool isPressed(int keyCode) {
    return GetCurrentKeyState(keyCode);
}

bool OX_GetSpaceBarState() {
    return OX_GetAsyncKeyState(VK_SPACE);
}

int MouseButtonOfPhysical(bool leftDown, bool rightDown, bool middleDown, bool swapped) {
    // Left outranks right, right outranks middle, so one button results; with swap on, physical
    // left reports right, e.g. leftDown=true, swapped=true gives kUIMouseRight; none down gives 0.
    if (leftDown) return swapped ? kUIMouseRight : kUIMouseLeft;
    if (rightDown) return swapped ? kUIMouseLeft : kUIMouseRight;
    return middleDown ? kUIMouseMiddle : 0;
}

int GetEventMouseButton() {
    return MouseButtonOfPhysical(OX_GetAsyncKeyState(VK_LBUTTON), OX_GetAsyncKeyState(VK_RBUTTON),
                                 OX_GetAsyncKeyState(VK_MBUTTON), GetSystemMetrics(SM_SWAPBUTTON) != 0);
}

void OX_PlatfromInitUIdata(int kind, UIeventData& data, const UIPlatformInput* input) {
    PlatformEventReading reading;
    // Only a mouse-down reads the buttons; other kinds keep reading's default button.
    if (kind == kUIEventMouseDown) reading.button = GetEventMouseButton();
    FillFromPlatformEvent(kind, reading, data, input);
}

int GetEventMouseButtonForEffect() {
    return GetEventMouseButton();
}

A_long WinPlatformInput::ModifierWord() const {
    A_long word = PF_Mod_NONE;
    for (const auto& row : kModifierKeys) {
        if (OX_GetAsyncKeyState(row.virtualKey)) word |= row.modifier;
    }
    // Caps Lock counts when toggled on, not while held, so GetKeyState's toggle bit is read.
    if ((GetKeyState(VK_CAPITAL) & kToggledBit) != 0) word |= PF_Mod_CAPS_LOCK_KEY;
    return word;
}

int WinPlatformInput::ButtonMask() const {
    return GetEventMouseButton();
}

bool WinPlatformInput::IsKeyPressed(int keyCode) const {
    return isPressed(keyCode);
}

bool WinPlatformInput::IsSpaceBarDown() const {
    return OX_GetSpaceBarState();
}

UIModifiers WinPlatformInput::SystemModifiers() const {
    UIModifiers m{};
    m.spaceBar = OX_GetSpaceBarState();
    m.option = OX_GetAsyncKeyState(VK_MENU);
    m.commandKey = OX_GetAsyncKeyState(VK_CONTROL);
    m.shift = OX_GetAsyncKeyState(VK_SHIFT);
    // commandKey already holds Control, so both fields carry the same key.
    m.commandOrControl = m.commandKey;
    return m;
}

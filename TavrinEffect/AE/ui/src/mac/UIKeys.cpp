/*
 * Answers key-down queries by reading the system key map; the space bar is checked through its
 * virtual key code.
 */
#include "ui/UIKeys.h"

#include "macos/Keys.h"

bool GetCurrentKeyState(int keyCode) {
    return macos::KeyMapIsDown(keyCode);
}

bool isPressed(int keyCode) {
    return GetCurrentKeyState(keyCode);
}

bool OX_GetSpaceBarState() {
    return GetCurrentKeyState(macos::kVirtualKeySpace);
}

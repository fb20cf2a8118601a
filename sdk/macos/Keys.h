#pragma once
// The keyboard's key map: which virtual keys are down now, for every process of the session. The host's
// event state sets it.

namespace macos {

constexpr int kVirtualKeySpace = 49;
constexpr int kVirtualKeyCount = 128;

/// Whether the virtual key is down; false for codes outside the map.
bool KeyMapIsDown(int virtualKey);
/// Records a key as down or up (what the window server does as key events arrive).
void KeyMapSet(int virtualKey, bool down);

}  // namespace macos

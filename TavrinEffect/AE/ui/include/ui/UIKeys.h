// The system key map on macOS: whether a virtual key is down now.
#pragma once

/// The bit of the virtual key in the system key map (false for codes outside it).
bool GetCurrentKeyState(int keyCode);
bool isPressed(int keyCode);
/// Whether the space bar is down.
bool OX_GetSpaceBarState();

// The system's key, button and modifier state on Windows, for the event-data layer and the pointer
// sampler: the asynchronous key state of USER32, with the user's swapped-buttons setting.
#pragma once

#include "ui/UIeventData.h"

/// The pressed button as the effect numbers buttons (1 left, 2 right, 4 middle, 0 none) from the physical
/// buttons: with swapped buttons the physical left one is the right one. Left wins over right, right
/// over middle.
int MouseButtonOfPhysical(bool leftDown, bool rightDown, bool middleDown, bool swapped);

/// The pressed button now, by the rule above, from the asynchronous state and the system's setting.
int GetEventMouseButton();
int GetEventMouseButtonForEffect();

/// Fills the record from a platform event as on macOS (FillFromPlatformEvent): the modifiers from the
/// asynchronous state, and a press's button from GetEventMouseButton; click count and key code stay.
void OX_PlatfromInitUIdata(int kind, UIeventData& data, const UIPlatformInput* input);

/// Whether the virtual key is down now (the high bit of its asynchronous state).
bool OX_GetAsyncKeyState(int virtualKey);

/// Reads USER32's asynchronous state; thread-safe.
class WinPlatformInput final : public UIPlatformInput {
  public:
    /// Ctrl as the command/Ctrl bit, Shift, Alt as option, and caps lock while it is toggled on.
    A_long ModifierWord() const override;
    /// The one pressed button (GetEventMouseButton) as a mask.
    int ButtonMask() const override;
    bool IsKeyPressed(int keyCode) const override;
    bool IsSpaceBarDown() const override;
    /// Space, Alt as option, Ctrl as the command key (and command-or-control), Shift; the Mac control key
    /// and caps lock stay false.
    UIModifiers SystemModifiers() const override;
};

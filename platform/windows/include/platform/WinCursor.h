// The pointer as the Windows pointer sampler reads it: the cursor position in screen pixels and the
// pressed button in the effect's numbering.
#pragma once

// Without the sockets and the rest of a full windows.h, whose macros (NO_DATA, ...) clash with our names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

/// What the sampler reads of the pointer; the desktop's by default, a test's own otherwise. Thread-safe.
class WinCursorSource {
  public:
    virtual ~WinCursorSource() = default;
    /// The cursor position; false (with `position` untouched) when the system cannot tell it, as on a
    /// desktop the process may not read.
    virtual bool Position(POINT& position) const = 0;
    /// The pressed button as GetEventMouseButtonForEffect numbers it (1 left, 2 right, 4 middle, 0 none).
    virtual int EffectButton() const = 0;
};

/// The desktop's cursor (GetCursorPos) and button state (the asynchronous key state).
const WinCursorSource& SystemCursor();

#pragma once
// The system cursor: image cursors with a hot spot, the crosshair, the current cursor, hiding and showing.
// The hide level counts: each hide needs one show.

#include <memory>

#include "macos/Images.h"

namespace macos {

struct Cursor {
    ImageRef image;  // null for the crosshair
    int hotX = 0;
    int hotY = 0;
};
using CursorRef = std::shared_ptr<const Cursor>;

CursorRef CursorCreateWithImage(ImageRef image, int hotX, int hotY);
CursorRef CrosshairCursor();
/// Makes the cursor current.
void CursorSet(CursorRef cursor);
CursorRef CurrentCursor();
void CursorHide();
void CursorUnhide();
/// How many hides are not yet undone (0: visible).
int CursorHideLevel();

}  // namespace macos

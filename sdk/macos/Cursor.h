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
/// Makes the cursor current, and shows it to the whole session (see PublishedCursor).
void CursorSet(CursorRef cursor);
/// The image cursor last set by any process of the session, as the window server shows it on the
/// desktop (null for the crosshair or none). A fresh copy: compare pictures, not pointers.
CursorRef PublishedCursor();
CursorRef CurrentCursor();
void CursorHide();
void CursorUnhide();
/// How many hides are not yet undone (0: visible).
int CursorHideLevel();

}  // namespace macos

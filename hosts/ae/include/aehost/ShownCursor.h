// The cursor the desktop shows now, as a picture: what a person sees at the pointer. Natively the
// session's published cursor (the macOS stand-in); on Windows this thread's current Win32 cursor, which a
// plug-in called on this thread has set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aehost {

/// Premultiplied alpha, red, green, blue bytes, top row first; width 0 when no picture cursor is shown.
struct CursorPicture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint8_t> argb;
    const std::uint8_t* At(int x, int y) const {
        return &argb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
};

CursorPicture ShownCursor();

}  // namespace aehost

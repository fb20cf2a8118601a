#include "aehost/ShownCursor.h"

#include "macos/Cursor.h"

namespace aehost {

// The stand-in's images already hold premultiplied alpha-first bytes.
CursorPicture ShownCursor() {
    const macos::CursorRef cursor = macos::PublishedCursor();
    if (cursor == nullptr || cursor->image == nullptr) return {};
    const macos::Image& image = *cursor->image;
    return CursorPicture{image.width, image.height, cursor->hotX, cursor->hotY, image.pixels};
}

}  // namespace aehost

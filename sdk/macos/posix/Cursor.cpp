#include "macos/Cursor.h"

#include <atomic>
#include <mutex>

namespace macos {

namespace {
// The window server's cursor state: one per process.
std::mutex cursorMutex;
CursorRef currentCursor;
int hideLevel = 0;
}  // namespace

CursorRef CursorCreateWithImage(ImageRef image, int hotX, int hotY) {
    if (image == nullptr) return nullptr;
    return std::make_shared<const Cursor>(Cursor{std::move(image), hotX, hotY});
}

CursorRef CrosshairCursor() {
    static const CursorRef crosshair = std::make_shared<const Cursor>();
    return crosshair;
}

void CursorSet(CursorRef cursor) {
    std::lock_guard<std::mutex> lock(cursorMutex);
    currentCursor = std::move(cursor);
}

CursorRef CurrentCursor() {
    std::lock_guard<std::mutex> lock(cursorMutex);
    return currentCursor;
}

void CursorHide() {
    std::lock_guard<std::mutex> lock(cursorMutex);
    ++hideLevel;
}

void CursorUnhide() {
    std::lock_guard<std::mutex> lock(cursorMutex);
    if (hideLevel > 0) --hideLevel;
}

int CursorHideLevel() {
    std::lock_guard<std::mutex> lock(cursorMutex);
    return hideLevel;
}

}  // namespace macos

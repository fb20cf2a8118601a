#include "macos/Cursor.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <system_error>

#include "UnixSocket.h"

namespace macos {

namespace {
// The window server's cursor state: one per process.
std::mutex cursorMutex;
CursorRef currentCursor;
int hideLevel = 0;

constexpr const char* kCursorFolder = "cursor";
constexpr const char* kCursorFile = "current";
// A picture larger than this on a side is not a cursor anyone can show.
constexpr std::int32_t kLargestPublishedSide = 4096;

std::filesystem::path PublishedPath() {
    return posix::SessionFolder(kCursorFolder) / kCursorFile;
}

// Width, height and hot spot as four int32, then the picture's bytes; written to a side file and renamed
// over the last one, so a reader never sees half a cursor.
void Publish(const CursorRef& cursor) {
    try {
        const std::filesystem::path path = PublishedPath();
        if (cursor == nullptr || cursor->image == nullptr) {
            std::filesystem::remove(path);
            return;
        }
        const Image& image = *cursor->image;
        const std::int32_t header[4] = {image.width, image.height, cursor->hotX, cursor->hotY};
        const std::filesystem::path side = path.string() + ".new";
        {
            std::ofstream out(side, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(header), sizeof header);
            out.write(reinterpret_cast<const char*>(image.pixels.data()),
                      std::streamsize(image.pixels.size()));
            if (!out) return;
        }
        std::filesystem::rename(side, path);
    } catch (const std::exception&) {
        // Without a session folder nobody else can see the cursor; setting it still works here.
    }
}

}  // namespace

CursorRef PublishedCursor() {
    try {
        std::ifstream in(PublishedPath(), std::ios::binary);
        std::int32_t header[4] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return nullptr;
        if (header[0] <= 0 || header[1] <= 0 || header[0] > kLargestPublishedSide ||
            header[1] > kLargestPublishedSide)
            return nullptr;
        auto image = std::make_shared<Image>();
        image->width = header[0];
        image->height = header[1];
        image->pixels.resize(std::size_t(header[0]) * std::size_t(header[1]) * 4);
        if (!in.read(reinterpret_cast<char*>(image->pixels.data()), std::streamsize(image->pixels.size())))
            return nullptr;
        return std::make_shared<const Cursor>(Cursor{std::move(image), header[2], header[3]});
    } catch (const std::exception&) {
        return nullptr;
    }
}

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
    Publish(cursor);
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

#include "aehost/ShownCursor.h"

#include <windows.h>

namespace aehost {

namespace {

// The colour bitmap's rows, top first, as blue, green, red, alpha bytes (straight, as cursors hold them);
// empty when the bitmap cannot be read.
std::vector<std::uint8_t> ReadBgra(HBITMAP bitmap, int width, int height) {
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, UINT(height), bgra.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) bgra.clear();
    return bgra;
}

CursorPicture PictureOf(const ICONINFO& info) {
    BITMAP bitmap{};
    if (info.hbmColor == nullptr || GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) == 0) return {};
    const std::vector<std::uint8_t> bgra = ReadBgra(info.hbmColor, bitmap.bmWidth, bitmap.bmHeight);
    if (bgra.empty()) return {};
    CursorPicture picture{bitmap.bmWidth, bitmap.bmHeight, int(info.xHotspot), int(info.yHotspot), {}};
    picture.argb.resize(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        const unsigned alpha = bgra[i + 3];
        const auto premultiplied = [alpha](unsigned c) { return std::uint8_t((c * alpha + 127) / 255); };
        picture.argb[i] = std::uint8_t(alpha);
        picture.argb[i + 1] = premultiplied(bgra[i + 2]);
        picture.argb[i + 2] = premultiplied(bgra[i + 1]);
        picture.argb[i + 3] = premultiplied(bgra[i]);
    }
    return picture;
}

}  // namespace

// A monochrome cursor (the arrow, say) has no colour bitmap and gives no picture.
CursorPicture ShownCursor() {
    ICONINFO info{};
    HCURSOR cursor = GetCursor();
    if (cursor == nullptr || !GetIconInfo(cursor, &info)) return {};
    CursorPicture picture = PictureOf(info);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return picture;
}

}  // namespace aehost

// The brush cursor as a Win32 cursor made from the platform image: a 32-bit colour bitmap with alpha and
// a 1-bit mask of the same size.
#include <windows.h>

#include <cmath>

#include "ui/OXLD_Images.h"

namespace {

HCURSOR AsCursor(OX_CursorRef cursor) {
    return static_cast<HCURSOR>(cursor);
}

// A top-down-as-stored 32-bit DIB section (height positive: rows bottom-up) with alpha bit fields.
HBITMAP NewColourBitmap(int width, int height, std::uint32_t** pixels) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    *pixels = static_cast<std::uint32_t*>(bits);
    return bitmap;
}

std::uint32_t Channel(float value, int shift) {
    return std::uint32_t(std::trunc(value * 255.0f)) << shift;
}

}  // namespace

// Image row y lands in memory row y of the bottom-up bitmap: the image holds the world upside down
// (CopyFromAEWorld), so the cursor shows it upright.
OX_CursorRef OXLD_CursorHandler::CreateCursor() const {
    if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) return nullptr;
    const int width = image->Width(), height = image->Height();
    std::uint32_t* pixels = nullptr;
    HBITMAP colour = NewColourBitmap(width, height, &pixels);
    if (colour == nullptr || pixels == nullptr) return nullptr;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const OX_RGBA p = image->GetPixel(x, y);
            pixels[std::size_t(y) * width + x] =
                p.alpha != 0.0f
                    ? Channel(p.alpha, 24) | Channel(p.red, 16) | Channel(p.green, 8) | Channel(p.blue, 0)
                    : 0u;
        }
    }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = DWORD(hotSpotX);
    info.yHotspot = DWORD(hotSpotY);
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON cursor = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    return cursor;
}

void OXLD_CursorHandler::Set() {
    Release();
    if (cursorKind == kImageCursor) {
        m_cursor = CreateCursor();
        SetCursor(AsCursor(m_cursor));
        return;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

bool OXLD_CursorHandler::Compare() const {
    return m_cursor != nullptr && GetCursor() == AsCursor(m_cursor);
}

void OXLD_CursorHandler::Hide() {
    if (m_hidden) return;
    SetCursor(nullptr);
    m_hidden = true;
}

void OXLD_CursorHandler::Show() {
    if (!m_hidden) return;
    SetCursor(m_cursor != nullptr ? AsCursor(m_cursor) : LoadCursor(nullptr, IDC_ARROW));
    m_hidden = false;
}

// The current cursor is let go of first: a destroyed cursor must never stay the current one.
void OXLD_CursorHandler::Release() {
    if (m_cursor == nullptr) return;
    if (GetCursor() == AsCursor(m_cursor)) SetCursor(nullptr);
    DestroyCursor(AsCursor(m_cursor));
    m_cursor = nullptr;
}

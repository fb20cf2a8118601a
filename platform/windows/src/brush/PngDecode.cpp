// PNG decoding with GDI+ from memory (the Windows tree has no LodePNG). GDI+ hands out straight 32-bit
// ARGB, bytes blue, green, red, alpha; brush tips are straight RGBA.
#include <windows.h>
// After windows.h, which they need.
#include <gdiplus.h>
#include <shlwapi.h>

#include <memory>

#include "PngBrush.h"
#include "platform/OX_ComStream.h"
#include "platform/OX_GdiplusLock.h"
#include "platform/OX_GdiplusSession.h"

namespace tavrin {

namespace {

void CopyRows(const OX_GdiplusLock& lock, PngBrushImage& image) {
    image.rgba.resize(size_t(image.width) * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = lock.Row(int(y));
        uint8_t* out = &image.rgba[size_t(y) * image.width * 4];
        for (uint32_t x = 0; x < image.width; ++x, in += 4, out += 4) {
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        }
    }
}

}  // namespace

bool DecodePng(std::span<const uint8_t> file, PngBrushImage& image, std::string& error) {
    const std::shared_ptr<const void> gdiplus = OX_AcquireGdiplus();
    if (gdiplus == nullptr) return error = "GDI+ could not be started", false;
    const OX_ComStream stream(SHCreateMemStream(file.data(), UINT(file.size())));
    if (stream == nullptr) return error = "out of memory", false;
    Gdiplus::Bitmap bitmap(stream.get(), FALSE);
    GUID format{};
    if (bitmap.GetLastStatus() != Gdiplus::Ok || bitmap.GetRawFormat(&format) != Gdiplus::Ok ||
        format != Gdiplus::ImageFormatPNG)
        return error = "the PNG file cannot be decoded", false;
    image.width = bitmap.GetWidth(), image.height = bitmap.GetHeight();
    const OX_GdiplusLock lock(bitmap, int(image.width), int(image.height), Gdiplus::ImageLockModeRead);
    if (!lock.Granted()) return error = "the PNG file's pixels cannot be read", false;
    CopyRows(lock, image);
    return true;
}

}  // namespace tavrin

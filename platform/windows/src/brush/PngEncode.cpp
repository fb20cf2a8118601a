// PNG writing with GDI+ (the Windows tree has no LodePNG). GDI+ takes straight 32-bit ARGB, bytes blue,
// green, red, alpha; the path goes through the wide functions so that any UTF-8 name is written.
#include <windows.h>
// After windows.h, which they need.
#include <gdiplus.h>

#include <memory>
#include <vector>

#include "PngBrush.h"
#include "platform/OX_GdiplusLock.h"
#include "platform/OX_GdiplusSession.h"
#include "platform/OX_WideText.h"

namespace tavrin {

namespace {

bool PngEncoder(CLSID& encoder) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<unsigned char> memory(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(memory.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].FormatID != Gdiplus::ImageFormatPNG) continue;
        encoder = codecs[i].Clsid;
        return true;
    }
    return false;
}

void CopyRows(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, const OX_GdiplusLock& lock) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = &rgba[size_t(y) * width * 4];
        uint8_t* out = lock.Row(int(y));
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        }
    }
}

}  // namespace

bool EncodePngFile(const std::string& path, std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4) return false;
    const std::shared_ptr<const void> gdiplus = OX_AcquireGdiplus();
    CLSID encoder{};
    if (gdiplus == nullptr || !PngEncoder(encoder)) return false;
    Gdiplus::Bitmap bitmap(INT(width), INT(height), PixelFormat32bppARGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
    {
        const OX_GdiplusLock lock(bitmap, int(width), int(height), Gdiplus::ImageLockModeWrite);
        if (!lock.Granted()) return false;
        CopyRows(rgba, width, height, lock);
    }
    return bitmap.Save(Utf8ToWide(path).c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

}  // namespace tavrin

// PNG encoding with GDI+ into a memory stream (the Windows tree has no LodePNG). GDI+ takes straight 32-bit
// ARGB, bytes blue, green, red, alpha.
#include <windows.h>
// After windows.h, which they need.
#include <gdiplus.h>
#include <shlwapi.h>

#include <memory>
#include <vector>

#include "PngBrush.h"
#include "platform/OX_ComStream.h"
#include "platform/OX_GdiplusLock.h"
#include "platform/OX_GdiplusSession.h"

namespace tavrin {

namespace {

// Looks up the CLSID of GDI+'s PNG encoder. The table is allocated at the byte size the first
// query reports, not at count times the struct size. It returns false when either query fails, no
// encoder is listed, or none has the PNG format.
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

// Copies tightly packed RGBA rows into the locked bitmap, swapping red and blue for GDI+'s byte
// order. For example, a pixel of 10, 20, 30, 255 is written as 30, 20, 10, 255. Each output row
// starts where lock.Row says, so the bitmap's own stride is left to the lock. EncodePng has
// already checked that rgba holds width * height * 4 bytes.
void CopyRows(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, const OX_GdiplusLock& lock) {
    for (uint32_t y = 0; y < height; ++y) {
        // The offset is widened to size_t before multiplying, so a large image's offset cannot
        // wrap in 32 bits.
        const uint8_t* in = &rgba[size_t(y) * width * 4];
        uint8_t* out = lock.Row(int(y));
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        }
    }
}

// The whole of the stream's bytes.
bool ReadWholeStream(IStream& stream, std::vector<uint8_t>& bytes) {
    STATSTG stat{};
    // A stream of 4 GiB or more is refused, since its whole length must fit the single ULONG-sized
    // read.
    if (FAILED(stream.Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.HighPart != 0) return false;
    bytes.resize(stat.cbSize.LowPart);
    const LARGE_INTEGER start{};
    ULONG read = 0;
    // Reading starts at the stream's current position, which follows the bytes Save wrote, so the
    // stream is rewound first. A short read counts as failure.
    return SUCCEEDED(stream.Seek(start, STREAM_SEEK_SET, nullptr)) &&
           SUCCEEDED(stream.Read(bytes.data(), ULONG(bytes.size()), &read)) && read == bytes.size();
}

}  // namespace

// The file is cleared first, so every failure leaves it empty. The pixel data must be exactly
// width * height * 4 bytes: a 2 x 3 image needs 24.
bool EncodePng(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& file) {
    file.clear();
    if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4) return false;
    // The session is declared before the bitmap, so it is destroyed after it and GDI+ is still
    // started while the bitmap lives.
    const std::shared_ptr<const void> gdiplus = OX_AcquireGdiplus();
    CLSID encoder{};
    if (gdiplus == nullptr || !PngEncoder(encoder)) return false;
    Gdiplus::Bitmap bitmap(INT(width), INT(height), PixelFormat32bppARGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
    {
        // The lock's scope closes before Save, so the copied pixels are unlocked and back in the
        // bitmap before it is encoded.
        const OX_GdiplusLock lock(bitmap, int(width), int(height), Gdiplus::ImageLockModeWrite);
        if (!lock.Granted()) return false;
        CopyRows(rgba, width, height, lock);
    }
    // The stream is null when SHCreateMemStream fails, and then nothing is saved.
    const OX_ComStream stream(SHCreateMemStream(nullptr, 0));
    return stream != nullptr && bitmap.Save(stream.get(), &encoder, nullptr) == Gdiplus::Ok &&
           ReadWholeStream(*stream, file);
}

}  // namespace tavrin

// GDI+ bitmaps in 32-bit ARGB hold straight colour, bytes blue, green, red, alpha in memory (port
// order); host order is alpha, red, green, blue. Worlds hold straight colour: 8-bit 0..255, 16-bit
// 0..32768, float 0..1.
#include <algorithm>
#include <cstdio>

#include "foundation/OX_FileOpen.h"
#include "platform/OX_GdiplusLock.h"
#include "platform/OX_WideText.h"
#include "platform/WinImages.h"
#include "ui/UIeventData.h"

namespace {

// A bitmap made by `make` once GDI+ runs, holding GDI+ started until the bitmap goes.
template <class Make>
OX_ImageRef KeepingGdiplus(Make make) {
    std::shared_ptr<const void> session = OX_AcquireGdiplus();
    if (session == nullptr) return nullptr;
    return OX_ImageRef(make(), [session](Gdiplus::Bitmap* bitmap) { delete bitmap; });
}

// One world pixel into GDI+ memory order (blue, green, red, alpha), straight.
void StoreBitmapPixel(const std::array<float, 4>& argb, std::uint8_t* out) {
    out[0] = OX_UnitToByte(argb[3]);
    out[1] = OX_UnitToByte(argb[2]);
    out[2] = OX_UnitToByte(argb[1]);
    out[3] = OX_UnitToByte(argb[0]);
}

}  // namespace

OX_ImageRef OX_NewPlatformBitmap(int width, int height) {
    return KeepingGdiplus([&] { return new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB); });
}

void GetPicRefFromFile(const std::string& path, ImageVariables* variables) {
    *variables = ImageVariables{};
    std::FILE* probe = fopenUTF(path.c_str(), "rb");
    if (probe == nullptr) return;
    std::fclose(probe);
    // The whole UTF-8 name, not byte by byte: a folder with accents must name the same file.
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) return;
    OX_ImageRef image = KeepingGdiplus([&] { return new Gdiplus::Bitmap(wide.c_str(), TRUE); });
    if (image == nullptr || image->GetLastStatus() != Gdiplus::Ok) return;
    variables->image = std::move(image);
    variables->width = int(variables->image->GetWidth());
    variables->height = int(variables->image->GetHeight());
}

void ReleaseFilePicRef(OX_ImageRef* image) {
    if (image != nullptr) image->reset();
}

OX_HostPixels OX_DrawPlatformImage(const OX_Rect& rect, Gdiplus::Bitmap& image) {
    OX_HostPixels pixels;
    const int width = std::clamp(int(rect.right), 0, int(image.GetWidth()));
    const int height = std::clamp(int(rect.bottom), 0, int(image.GetHeight()));
    if (width == 0 || height == 0) return pixels;
    OX_GdiplusLock lock(image, width, height, Gdiplus::ImageLockModeRead);
    if (!lock.Granted()) return pixels;
    pixels.bytes.resize(std::size_t(width) * height * 4);
    // Reversing the four bytes of a pixel turns memory order into host order (and back).
    for (int y = 0; y < height; ++y)
        ReverseToPortOrder(lock.Row(y), &pixels.bytes[std::size_t(y) * width * 4], std::size_t(width));
    pixels.width = width;
    pixels.height = height;
    return pixels;
}

namespace {

OX_HostPixels FilePixels(const OXLD_ImageFile& file) {
    if (file.Image() == nullptr) return {};
    return OX_DrawPlatformImage(OX_Rect{0, 0, file.Height(), file.Width()}, *file.Image());
}

}  // namespace

void CopyImageFromOXImage(OXLD_GraphicPortBitmap& bitmap, UIeventData& data, const OXLD_ImageFile& file) {
    const OX_HostPixels pixels = FilePixels(file);
    if (pixels.bytes.empty()) return;
    bitmap.CopyMemToNewBitmap(data, pixels.width, pixels.height, pixels.bytes.data());
}

PF_Err OX_CopyImageFileToHostBitmap(UIeventData& data, AEGP_WorldH* world, OX_ColorDepth depth,
                                    const OXLD_ImageFile& file) {
    *world = nullptr;
    const OX_HostPixels pixels = FilePixels(file);
    if (pixels.bytes.empty()) return PF_Err_NONE;
    return OX_NewWorldFromHostBytes(data.inData, depth, pixels.width, pixels.height, pixels.bytes.data(),
                                    world);
}

OXLD_PlatformImage::OXLD_PlatformImage(int width, int height)
    : m_image(OX_NewPlatformBitmap(width, height)), m_width(width), m_height(height) {
    if (m_image == nullptr)
        m_lastStatus = Gdiplus::GdiplusNotInitialized;
    else if (m_image->GetLastStatus() != Gdiplus::Ok)
        m_lastStatus = m_image->GetLastStatus();
}

OXLD_PlatformImage::~OXLD_PlatformImage() = default;

Gdiplus::Graphics* OXLD_PlatformImage::Graphics() {
    if (m_graphics == nullptr && m_image != nullptr) {
        m_graphics.reset(Gdiplus::Graphics::FromImage(m_image.get()));
        if (m_graphics != nullptr && m_graphics->GetLastStatus() != Gdiplus::Ok)
            m_lastStatus = m_graphics->GetLastStatus();
    }
    return m_graphics.get();
}

OX_RGBA OXLD_PlatformImage::GetPixel(int x, int y) const {
    Gdiplus::Color colour;
    const Gdiplus::Status status =
        m_image != nullptr ? m_image->GetPixel(x, y, &colour) : Gdiplus::GdiplusNotInitialized;
    if (status != Gdiplus::Ok) {
        m_lastStatus = status;
        return m_colour;
    }
    m_colourWord = colour.GetValue();
    constexpr float kByte = 1.0f / 255.0f;
    m_colour =
        OX_RGBA{colour.GetR() * kByte, colour.GetG() * kByte, colour.GetB() * kByte, colour.GetA() * kByte};
    return m_colour;
}

void OXLD_PlatformImage::CopyFromAEWorld(const PF_LayerDef& world, OX_WorldDepth depth) {
    const int width = std::min(int(world.width), m_width);
    const int height = std::min(int(world.height), m_height);
    if (m_image == nullptr || world.data == nullptr || width <= 0 || height <= 0) return;
    // Read as well: a write-only lock would put back undefined bytes where the world does not reach.
    OX_GdiplusLock lock(*m_image, m_width, m_height,
                        Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite);
    if (!lock.Granted()) {
        m_lastStatus = lock.Status();
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = lock.Row(m_height - 1 - y);
        for (int x = 0; x < width; ++x) StoreBitmapPixel(OX_ReadWorldPixel(world, x, y, depth), row + 4 * x);
    }
}

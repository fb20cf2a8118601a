// The contact sheet drawn with GDI+ (the Windows tree has no Cairo): the same cells, checkerboard and
// labels as the Cairo body; thumbnails are scaled by GDI+'s bilinear filter.
#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ContactSheetDrawing.h"
#include "aehost/ImageFiles.h"
#include "win/StreamBytes.h"

namespace aehost {

namespace {

// GDI+'s built-in PNG encoder.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Maps a shade from 0 to 1 onto an opaque grey of 0 to 255, rounded. For example, 0.5 gives
// lround(127.5) = 128.
Gdiplus::Color Grey(double shade) {
    const auto v = static_cast<BYTE>(std::lround(shade * 255));
    return Gdiplus::Color(255, v, v, v);
}

// Builds the error text that Write returns, such as "writing the PNG failed (GDI+ status 2)", with
// the status as its number.
std::string StatusText(const char* what, Gdiplus::Status status) {
    return std::string(what) + " failed (GDI+ status " + std::to_string(int(status)) + ")";
}

// The frame's straight ARGB bytes as a GDI+ bitmap (BGRA in memory). A lock that fails leaves no picture.
std::unique_ptr<Gdiplus::Bitmap> FrameBitmap(const HostImage& frame) {
    // The source pixels are compact rows of 4 bytes each, alpha first. GDI+ keeps 32bppARGB as B,
    // G, R, A in memory, so the bytes are reversed: source {255, 10, 20, 30} becomes {30, 20, 10,
    // 255}.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(frame.width, frame.height, PixelFormat32bppARGB);
    Gdiplus::Rect whole(0, 0, frame.width, frame.height);
    Gdiplus::BitmapData data{};
    if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    for (int y = 0; y < frame.height; ++y) {
        // Destination rows are stepped by Stride, which GDI+ may pad beyond width × 4. Source rows
        // are exactly width × 4 bytes.
        auto* row = static_cast<BYTE*>(data.Scan0) + std::ptrdiff_t(data.Stride) * y;
        const unsigned char* src = &frame.pixels[std::size_t(y) * std::size_t(frame.width) * 4];
        for (int x = 0; x < frame.width; ++x, src += 4, row += 4) {
            row[0] = src[3], row[1] = src[2], row[2] = src[1], row[3] = src[0];
        }
    }
    // The bytes written through the lock reach the bitmap only once it is unlocked.
    bitmap->UnlockBits(&data);
    return bitmap;
}

}  // namespace

// Owns the GDI+ session token and the sheet bitmap. The bitmap is reset before GdiplusShutdown so
// that no GDI+ object outlives the session. If startup fails, construction throws and no token is
// left open.
struct ContactSheet::Surface {
    ULONG_PTR token = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    Surface() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
            throw std::runtime_error("GDI+ could not be started for the contact sheet");
    }
    ~Surface() {
        bitmap.reset();
        Gdiplus::GdiplusShutdown(token);
    }
};

// The Surface is built first so GDI+ is running before the sheet bitmap is made. The whole sheet
// is then filled with the background grey, which shows between cells and around any unused cells.
ContactSheet::ContactSheet(const SheetLayout& layout) : m_layout(layout), m_surface(new Surface) {
    m_surface->bitmap =
        std::make_unique<Gdiplus::Bitmap>(layout.Width(), layout.Height(), PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(m_surface->bitmap.get());
    graphics.Clear(Grey(kBackground));
}

ContactSheet::~ContactSheet() = default;

// Computes the cell's top-left corner from the index, row by row. For example, index 5 with 4
// columns is column 1, row 1: x = CellWidth + padding and y = CellHeight + padding.
void ContactSheet::Add(int index, const HostImage& frame, const std::string& label) {
    const int x = (index % m_layout.columns) * m_layout.CellWidth() + kSheetPadding;
    const int y = (index / m_layout.columns) * m_layout.CellHeight() + kSheetPadding;
    Gdiplus::Graphics graphics(m_surface->bitmap.get());
    // The checkerboard is painted before the frame, so transparent parts of the frame show it
    // through.
    ForEachSheetCheckerSquare(m_layout.thumbnailWidth, m_layout.thumbnailHeight,
                              [&](int cx, int cy, int w, int h, double shade) {
                                  Gdiplus::SolidBrush brush(Grey(shade));
                                  graphics.FillRectangle(&brush, x + cx, y + cy, w, h);
                              });
    // If FrameBitmap returns null, the cell keeps only its checkerboard, but the label is still
    // drawn.
    if (const std::unique_ptr<Gdiplus::Bitmap> picture = FrameBitmap(frame)) {
        // The whole frame, as the source rectangle in pixels, is scaled into the thumbnail
        // rectangle. Half-pixel offset makes pixel centres line up while scaling.
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.DrawImage(picture.get(),
                           Gdiplus::Rect(x, y, m_layout.thumbnailWidth, m_layout.thumbnailHeight), 0, 0,
                           frame.width, frame.height, Gdiplus::UnitPixel);
    }
    // The label is cut at the cell's width.
    const float labelY = float(y + m_layout.thumbnailHeight + kLabelGap);
    // The clip belongs to this local Graphics, so it ends with Add and never cuts a later cell.
    graphics.SetClip(
        Gdiplus::RectF(float(x), labelY, float(m_layout.thumbnailWidth), float(kSheetLabelHeight)));
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    ForEachSheetLabelSquare(label, m_layout.thumbnailWidth, [&](double sx, double sy, double size) {
        graphics.FillRectangle(&white,
                               Gdiplus::RectF(float(x + sx), float(labelY + sy), float(size), float(size)));
    });
}

// Encodes the PNG into an HGLOBAL-backed stream that frees its memory when released. The guard
// releases it on every return. The finished bytes go to PutImageFile in one piece. An empty result
// means success; any other text says which step failed.
std::string ContactSheet::Write(const std::string& path) const {
    // Encoded in memory, then put in place whole.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return "cannot make the PNG in memory";
    const std::unique_ptr<IStream, void (*)(IStream*)> held(stream, [](IStream* s) { s->Release(); });
    const Gdiplus::Status status = m_surface->bitmap->Save(stream, &kPngEncoder, nullptr);
    if (status != Gdiplus::Ok) return StatusText("writing the PNG", status);
    std::string file;
    if (FAILED(StreamBytes(stream, file))) return "cannot read the PNG from memory";
    return PutImageFile(path, file);
}

}  // namespace aehost

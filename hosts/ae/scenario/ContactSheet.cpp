/*
 * Draws the contact sheet with Cairo on one image surface owned through Surface, which destroys it
 * with the sheet. The constructor paints the whole layout in the background grey. Each Add fills
 * one grid cell with a checkerboard, paints the frame over it scaled and clipped to the thumbnail,
 * and draws the label beneath. Write encodes the surface as PNG in memory and passes the bytes to
 * PutImageFile.
 */
#include "ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ContactSheetDrawing.h"
#include "aehost/ImageFiles.h"
#include "aehost/UiWindows.h"

namespace aehost {

namespace {

// Cairo's ARGB32 is premultiplied, one native-endian word per pixel.
cairo_surface_t* FrameSurface(const HostImage& frame) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    // Cairo must finish pending drawing before its pixel memory is written directly; mark_dirty
    // afterwards tells it the memory changed.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(stride) * y);
        // Source rows are packed at width × 4 bytes with alpha first, while surface rows are
        // stride bytes apart, so each row is addressed on its own.
        const unsigned char* src = &frame.pixels[std::size_t(y) * std::size_t(frame.width) * 4];
        for (int x = 0; x < frame.width; ++x, src += 4) {
            const unsigned a = src[0];
            // Premultiplies with rounding: colour 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100, and alpha 255 leaves the colour unchanged.
            const auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pre(src[1]) << 16 | pre(src[2]) << 8 | pre(src[3]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void Checkerboard(cairo_t* cr, double x, double y, int width, int height) {
    ForEachSheetCheckerSquare(width, height, [&](int cx, int cy, int w, int h, double shade) {
        cairo_set_source_rgb(cr, shade, shade, shade);
        cairo_rectangle(cr, x + cx, y + cy, w, h);
        cairo_fill(cr);
    });
}

// The label is cut at the cell's width.
void DrawLabel(cairo_t* cr, double x, double y, int width, const std::string& text) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, kSheetLabelHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    ForEachSheetLabelSquare(text, width, [&](double sx, double sy, double size) {
        cairo_rectangle(cr, x + sx, y + sy, size, size);
    });
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

struct ContactSheet::Surface {
    cairo_surface_t* surface;
    ~Surface() { cairo_surface_destroy(surface); }
};

ContactSheet::ContactSheet(const SheetLayout& layout)
    : m_layout(layout),
      m_surface(
          new Surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.Width(), layout.Height())}) {
    cairo_t* cr = cairo_create(m_surface->surface);
    cairo_set_source_rgb(cr, kBackground, kBackground, kBackground);
    cairo_paint(cr);
    cairo_destroy(cr);
}

ContactSheet::~ContactSheet() = default;

void ContactSheet::Add(int index, const HostImage& frame, const std::string& label) {
    // Cells run row by row: with 3 columns and thumbnails 160 wide (cell 168), index 5 sits in
    // column 2, row 1, so x = 2 × 168 + 4 = 340.
    const double x = (index % m_layout.columns) * m_layout.CellWidth() + kSheetPadding;
    const double y = (index / m_layout.columns) * m_layout.CellHeight() + kSheetPadding;
    cairo_t* cr = cairo_create(m_surface->surface);
    Checkerboard(cr, x, y, m_layout.thumbnailWidth, m_layout.thumbnailHeight);
    cairo_surface_t* picture = FrameSurface(frame);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, m_layout.thumbnailWidth, m_layout.thumbnailHeight);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Translating before scaling puts the frame's corner at the cell corner; a 320-pixel-wide
    // frame in a 160 thumbnail is scaled by 0.5.
    cairo_scale(cr, double(m_layout.thumbnailWidth) / frame.width,
                double(m_layout.thumbnailHeight) / frame.height);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
    DrawLabel(cr, x, y + m_layout.thumbnailHeight + kLabelGap, m_layout.thumbnailWidth, label);
    cairo_destroy(cr);
}

std::string ContactSheet::Write(const std::string& path) const {
    // Encoded in memory, then put in place whole.
    std::string file;
    const std::string error = EncodeSurfacePng(m_surface->surface, file);
    return error.empty() ? PutImageFile(path, file) : error;
}

}  // namespace aehost

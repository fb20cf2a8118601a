#include "ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace aehost {

namespace {

constexpr double kBackground = 0.16;
constexpr double kCheckerLight = 0.75, kCheckerDark = 0.55;
constexpr int kCheckerSize = 8;
// Labels are drawn in a built-in 5 x 7 pixel font: the sheet looks the same on every machine and no font
// files or font caches are involved. Rows top first, bit 4 the leftmost column.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
};
constexpr int kGlyphColumns = 5, kGlyphAdvance = 6;
constexpr double kLabelPixel = 2.0;  // halved when the label would not fit the cell
constexpr double kLabelGap = 2.0;    // between the thumbnail and the label

// Cairo's ARGB32 is premultiplied, one native-endian word per pixel.
cairo_surface_t* FrameSurface(const HostImage& frame) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(stride) * y);
        const unsigned char* src = &frame.pixels[std::size_t(y) * std::size_t(frame.width) * 4];
        for (int x = 0; x < frame.width; ++x, src += 4) {
            const unsigned a = src[0];
            const auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pre(src[1]) << 16 | pre(src[2]) << 8 | pre(src[3]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void Checkerboard(cairo_t* cr, double x, double y, int width, int height) {
    for (int cy = 0; cy < height; cy += kCheckerSize)
        for (int cx = 0; cx < width; cx += kCheckerSize) {
            const double shade = ((cx + cy) / kCheckerSize) % 2 == 0 ? kCheckerLight : kCheckerDark;
            cairo_set_source_rgb(cr, shade, shade, shade);
            cairo_rectangle(cr, x + cx, y + cy, std::min(kCheckerSize, width - cx),
                            std::min(kCheckerSize, height - cy));
            cairo_fill(cr);
        }
}

const Glyph* GlyphOf(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == c) return &glyph;
    return nullptr;  // drawn as a blank
}

// The label is cut at the cell's width.
void DrawLabel(cairo_t* cr, double x, double y, int width, const std::string& text) {
    const double pixel =
        double(text.size()) * kGlyphAdvance * kLabelPixel <= width ? kLabelPixel : kLabelPixel / 2;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, kSheetLabelHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        if (glyph == nullptr) continue;
        for (std::size_t row = 0; row < glyph->rows.size(); ++row)
            for (int column = 0; column < kGlyphColumns; ++column)
                if (glyph->rows[row] & (0x10 >> column))
                    cairo_rectangle(cr, x + (double(i) * kGlyphAdvance + column) * pixel,
                                    y + double(row) * pixel, pixel, pixel);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

struct ContactSheet::Surface {
    cairo_surface_t* surface;
    ~Surface() { cairo_surface_destroy(surface); }
};

SheetLayout LayoutSheet(int count, int width, int height, int columns, int thumbnailWidth) {
    SheetLayout layout;
    count = std::max(count, 1);
    layout.columns = columns > 0 ? std::min(columns, count) : int(std::ceil(std::sqrt(double(count))));
    layout.rows = (count + layout.columns - 1) / layout.columns;
    layout.thumbnailWidth = thumbnailWidth > 0 ? thumbnailWidth : std::min(width, kDefaultThumbnailWidth);
    layout.thumbnailHeight = std::max(1, int(std::lround(double(height) * layout.thumbnailWidth / width)));
    return layout;
}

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
    const double x = (index % m_layout.columns) * m_layout.CellWidth() + kSheetPadding;
    const double y = (index / m_layout.columns) * m_layout.CellHeight() + kSheetPadding;
    cairo_t* cr = cairo_create(m_surface->surface);
    Checkerboard(cr, x, y, m_layout.thumbnailWidth, m_layout.thumbnailHeight);
    cairo_surface_t* picture = FrameSurface(frame);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, m_layout.thumbnailWidth, m_layout.thumbnailHeight);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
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
    const cairo_status_t status = cairo_surface_write_to_png(m_surface->surface, path.c_str());
    return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace aehost

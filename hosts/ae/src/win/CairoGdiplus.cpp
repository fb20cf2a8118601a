// The Cairo subset of cairo.h drawn with GDI+: a surface is a pixel buffer of its own that a GDI+ bitmap
// draws into in place; a context keeps Cairo's drawing state (source, line, fill rule, font, path) and
// a GDI+ graphics object for the clip and the transform.
#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "cairo.h"
#include "platform/OX_WideText.h"

namespace {

// GDI+'s built-in PNG encoder.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// GDI+ is started once for the process, before the first surface, and left running: surfaces may
// outlive any object that could stop it.
void StartGdiplus() {
    // The function-local static runs the startup once, even across threads. The token is dropped,
    // so GdiplusShutdown is never called, and a failed startup is not reported to anyone.
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    (void)started;
}

// A null text becomes the empty string, so measuring or drawing null measures or draws nothing.
std::wstring Wide(const char* utf8) {
    return utf8 != nullptr ? Utf8ToWide(utf8) : std::wstring();
}

// Clamps to [0, 1], then rounds to 0..255. For example, 0.5 gives 128 (127.5 rounded away from
// zero), and 1.2 and 1.0 both give 255.
BYTE Channel(double value) {
    return static_cast<BYTE>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// Fill, stroke and text always use the colour fields. For an image source,
// cairo_set_source_surface resets those fields to opaque black.
struct Source {
    double red = 0, green = 0, blue = 0, alpha = 1;
    cairo_surface_t* image = nullptr;  // painted at (x, y) when set
    double x = 0, y = 0;
};

// What cairo_save keeps besides the graphics object's clip and transform.
struct ContextState {
    Source source;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
    // The line width and font size below start at Cairo's own defaults.
    double lineWidth = 2;
    cairo_line_cap_t lineCap = CAIRO_LINE_CAP_BUTT;
    double fontSize = 10;
    // The token from Graphics::Save. It is set just before cairo_save pushes, so only the pushed
    // copies carry a meaningful value.
    Gdiplus::GraphicsState saved = 0;
};

}  // namespace

// Pixels are 32-bit premultiplied ARGB, one uint32 each, with rows packed at exactly width × 4
// bytes.
struct _cairo_surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // The bitmap reads and writes the vector's storage in place, so the pixels must never be
    // resized or reassigned while it lives. It is declared after pixels, so it is destroyed first.
    std::unique_ptr<Gdiplus::Bitmap> bitmap;  // over `pixels`
};

struct _cairo {
    cairo_surface_t* target = nullptr;
    std::unique_ptr<Gdiplus::Graphics> graphics;
    ContextState state;
    std::vector<ContextState> stack;
    std::vector<std::vector<Gdiplus::PointF>> figures;  // the path: open figures, as Cairo builds them
    std::vector<Gdiplus::RectF> rectangles;             // closed figures
    // Set by move_to, line_to and rectangle. show_text starts there and moves it right by the
    // text's width.
    Gdiplus::PointF current{0, 0};
};

namespace {

// The extra alpha multiplies the source's own alpha; cairo_paint_with_alpha uses it.
Gdiplus::Color SourceColour(const cairo_t* cr, double alpha = 1) {
    const Source& s = cr->state.source;
    return Gdiplus::Color(Channel(s.alpha * alpha), Channel(s.red), Channel(s.green), Channel(s.blue));
}

// Open figures go in first and rectangles after, in whatever order they were made. The context's
// path is then cleared, as Cairo's fill, stroke and clip consume it.
std::unique_ptr<Gdiplus::GraphicsPath> TakePath(cairo_t* cr) {
    auto path = std::make_unique<Gdiplus::GraphicsPath>(cr->state.fillRule == CAIRO_FILL_RULE_EVEN_ODD
                                                            ? Gdiplus::FillModeAlternate
                                                            : Gdiplus::FillModeWinding);
    for (const auto& figure : cr->figures) {
        // A figure holding only its starting point has no segment to draw, and AddLines needs two
        // points.
        if (figure.size() < 2) continue;
        path->StartFigure();
        path->AddLines(figure.data(), static_cast<INT>(figure.size()));
    }
    for (const Gdiplus::RectF& rect : cr->rectangles) path->AddRectangle(rect);
    cairo_new_path(cr);
    return path;
}

// Only SOURCE replaces the target's pixels; every other operator composites as OVER.
void ApplyOperator(cairo_t* cr) {
    cr->graphics->SetCompositingMode(cr->state.op == CAIRO_OPERATOR_SOURCE
                                         ? Gdiplus::CompositingModeSourceCopy
                                         : Gdiplus::CompositingModeSourceOver);
}

}  // namespace

extern "C" {

// The format is ignored, so every surface is premultiplied ARGB32. A width or height below 1
// becomes 1: a 0 × 0 request yields a 1 × 1 surface.
cairo_surface_t* cairo_image_surface_create(cairo_format_t, int width, int height) {
    StartGdiplus();
    auto* surface = new _cairo_surface;
    surface->width = std::max(width, 1);
    surface->height = std::max(height, 1);
    // Every pixel starts as zero, which is transparent black.
    surface->pixels.assign(std::size_t(surface->width) * std::size_t(surface->height), 0);
    surface->bitmap = std::make_unique<Gdiplus::Bitmap>(surface->width, surface->height, surface->width * 4,
                                                        PixelFormat32bppPARGB,
                                                        reinterpret_cast<BYTE*>(surface->pixels.data()));
    return surface;
}

unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
    return reinterpret_cast<unsigned char*>(surface->pixels.data());
}

int cairo_image_surface_get_stride(cairo_surface_t* surface) {
    return surface->width * 4;
}

// GDI+ draws into the buffer itself: each drawing call is flushed (below), so nothing waits here.
void cairo_surface_flush(cairo_surface_t*) {}

// The bitmap draws from the buffer itself, so writes made through cairo_image_surface_get_data are
// seen with no notice.
void cairo_surface_mark_dirty(cairo_surface_t*) {}

// The surface is deleted at once with no reference count. Any context still drawing on it must be
// destroyed first, since its Graphics holds this bitmap.
void cairo_surface_destroy(cairo_surface_t* surface) {
    delete surface;
}

// Encodes the whole bitmap to PNG in a memory stream, copies the bytes out, and hands them to
// write_func in a single call. Whatever status write_func returns is returned unchanged.
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface, cairo_write_func_t write_func,
                                                 void* closure) {
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory block when it is released.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return CAIRO_STATUS_NO_MEMORY;
    // Releases the stream on every return path below.
    const std::unique_ptr<IStream, void (*)(IStream*)> held(stream, [](IStream* s) { s->Release(); });
    if (surface->bitmap->Save(stream, &kPngEncoder, nullptr) != Gdiplus::Ok) return CAIRO_STATUS_WRITE_ERROR;
    std::string file;
    if (FAILED(aehost::StreamBytes(stream, file))) return CAIRO_STATUS_NO_MEMORY;
    return write_func(closure, reinterpret_cast<const unsigned char*>(file.data()),
                      static_cast<unsigned int>(file.size()));
}

// Cairo's own texts for the statuses the stand-in gives.
const char* cairo_status_to_string(cairo_status_t status) {
    switch (status) {
        case CAIRO_STATUS_SUCCESS:
            return "no error has occurred";
        case CAIRO_STATUS_NO_MEMORY:
            return "out of memory";
        case CAIRO_STATUS_WRITE_ERROR:
            return "error while writing to output stream";
    }
    // Any status not listed above gets this generic text.
    return "invalid status";
}

cairo_t* cairo_create(cairo_surface_t* target) {
    auto* cr = new _cairo;
    cr->target = target;
    // The context draws into the target's bitmap, so the target must outlive the context.
    cr->graphics = std::make_unique<Gdiplus::Graphics>(target->bitmap.get());
    cr->graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Cairo's pixel i covers [i, i + 1]: GDI+ takes pixel centres at half coordinates this way.
    cr->graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    cr->graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    return cr;
}

void cairo_destroy(cairo_t* cr) {
    delete cr;
}

cairo_surface_t* cairo_get_target(cairo_t* cr) {
    return cr->target;
}

void cairo_save(cairo_t* cr) {
    // The token is stored before the push so the pushed copy carries it, and cairo_restore reads
    // it back from that copy.
    cr->state.saved = cr->graphics->Save();
    cr->stack.push_back(cr->state);
}

void cairo_restore(cairo_t* cr) {
    // A restore without a matching save changes nothing.
    if (cr->stack.empty()) return;
    cr->state = cr->stack.back();
    cr->stack.pop_back();
    // GDI+ brings back the clip and transform. The path is not saved state, so it stays as it was.
    cr->graphics->Restore(cr->state.saved);
}

void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue) {
    cairo_set_source_rgba(cr, red, green, blue, 1);
}

void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
    // A colour source clears any image source set before it.
    cr->state.source = Source{red, green, blue, alpha};
}

void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    cr->state.source = Source{};
    cr->state.source.image = surface;
    cr->state.source.x = x;
    cr->state.source.y = y;
}

void cairo_set_operator(cairo_t* cr, cairo_operator_t op) {
    cr->state.op = op;
}

void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t rule) {
    cr->state.fillRule = rule;
}

void cairo_set_line_width(cairo_t* cr, double width) {
    cr->state.lineWidth = width;
}

void cairo_set_line_cap(cairo_t* cr, cairo_line_cap_t cap) {
    cr->state.lineCap = cap;
}

// Only the figures are cleared; the current point stays where it was.
void cairo_new_path(cairo_t* cr) {
    cr->figures.clear();
    cr->rectangles.clear();
}

void cairo_move_to(cairo_t* cr, double x, double y) {
    cr->current = Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y));
    cr->figures.push_back({cr->current});
}

// Without a current figure a line starts one, as in Cairo.
void cairo_line_to(cairo_t* cr, double x, double y) {
    cr->current = Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y));
    // The new figure holds only this point, so a lone line_to draws nothing until another point
    // follows.
    if (cr->figures.empty()) cr->figures.emplace_back();
    cr->figures.back().push_back(cr->current);
}

void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
    cr->rectangles.emplace_back(Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width),
                                Gdiplus::REAL(height));
    // The open figures are left untouched, so a later line_to extends the last open figure.
    cr->current = Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y));
}

void cairo_fill(cairo_t* cr) {
    const auto path = TakePath(cr);
    ApplyOperator(cr);
    Gdiplus::SolidBrush brush(SourceColour(cr));
    // The path has already been consumed. The flush that follows makes the filled pixels present
    // in the buffer when the call returns.
    cr->graphics->FillPath(&brush, path.get());
    cr->graphics->Flush(Gdiplus::FlushIntentionSync);
}

void cairo_stroke(cairo_t* cr) {
    const auto path = TakePath(cr);
    ApplyOperator(cr);
    // The pen width is in user units, so the transform scales it as well.
    Gdiplus::Pen pen(SourceColour(cr), Gdiplus::REAL(cr->state.lineWidth));
    const Gdiplus::LineCap cap = cr->state.lineCap == CAIRO_LINE_CAP_SQUARE  ? Gdiplus::LineCapSquare
                                 : cr->state.lineCap == CAIRO_LINE_CAP_ROUND ? Gdiplus::LineCapRound
                                                                             : Gdiplus::LineCapFlat;
    // No dash pattern is ever set, so the dash cap has no effect.
    pen.SetLineCap(cap, cap, Gdiplus::DashCapFlat);
    cr->graphics->DrawPath(&pen, path.get());
    cr->graphics->Flush(Gdiplus::FlushIntentionSync);
}

void cairo_paint(cairo_t* cr) {
    cairo_paint_with_alpha(cr, 1);
}

// A colour source fills the clip; an image source is drawn at its place, its alpha scaled.
void cairo_paint_with_alpha(cairo_t* cr, double alpha) {
    ApplyOperator(cr);
    const Source& source = cr->state.source;
    if (source.image == nullptr) {
        Gdiplus::SolidBrush brush(SourceColour(cr, alpha));
        Gdiplus::RectF bounds;
        // With no clip set, the bounds are the whole surface in user coordinates.
        cr->graphics->GetVisibleClipBounds(&bounds);
        cr->graphics->FillRectangle(&brush, bounds);
    } else {
        // The matrix multiplies only alpha and keeps the colour channels, so alpha 0.5 draws the
        // image at half its opacity.
        Gdiplus::ColorMatrix scale = {{{1, 0, 0, 0, 0},
                                       {0, 1, 0, 0, 0},
                                       {0, 0, 1, 0, 0},
                                       {0, 0, 0, Gdiplus::REAL(alpha), 0},
                                       {0, 0, 0, 0, 1}}};
        Gdiplus::ImageAttributes attributes;
        attributes.SetColorMatrix(&scale);
        const int w = source.image->width, h = source.image->height;
        const Gdiplus::RectF place(Gdiplus::REAL(source.x), Gdiplus::REAL(source.y), Gdiplus::REAL(w),
                                   Gdiplus::REAL(h));
        // The whole source surface is drawn at its own size, with its corner at (x, y), under the
        // present transform.
        cr->graphics->DrawImage(source.image->bitmap.get(), place, 0, 0, Gdiplus::REAL(w), Gdiplus::REAL(h),
                                Gdiplus::UnitPixel, &attributes);
    }
    cr->graphics->Flush(Gdiplus::FlushIntentionSync);
}

void cairo_clip(cairo_t* cr) {
    const auto path = TakePath(cr);
    // Intersects with the present clip, so each cairo_clip can only narrow the drawable area;
    // cairo_reset_clip widens it again.
    cr->graphics->SetClip(path.get(), Gdiplus::CombineModeIntersect);
}

void cairo_reset_clip(cairo_t* cr) {
    cr->graphics->ResetClip();
}

void cairo_clip_extents(cairo_t* cr, double* x1, double* y1, double* x2, double* y2) {
    Gdiplus::RectF bounds;
    // The corners come from the visible clip bounds in user coordinates; x2 and y2 are the far
    // edges.
    cr->graphics->GetVisibleClipBounds(&bounds);
    *x1 = bounds.X, *y1 = bounds.Y, *x2 = bounds.X + bounds.Width, *y2 = bounds.Y + bounds.Height;
}

void cairo_matrix_init(cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0,
                       double y0) {
    *matrix = cairo_matrix_t{xx, yx, xy, yy, x0, y0};
}

// Cairo applies the new matrix before the present one: GDI+'s prepend order.
void cairo_transform(cairo_t* cr, const cairo_matrix_t* m) {
    // Both libraries map x' = xx·x + xy·y + x0 and y' = yx·x + yy·y + y0. GDI+ takes the terms in
    // the order m11, m12, m21, m22, dx, dy, which is Cairo's xx, yx, xy, yy, x0, y0.
    const Gdiplus::Matrix matrix(Gdiplus::REAL(m->xx), Gdiplus::REAL(m->yx), Gdiplus::REAL(m->xy),
                                 Gdiplus::REAL(m->yy), Gdiplus::REAL(m->x0), Gdiplus::REAL(m->y0));
    cr->graphics->MultiplyTransform(&matrix, Gdiplus::MatrixOrderPrepend);
}

void cairo_identity_matrix(cairo_t* cr) {
    // Sets the transform back to identity and leaves the clip as it is.
    cr->graphics->ResetTransform();
}

// One sans-serif face serves every text of the host's windows.
void cairo_select_font_face(cairo_t*, const char*, cairo_font_slant_t, cairo_font_weight_t) {}

void cairo_set_font_size(cairo_t* cr, double size) {
    cr->state.fontSize = size;
}

namespace {

// The first family the system has: Tahoma on Windows and with wine's own fonts; DejaVu Sans where wine
// finds only the Debian system's fonts.
constexpr const wchar_t* kFontFamilies[] = {L"Tahoma", L"DejaVu Sans", L"Arial"};

std::unique_ptr<Gdiplus::FontFamily> SansSerifFamily() {
    for (const wchar_t* name : kFontFamilies) {
        auto family = std::make_unique<Gdiplus::FontFamily>(name);
        if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
    }
    // When no family in the list is available, a Tahoma family is returned anyway, with its status
    // left unchecked.
    return std::make_unique<Gdiplus::FontFamily>(kFontFamilies[0]);
}

struct TextLayout {
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::unique_ptr<Gdiplus::Font> font;
    std::unique_ptr<Gdiplus::StringFormat> format;
    Gdiplus::RectF box;
    double ascent = 0;
};

TextLayout LayOut(cairo_t* cr, const std::wstring& text) {
    TextLayout layout;
    layout.family = SansSerifFamily();
    // UnitPixel makes the size count pixels in user space, like Cairo's font size.
    layout.font = std::make_unique<Gdiplus::Font>(layout.family.get(), Gdiplus::REAL(cr->state.fontSize),
                                                  Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    // NoClip lets glyphs draw past the measured box. MeasureTrailingSpaces keeps trailing spaces
    // in the width, so a text ending in a space also advances past it.
    layout.format = std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormatFlagsNoClip |
                                                            Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    const double em = layout.family->GetEmHeight(Gdiplus::FontStyleRegular);
    // The ascent is size × cell ascent ÷ em height. For example, em 2048 with cell ascent 1536 at
    // size 12 gives 9 pixels. A zero em height leaves the ascent at 0.
    layout.ascent =
        em > 0 ? cr->state.fontSize * layout.family->GetCellAscent(Gdiplus::FontStyleRegular) / em : 0;
    // Measured from the origin; the box's width later serves as the advance and its height as the
    // extents' height.
    cr->graphics->MeasureString(text.c_str(), INT(text.size()), layout.font.get(), Gdiplus::PointF(0, 0),
                                layout.format.get(), &layout.box);
    return layout;
}

}  // namespace

void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
    const TextLayout layout = LayOut(cr, Wide(utf8));
    *extents =
        cairo_text_extents_t{0, -layout.ascent, layout.box.Width, layout.box.Height, layout.box.Width, 0};
}

void cairo_show_text(cairo_t* cr, const char* utf8) {
    const std::wstring text = Wide(utf8);
    const TextLayout layout = LayOut(cr, text);
    ApplyOperator(cr);
    Gdiplus::SolidBrush brush(SourceColour(cr));
    // Cairo draws text on the baseline at the current point, but GDI+ draws from the top-left
    // corner, so the point is raised by the ascent.
    const Gdiplus::PointF topLeft(cr->current.X, cr->current.Y - Gdiplus::REAL(layout.ascent));
    cr->graphics->DrawString(text.c_str(), INT(text.size()), layout.font.get(), topLeft, layout.format.get(),
                             &brush);
    cr->graphics->Flush(Gdiplus::FlushIntentionSync);
    // Moves the current point along x only, by the measured width in user units.
    cr->current.X += Gdiplus::REAL(layout.box.Width);
}

}  // extern "C"

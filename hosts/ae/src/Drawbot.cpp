// The DRAWBOT suites rasterized with Cairo, the custom-UI and application suites, and the event callbacks
// of the host's windows.
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "aehost/CameraProjection.h"
#include "aehost/UiWindows.h"

namespace aehost {

namespace {

// Set by the UiHost constructor and cleared by its destructor. Every callback that needs the
// host's windows or records goes through it and, while it is null, answers an error or a neutral
// result.
UiHost* activeUi = nullptr;
// Objects made by NewObject minus those freed by ReleaseObject, read back through
// UiHost::LiveObjects; a count above zero means some handles are still unreleased.
long liveObjects = 0;

// What a supplier makes: pens, brushes, fonts, paths and images share one record.
struct DrawObject {
    // Pens and brushes use colour; pens and fonts use size.
    DRAWBOT_ColorRGBA colour{};
    float size = 0;
    // A true flag marks a move and false a line to the point; Replay turns the list into Cairo
    // calls.
    std::vector<std::pair<bool, DRAWBOT_PointF32>> path;  // (move, point)
    // Owned Cairo surface, set only for images and destroyed by ReleaseObject.
    cairo_surface_t* image = nullptr;
};

// Handles are raw DrawObject pointers; any ref passed in is taken to be one.
DrawObject* Obj(DRAWBOT_ObjectRef ref) {
    return reinterpret_cast<DrawObject*>(ref);
}
DRAWBOT_ObjectRef NewObject() {
    ++liveObjects;
    return reinterpret_cast<DRAWBOT_ObjectRef>(new DrawObject);
}
// Draw, supplier and surface refs are all the UiWindow pointer that GetDrawingReference hands out.
UiWindow* Win(void* ref) {
    return static_cast<UiWindow*>(ref);
}
cairo_t* Cr(DRAWBOT_SurfaceRef surface) {
    return Win(surface)->Cairo();
}
void Source(cairo_t* cr, const DRAWBOT_ColorRGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// The supplier is the same pointer as the draw ref; supplier functions ignore it.
PF_Err GetSupplier(DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* supplier) {
    if (ref == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *supplier = reinterpret_cast<DRAWBOT_SupplierRef>(ref);
    return PF_Err_NONE;
}
PF_Err GetSurface(DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* surface) {
    if (ref == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *surface = reinterpret_cast<DRAWBOT_SurfaceRef>(ref);
    return PF_Err_NONE;
}

// The colour is copied by value, so the caller's struct need not outlive the pen.
PF_Err NewPen(DRAWBOT_SupplierRef, const DRAWBOT_ColorRGBA* colour, float size, DRAWBOT_PenRef* pen) {
    *pen = NewObject();
    Obj(*pen)->colour = *colour;
    Obj(*pen)->size = size;
    return PF_Err_NONE;
}
PF_Err NewBrush(DRAWBOT_SupplierRef, const DRAWBOT_ColorRGBA* colour, DRAWBOT_BrushRef* brush) {
    *brush = NewObject();
    Obj(*brush)->colour = *colour;
    return PF_Err_NONE;
}
// Fills three capability slots of the supplier suite, each answering true.
PF_Err Yes(DRAWBOT_SupplierRef, PF_Boolean* answer) {
    *answer = 1;
    return PF_Err_NONE;
}
constexpr float kDefaultFontSize = 12;
PF_Err DefaultFontSize(DRAWBOT_SupplierRef, float* size) {
    *size = kDefaultFontSize;
    return PF_Err_NONE;
}
PF_Err NewFont(DRAWBOT_SupplierRef, float size, DRAWBOT_FontRef* font) {
    *font = NewObject();
    Obj(*font)->size = size;
    return PF_Err_NONE;
}
PF_Err NewPath(DRAWBOT_SupplierRef, DRAWBOT_PathRef* path) {
    *path = NewObject();
    return PF_Err_NONE;
}

// BGRA bytes (straight or premultiplied) into Cairo's premultiplied ARGB words.
PF_Err NewImage(DRAWBOT_SupplierRef, A_long width, A_long height, A_long rowBytes, DRAWBOT_PixelLayout layout,
                const void* data, DRAWBOT_ImageRef* image) {
    // Accepts only the two 32-bit BGR layouts, and needs rows at least width × 4 bytes long.
    const bool straight = layout == kDRAWBOT_PixelLayout_32BGR_Straight;
    if (data == nullptr || width <= 0 || height <= 0 || rowBytes < width * 4 ||
        (!straight && layout != kDRAWBOT_PixelLayout_32BGR_Premul))
        return PF_Err_BAD_CALLBACK_PARAM;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Source rows advance by rowBytes and destination rows by Cairo's stride, which may be
        // wider than width × 4.
        const auto* in = static_cast<const unsigned char*>(data) + static_cast<std::size_t>(y) * rowBytes;
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Each source pixel is four bytes in the order blue, green, red, alpha.
            const unsigned b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2], a = in[4 * x + 3];
            // Straight colour is multiplied by alpha with rounding: c = 200 and a = 128 give
            // (25600 + 127) / 255 = 100. Premultiplied input is only clamped to alpha, since Cairo
            // allows no channel above it.
            const auto pm = [&](unsigned c) { return straight ? (c * a + 127) / 255 : std::min(c, a); };
            // Packed into one native 32-bit word as Cairo's ARGB32 expects, with alpha in the top
            // byte and blue in the lowest.
            row[x] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
        }
    }
    // Tells Cairo its pixels changed outside its own drawing calls.
    cairo_surface_mark_dirty(surface);
    *image = NewObject();
    Obj(*image)->image = surface;
    return PF_Err_NONE;
}

PF_Err ReleaseObject(DRAWBOT_ObjectRef object) {
    if (object == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Only image objects own a Cairo surface.
    if (Obj(object)->image != nullptr) cairo_surface_destroy(Obj(object)->image);
    delete Obj(object);
    --liveObjects;
    return PF_Err_NONE;
}

// Push and Pop map to cairo_save and cairo_restore and must pair up; they bracket clips,
// transforms and source changes.
PF_Err Push(DRAWBOT_SurfaceRef surface) {
    cairo_save(Cr(surface));
    return PF_Err_NONE;
}
PF_Err Pop(DRAWBOT_SurfaceRef surface) {
    cairo_restore(Cr(surface));
    return PF_Err_NONE;
}
PF_Err PaintRect(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* colour, const DRAWBOT_RectF32* rect) {
    cairo_t* cr = Cr(surface);
    Source(cr, *colour);
    cairo_rectangle(cr, rect->left, rect->top, rect->width, rect->height);
    cairo_fill(cr);
    return PF_Err_NONE;
}
// Starts a fresh Cairo path on each call, so one path object can be drawn any number of times;
// fill and stroke consume only the replayed copy.
void Replay(cairo_t* cr, const DrawObject& path) {
    cairo_new_path(cr);
    for (const auto& [move, p] : path.path) {
        if (move)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
}
PF_Err FillPath(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                DRAWBOT_FillType fill) {
    cairo_t* cr = Cr(surface);
    Replay(cr, *Obj(path));
    // Even-odd is used only when asked for; every other fill type uses the winding rule.
    cairo_set_fill_rule(
        cr, fill == kDRAWBOT_FillType_EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    Source(cr, Obj(brush)->colour);
    cairo_fill(cr);
    return PF_Err_NONE;
}
PF_Err FramePath(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path) {
    cairo_t* cr = Cr(surface);
    Replay(cr, *Obj(path));
    cairo_set_line_width(cr, Obj(pen)->size);
    // Square caps extend each open end by half the pen width.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    Source(cr, Obj(pen)->colour);
    cairo_stroke(cr);
    return PF_Err_NONE;
}
// Intersects the current clip, so only a later Pop widens it again.
PF_Err Clip(DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef, const DRAWBOT_Rect32* rect) {
    cairo_t* cr = Cr(surface);
    cairo_rectangle(cr, rect->left, rect->top, rect->width, rect->height);
    cairo_clip(cr);
    return PF_Err_NONE;
}
// Floors the corner and rounds the size up: x1 = 10 and x2 = 20.2 give left 10 and width 11.
PF_Err ClipBounds(DRAWBOT_SurfaceRef surface, DRAWBOT_Rect32* bounds) {
    double x1, y1, x2, y2;
    cairo_clip_extents(Cr(surface), &x1, &y1, &x2, &y2);
    *bounds = {static_cast<A_long>(std::floor(x1)), static_cast<A_long>(std::floor(y1)),
               static_cast<A_long>(std::ceil(x2 - x1)), static_cast<A_long>(std::ceil(y2 - y1))};
    return PF_Err_NONE;
}
// DRAWBOT rows (a, b), (c, d), (tx, ty) become Cairo's xx = a, yx = b, xy = c, yy = d, x0 = tx, y0
// = ty, the same row-vector map. It is composed onto the current transform rather than replacing
// it.
PF_Err Transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* m) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m->mat[0][0], m->mat[0][1], m->mat[1][0], m->mat[1][1], m->mat[2][0],
                      m->mat[2][1]);
    cairo_transform(Cr(surface), &matrix);
    return PF_Err_NONE;
}
// Encodes each 16-bit unit on its own in one to three bytes: 0x41 gives 41, 0xE9 gives C3 A9, and
// 0x20AC gives E2 82 AC. A null pointer gives an empty string.
std::string Utf8(const A_u_short* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const unsigned c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
PF_Err DrawString(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                  const A_u_short* text, const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment alignment,
                  DRAWBOT_TextTruncation, float) {
    cairo_t* cr = Cr(surface);
    // Text always uses a sans-serif face at the font object's size; the truncation argument and
    // the final width argument are ignored.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, Obj(font)->size);
    const std::string utf8 = Utf8(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    // Alignment shifts the start left by the advance width: text with an advance of 40 drawn at x
    // = 100 starts at 80 when centred and at 60 when right-aligned.
    const double shift = alignment == kDRAWBOT_TextAlignment_Center  ? extents.x_advance / 2
                         : alignment == kDRAWBOT_TextAlignment_Right ? extents.x_advance
                                                                     : 0;
    Source(cr, Obj(brush)->colour);
    cairo_move_to(cr, origin->x - shift, origin->y);
    cairo_show_text(cr, utf8.c_str());
    // cairo_show_text leaves a current point behind; clearing it keeps the next path from joining
    // this text.
    cairo_new_path(cr);
    return PF_Err_NONE;
}
PF_Err DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                 float opacity) {
    if (image == nullptr || Obj(image)->image == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    cairo_t* cr = Cr(surface);
    cairo_set_source_surface(cr, Obj(image)->image, origin->x, origin->y);
    // Opacity multiplies the image's alpha; Cairo takes it from 0 to 1.
    cairo_paint_with_alpha(cr, opacity);
    return PF_Err_NONE;
}
PF_Err Flush(DRAWBOT_SurfaceRef surface) {
    // Completes pending drawing on the window's target surface so its pixels can be read.
    cairo_surface_flush(cairo_get_target(Cr(surface)));
    return PF_Err_NONE;
}

PF_Err AddPoint(DRAWBOT_PathRef path, bool move, float x, float y) {
    if (path == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    Obj(path)->path.push_back({move, {x, y}});
    return PF_Err_NONE;
}
PF_Err MoveTo(DRAWBOT_PathRef path, float x, float y) {
    return AddPoint(path, true, x, y);
}
PF_Err LineTo(DRAWBOT_PathRef path, float x, float y) {
    return AddPoint(path, false, x, y);
}
// Curves and arcs are flattened into line segments.
PF_Err BezierTo(DRAWBOT_PathRef path, const DRAWBOT_PointF32* c1, const DRAWBOT_PointF32* c2,
                const DRAWBOT_PointF32* end) {
    // A curve needs a start point, so an empty path is an error; the last recorded point serves as
    // the start.
    if (path == nullptr || Obj(path)->path.empty()) return PF_Err_BAD_CALLBACK_PARAM;
    const DRAWBOT_PointF32 p0 = Obj(path)->path.back().second;
    constexpr int kSteps = 16;
    // Sixteen samples of the cubic Bernstein form at t = 1/16 through 1, the last landing exactly
    // on end; the start point is not repeated.
    for (int i = 1; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps, u = 1 - t;
        const float x = u * u * u * p0.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * end->x;
        const float y = u * u * u * p0.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * end->y;
        AddPoint(path, false, x, y);
    }
    return PF_Err_NONE;
}
// Five points: a move to the top-left, three more corners, and a line back to the top-left that
// closes the outline.
PF_Err AddRect(DRAWBOT_PathRef path, const DRAWBOT_RectF32* r) {
    AddPoint(path, true, r->left, r->top);
    AddPoint(path, false, r->left + r->width, r->top);
    AddPoint(path, false, r->left + r->width, r->top + r->height);
    AddPoint(path, false, r->left, r->top + r->height);
    return AddPoint(path, false, r->left, r->top);
}
PF_Err AddArc(DRAWBOT_PathRef path, const DRAWBOT_PointF32* centre, float radius, float startAngle,
              float sweep) {
    constexpr int kSteps = 32;
    constexpr float kRadians = 3.14159265f / 180;
    // Angles are in degrees and the sine is subtracted, so a positive sweep turns
    // counter-clockwise on the y-down screen: centre (0, 0), radius 10 and start 0 give (10, 0)
    // first and (0, -10) at 90°. The 33 points include both ends of the arc.
    for (int i = 0; i <= kSteps; ++i) {
        const float angle = (startAngle + sweep * i / kSteps) * kRadians;
        // The first point is a move only on an empty path; otherwise a line joins the current
        // point to the arc's start.
        AddPoint(path, i == 0 && Obj(path)->path.empty(), centre->x + radius * std::cos(angle),
                 centre->y - radius * std::sin(angle));
    }
    return PF_Err_NONE;
}
PF_Err ClosePath(DRAWBOT_PathRef path) {
    if (path == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto& points = Obj(path)->path;
    // Closes the latest subpath with a line back to its last move; a path with no move is left as
    // it is.
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        if (it->first) return AddPoint(path, false, it->second.x, it->second.y);
    }
    return PF_Err_NONE;
}

// --- custom UI and application suites
PF_Err GetDrawingReference(PF_ContextH context, DRAWBOT_DrawRef* drawRef) {
    *drawRef = nullptr;
    // Only the window currently being drawn gets a reference, and the context must resolve to that
    // same window; on failure drawRef stays null.
    if (activeUi == nullptr || activeUi->Drawing() == nullptr ||
        activeUi->FindWindow(context) != activeUi->Drawing())
        return PF_Err_BAD_CALLBACK_PARAM;
    *drawRef = reinterpret_cast<DRAWBOT_DrawRef>(activeUi->Drawing());
    return PF_Err_NONE;
}
// The overlay theme is fixed: light grey, a half-transparent black shadow offset by (1, 1),
// 1-pixel strokes and 4-pixel vertices.
PF_Err ThemeColour(DRAWBOT_ColorRGBA* colour) {
    *colour = {0.9f, 0.9f, 0.9f, 1};
    return PF_Err_NONE;
}
PF_Err ShadowColour(DRAWBOT_ColorRGBA* colour) {
    *colour = {0, 0, 0, 0.5f};
    return PF_Err_NONE;
}
PF_Err StrokeWidth(float* width) {
    *width = 1;
    return PF_Err_NONE;
}
PF_Err VertexSize(float* size) {
    *size = 4;
    return PF_Err_NONE;
}
PF_Err ShadowOffset(PF_Point* offset) {
    *offset = {1, 1};
    return PF_Err_NONE;
}
// Cursors are only recorded in call order, for later inspection.
PF_Err SetCursor(PF_CursorType cursor) {
    if (activeUi == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    activeUi->cursors.push_back(cursor);
    return PF_Err_NONE;
}
PF_Err InvalidateRect(PF_ContextH context, const PF_Rect* rect) {
    UiWindow* window = activeUi != nullptr ? activeUi->FindWindow(context) : nullptr;
    if (window == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // A null rect counts as invalidating the whole window.
    if (rect != nullptr)
        window->invalidatedRects.push_back(*rect);
    else
        ++window->wholeInvalidations;
    return PF_Err_NONE;
}
// Relative to the window whose event is running; outside events the desktop is the window.
PF_Err LocalToGlobal(const PF_Point* local, PF_Point* global) {
    UiWindow* window = activeUi != nullptr ? activeUi->EventWindow() : nullptr;
    const PF_Point origin = window != nullptr ? window->screenOrigin : PF_Point{0, 0};
    *global = {local->h + origin.h, local->v + origin.v};
    return PF_Err_NONE;
}
PF_Err GetMouse(PF_ContextH context, PF_Point* point) {
    UiWindow* window = activeUi != nullptr ? activeUi->FindWindow(context) : nullptr;
    if (window == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *point = window->mouse;
    return PF_Err_NONE;
}
// A cancelled picker answers an error and leaves the colour alone.
PF_Err ColourPicker(const A_char* title, const PF_PixelFloat* start, PF_Boolean, PF_PixelFloat* result) {
    if (start == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // With no UI host, the picker returns the start colour as if it had been accepted.
    if (activeUi == nullptr) {
        *result = *start;
        return PF_Err_NONE;
    }
    // Titles are recorded even for cancelled picks; when no pickedColour is preset, the start
    // colour comes back.
    activeUi->colourPickerTitles.emplace_back(title != nullptr ? title : "");
    if (activeUi->colourPickerCancels) return PF_Interrupt_CANCEL;
    *result = activeUi->pickedColour.value_or(*start);
    return PF_Err_NONE;
}
PF_Err SetProjectDirty() {
    if (activeUi != nullptr) ++activeUi->projectDirtied;
    return PF_Err_NONE;
}
// Saving succeeds and does nothing.
PF_Err SaveProject() {
    return PF_Err_NONE;
}
PF_Err RefreshAllWindows() {
    if (activeUi != nullptr) ++activeUi->allWindowsRefreshed;
    return PF_Err_NONE;
}
PF_Err UpdateParamUI(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef*) {
    if (activeUi != nullptr) activeUi->paramUiUpdates.push_back(index);
    return PF_Err_NONE;
}

// --- event callbacks: frame = source × zoom + origin; layer to composition by the window's matrix
constexpr double kFixedOne = 65536.0;
PF_Err SourceToFrame(void*, PF_ContextH context, PF_FixedPoint* pt) {
    UiWindow* w = activeUi != nullptr ? activeUi->FindWindow(context) : nullptr;
    if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // With x = 10.0 (655360), zoom 2 and origin.h 5: 655360 × 2 + 5 × 65536 gives 25.0 in fixed
    // point.
    pt->x = static_cast<PF_Fixed>(std::lround(pt->x * w->zoom + w->origin.h * kFixedOne));
    pt->y = static_cast<PF_Fixed>(std::lround(pt->y * w->zoom + w->origin.v * kFixedOne));
    return PF_Err_NONE;
}
PF_Err FrameToSource(void*, PF_ContextH context, PF_FixedPoint* pt) {
    UiWindow* w = activeUi != nullptr ? activeUi->FindWindow(context) : nullptr;
    if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Exact inverse of SourceToFrame: subtract the origin, then divide by the zoom.
    pt->x = static_cast<PF_Fixed>(std::lround((pt->x - w->origin.h * kFixedOne) / w->zoom));
    pt->y = static_cast<PF_Fixed>(std::lround((pt->y - w->origin.v * kFixedOne) / w->zoom));
    return PF_Err_NONE;
}
// Affine matrices keep the plain formulas, so 2D layers map exactly as they always have.
bool Apply(const PF_FloatMatrix& m, PF_FixedPoint* pt) {
    // Converts to pixels, maps the point and rounds back to the nearest fixed value. A projective
    // point behind the camera fails and leaves pt unchanged.
    double x = pt->x / kFixedOne, y = pt->y / kFixedOne;
    if (IsAffine(m)) {
        const double ax = x * m.mat[0][0] + y * m.mat[1][0] + m.mat[2][0];
        // ax holds the new x so that the y formula still reads the old x.
        y = x * m.mat[0][1] + y * m.mat[1][1] + m.mat[2][1], x = ax;
    } else if (!ProjectPoint(m, x, y)) {
        return false;
    }
    pt->x = static_cast<PF_Fixed>(std::lround(x * kFixedOne));
    pt->y = static_cast<PF_Fixed>(std::lround(y * kFixedOne));
    return true;
}
bool Invert(const PF_FloatMatrix& m, PF_FloatMatrix& out) {
    if (!IsAffine(m)) return InvertProjection(m, out);
    // Affine inverse: the 2×2 part is inverted by its determinant, then the translation becomes
    // -t·A⁻¹, so a pure translation by (5, 3) inverts to (-5, -3).
    const double det = m.mat[0][0] * m.mat[1][1] - m.mat[0][1] * m.mat[1][0];
    if (std::fabs(det) < 1e-12) return false;
    out = {};
    out.mat[0][0] = m.mat[1][1] / det;
    out.mat[0][1] = -m.mat[0][1] / det;
    out.mat[1][0] = -m.mat[1][0] / det;
    out.mat[1][1] = m.mat[0][0] / det;
    out.mat[2][0] = -(m.mat[2][0] * out.mat[0][0] + m.mat[2][1] * out.mat[1][0]);
    out.mat[2][1] = -(m.mat[2][0] * out.mat[0][1] + m.mat[2][1] * out.mat[1][1]);
    out.mat[2][2] = 1;
    return true;
}
// The window's layer to composition: a 3D layer as its composition's camera shows it (what the render
// draws), any other through the window's matrix.
bool WindowLayerToComp(PF_ContextH context, PF_FloatMatrix& out) {
    UiWindow* w = activeUi != nullptr ? activeUi->FindWindow(context) : nullptr;
    if (w == nullptr) return false;
    // A 3D layer whose comp is null makes LayerToCompProjection fail, so this returns false.
    if (w->layer != nullptr && w->layer->threeD) return LayerToCompProjection(*w->layer, out);
    out = w->layerToComp;
    return true;
}
// The two A_long arguments are ignored; only the context chooses the matrix.
PF_Err LayerToComp(void*, PF_ContextH context, A_long, A_long, PF_FixedPoint* pt) {
    PF_FloatMatrix m;
    return WindowLayerToComp(context, m) && Apply(m, pt) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err CompToLayer(void*, PF_ContextH context, A_long, A_long, PF_FixedPoint* pt) {
    PF_FloatMatrix m, inverse;
    return WindowLayerToComp(context, m) && Invert(m, inverse) && Apply(inverse, pt)
               ? PF_Err_NONE
               : PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err GetComp2Layer(void*, PF_ContextH context, A_long, A_long, A_long* exists, PF_FloatMatrix* matrix) {
    PF_FloatMatrix m;
    if (!WindowLayerToComp(context, m)) return PF_Err_BAD_CALLBACK_PARAM;
    *exists = Invert(m, *matrix) ? 1 : 0;
    return PF_Err_NONE;
}
PF_Err GetLayer2Comp(void*, PF_ContextH context, A_long, A_long, PF_FloatMatrix* matrix) {
    return WindowLayerToComp(context, *matrix) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// Each table lists its functions in the order of the suite struct's slots, since the records are
// initialised by position.
const DRAWBOT_DrawbotSuite1 kDrawSuite{GetSupplier, GetSurface};
const DRAWBOT_SupplierSuite1 kSupplierSuite{NewPen,  NewBrush, Yes, DefaultFontSize, NewFont, NewImage,
                                            NewPath, Yes,      Yes, ReleaseObject};
const DRAWBOT_SurfaceSuite1 kSurfaceSuite{Push,       Pop,       PaintRect,  FillPath,  FramePath, Clip,
                                          ClipBounds, Transform, DrawString, DrawImage, Flush};
const DRAWBOT_PathSuite1 kPathSuite{MoveTo, LineTo, BezierTo, AddRect, AddArc, ClosePath};
const PF_EffectCustomUISuite1 kCustomUiSuite{GetDrawingReference};
const PF_EffectCustomUIOverlayThemeSuite1 kThemeSuite{ThemeColour, ShadowColour, StrokeWidth, VertexSize,
                                                      ShadowOffset};
const PF_AppSuite4 kAppSuite{SetCursor, InvalidateRect, LocalToGlobal, GetMouse, ColourPicker};
const PF_AdvAppSuite2 kAdvAppSuite{SetProjectDirty, SaveProject, RefreshAllWindows, UpdateParamUI};

}  // namespace

UiHost::UiHost(AeHost& host) : m_host(host) {
    // The most recently constructed UiHost becomes the active one.
    activeUi = this;
    // The first field, this, is the refcon handed back to each callback, but the callbacks here
    // ignore it and go through activeUi.
    m_callbacks = {this,          LayerToComp,   CompToLayer,  GetComp2Layer,
                   GetLayer2Comp, SourceToFrame, FrameToSource};
    SuiteRegistry& suites = host.Suites();
    suites.Register(&kDrawSuite);
    suites.Register(&kSupplierSuite);
    suites.Register(&kSurfaceSuite);
    suites.Register(&kPathSuite);
    suites.Register(&kCustomUiSuite);
    suites.Register(&kThemeSuite);
    suites.Register(&kAppSuite);
    suites.Register(&kAdvAppSuite);
}

UiHost::~UiHost() {
    // Clears the pointer only if no newer host has already replaced it.
    if (activeUi == this) activeUi = nullptr;
}

// The count is file-wide and shared by every UiHost.
long UiHost::LiveObjects() const {
    return liveObjects;
}

}  // namespace aehost

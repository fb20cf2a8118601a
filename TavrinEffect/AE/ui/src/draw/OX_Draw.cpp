/*
 * Draws onto the host's Drawbot surface from the drawing state kept in the event data: colour, pen
 * width, pen position, font and the cached pen, brush and font objects. Changing the colour or the
 * width rebuilds the pen and brush, and the line, frame and ellipse calls stroke short paths with
 * that pen. Rectangle and pixel fills paint areas with the cached colour. Text is measured by
 * estimate from the font size and drawn as 16-bit characters with the host's default font. Every
 * call that draws checks first that a surface, supplier and surface suite are present and does
 * nothing otherwise.
 */
#include "ui/OX_Draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::size_t kMaxTextCharacters = 1024;
constexpr int kDefaultShadeAmount = 10;
constexpr int kHighlightColumns = 15;
constexpr int kMinElipseSegments = 30;
constexpr double kMaxElipseSegments = 300;
constexpr double kPi = 3.14159265358979323846;

// All three come from BeginDraw at the start of a draw event, so outside a draw event every call
// that depends on this check draws nothing.
bool CanDraw(const UIeventData& data) {
    return data.surface != nullptr && data.supplier != nullptr && data.surfaceSuite != nullptr;
}

DRAWBOT_ColorRGBA ToDrawbot(const OX_RGBA& c) {
    return {c.red, c.green, c.blue, c.alpha};
}

// The reference is set to null even when no suite is there to release it, so it is never released
// twice.
void ReleaseObject(UIeventData& data, DRAWBOT_ObjectRef& object) {
    if (object != nullptr && data.supplierSuite != nullptr) data.supplierSuite->ReleaseObject(object);
    object = nullptr;
}

void TakeColour(UIeventData& data, const OX_RGBA* colour) {
    if (colour != nullptr) OX_SetDrawColor(data, *colour);
}

// Strokes one segment between pixel centres with the current pen.
void StrokeSegment(UIeventData& data, float x0, float y0, float x1, float y1) {
    // A missing pen or path suite means no segment is drawn; no error is reported.
    if (!CanDraw(data) || data.pen == nullptr || data.pathSuite == nullptr) return;
    DRAWBOT_PathRef segment = nullptr;
    data.supplierSuite->NewPath(data.supplier, &segment);
    if (segment == nullptr) return;
    // Half a pixel is added to each end so that a one-pixel line falls on the pixel centres and
    // covers one row of pixels rather than two half-covered rows.
    data.pathSuite->MoveTo(segment, x0 + 0.5f, y0 + 0.5f);
    data.pathSuite->LineTo(segment, x1 + 0.5f, y1 + 0.5f);
    data.surfaceSuite->FramePath(data.surface, data.pen, segment);
    data.supplierSuite->ReleaseObject(segment);
}

void PaintArea(UIeventData& data, float left, float top, float width, float height) {
    if (!CanDraw(data)) return;
    const DRAWBOT_RectF32 area{left, top, width, height};
    data.surfaceSuite->PaintRect(data.surface, &data.drawbotColor, &area);
}

int TextWidthEstimate(float fontSize, std::size_t characters) {
    // An estimate, not a measurement: two thirds of the font size per character, with 12 as the
    // size when the size is 0. For example, size 12 and 5 characters give 24 × 5 / 3 = 40 pixels.
    const float unit = fontSize != 0 ? 2 * fontSize : 24;
    return static_cast<int>(unit * static_cast<float>(characters) / 3);
}

int AlignedStart(int align, int low, int high, int offset, int extent) {
    // 1 places the text at the low edge plus the offset, 2 ends it at the high edge plus the
    // offset, and 3 centres it without any offset. For example, low 0, high 100 and extent 40 give
    // 30 when centred; any other value gives the low edge.
    switch (align) {
        case 1:
            return low + offset;
        case 2:
            return high + offset - extent;
        case 3:
            return low + (high - low) / 2 - extent / 2;
        default:
            return low;
    }
}

void DrawTextAt(UIeventData& data, const char* text, std::size_t length, float x, float baseline) {
    if (!data.drawingEnabled || !CanDraw(data) || text == nullptr) return;
    // A font and a pen/brush pair are created on first use, so text can be drawn without an
    // earlier size or colour call.
    if (data.font == nullptr) OX_TextFontAndSize(data, nullptr, data.fontSize);
    if (data.brush == nullptr) OX_DrawbotPen(data);
    if (data.font == nullptr || data.brush == nullptr) return;
    // The array is zero-filled and one slot longer than the cap, so the string passed to the host
    // always ends with a zero. Longer text is cut to 1024 characters.
    std::array<A_u_short, kMaxTextCharacters + 1> wide{};
    const std::size_t count = std::min(length, kMaxTextCharacters);
    // Each byte becomes one 16-bit unit of the same value; multi-byte sequences are not combined.
    for (std::size_t i = 0; i < count; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    const DRAWBOT_PointF32 origin{x, baseline};
    data.surfaceSuite->DrawString(data.surface, data.brush, data.font, wide.data(), &origin,
                                  kDRAWBOT_TextAlignment_Left, kDRAWBOT_TextTruncation_None, 0);
}

}  // namespace

void OX_DrawbotPen(UIeventData& data) {
    // The colour is converted even without a supplier, so PaintArea uses the new colour while the
    // pen and brush stay as they were.
    data.drawbotColor = ToDrawbot(data.drawColor);
    if (data.supplier == nullptr || data.supplierSuite == nullptr) return;
    ReleaseObject(data, data.pen);
    ReleaseObject(data, data.brush);
    // The old pen and brush are released just above, so each colour or width change replaces both
    // objects rather than adding new ones.
    data.supplierSuite->NewPen(data.supplier, &data.drawbotColor, data.penWidth, &data.pen);
    data.supplierSuite->NewBrush(data.supplier, &data.drawbotColor, &data.brush);
}

void OX_PenSize(UIeventData& data, float width) {
    data.penWidth = width;
    OX_DrawbotPen(data);
}

void OX_SetDrawColor(UIeventData& data, const OX_RGBA& colour) {
    data.drawColor = colour;
    OX_DrawbotPen(data);
}

OX_RGBA OX_GetDrawColor(const UIeventData& data) {
    return data.drawColor;
}

void OX_MoveTo(UIeventData& data, std::int16_t x, std::int16_t y) {
    data.penX = x;
    data.penY = y;
}

OX_WindowPoint OX_GetDrawPosition(const UIeventData& data) {
    return {data.penX, data.penY};
}

void OX_LineTo(UIeventData& data, std::int16_t x, std::int16_t y, float width, const OX_RGBA* colour) {
    if (width != 0) data.penWidth = width;
    // The pen is rebuilt only when a colour or width is passed or no pen exists yet; otherwise the
    // current pen is reused, so a run of LineTo calls creates no objects.
    if (colour != nullptr || width != 0 || data.pen == nullptr) {
        if (colour != nullptr) data.drawColor = *colour;
        OX_DrawbotPen(data);
    }
    // The segment runs from the stored pen position, and the position then moves to its end, so
    // successive calls draw a connected polyline.
    StrokeSegment(data, data.penX, data.penY, x, y);
    OX_MoveTo(data, x, y);
}

void OX_FrameRect(UIeventData& data, const OX_Rect& rect, float width, const OX_RGBA* colour) {
    const auto left = static_cast<std::int16_t>(rect.left);
    const auto top = static_cast<std::int16_t>(rect.top);
    const auto right = static_cast<std::int16_t>(rect.right);
    const auto bottom = static_cast<std::int16_t>(rect.bottom);
    OX_MoveTo(data, left, top);
    // Only the first side takes the width and colour; the other three reuse the pen it built.
    OX_LineTo(data, right, top, width, colour);
    OX_LineTo(data, right, bottom);
    OX_LineTo(data, left, bottom);
    OX_LineTo(data, left, top);
}

void OX_FillRect(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour) {
    TakeColour(data, colour);
    // Rectangle edges are inclusive, so one pixel is added to each extent: left 10 and right 19
    // paint 10 pixels.
    PaintArea(data, static_cast<float>(rect.left), static_cast<float>(rect.top),
              static_cast<float>(rect.right - rect.left + 1), static_cast<float>(rect.bottom - rect.top + 1));
}

void OX_DrawPixel(UIeventData& data, std::int16_t x, std::int16_t y, int size, const OX_RGBA* colour) {
    TakeColour(data, colour);
    const int side = std::max(size, 1);
    // The square is painted one pixel to the right of x and with its bottom row on y. For example,
    // size 3 at (10, 20) paints columns 11 to 13 and rows 18 to 20; a size below 1 paints one
    // pixel.
    PaintArea(data, static_cast<float>(x + 1), static_cast<float>(y - side + 1), static_cast<float>(side),
              static_cast<float>(side));
}

int OX_ElipseSegmentCount(const OX_Rect& rect) {
    const double rx = (rect.right - rect.left) / 2.0;
    const double ry = (rect.bottom - rect.top) / 2.0;
    // The segment count grows with the area, one segment per 10 square pixels of rx × ry, and is
    // held between 30 and 300. For example, a 100 × 60 rectangle gives 50 × 30 / 10 + 1 = 151
    // segments, and a 10 × 10 one gives 3, which is raised to 30.
    const int n = static_cast<int>(std::trunc(std::min(kMaxElipseSegments, rx * ry / 10 + 1)));
    return std::max(n, kMinElipseSegments);
}

void OX_FrameElipse(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour) {
    TakeColour(data, colour);
    OX_PenSize(data, 1);
    const double rx = (rect.right - rect.left) / 2.0;
    const double ry = (rect.bottom - rect.top) / 2.0;
    const int cx = rect.left + static_cast<int>(std::trunc(rx));
    const int cy = rect.top + static_cast<int>(std::trunc(ry));
    const int n = OX_ElipseSegmentCount(rect);
    // The walk starts at the bottom of the ellipse, where the angle is 0: sine 0 leaves x at the
    // centre and cosine 1 puts y at cy + ry.
    const auto start =
        OX_WindowPoint{static_cast<std::int16_t>(cx),
                       static_cast<std::int16_t>(rect.top + 2 * static_cast<int>(std::trunc(ry)))};
    OX_WindowPoint previous = start;
    for (int k = 1; k <= n; ++k) {
        OX_WindowPoint next = start;
        // The last step goes back to the exact start point rather than a computed one, so rounding
        // cannot leave a gap where the outline closes.
        if (k < n) {
            const double angle = k * 2 * kPi / n;
            next = {static_cast<std::int16_t>(cx + static_cast<int>(std::trunc(std::sin(angle) * rx))),
                    static_cast<std::int16_t>(cy + static_cast<int>(std::trunc(std::cos(angle) * ry)))};
        }
        StrokeSegment(data, previous.x, previous.y, next.x, next.y);
        previous = next;
    }
    // The pen position ends at the start point, not at the last point computed.
    OX_MoveTo(data, start.x, start.y);
}

void OX_FillElipse(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour) {
    TakeColour(data, colour);
    OX_PenSize(data, 1);
    const double rx = (rect.right - rect.left) / 2.0;
    const int height = rect.bottom - rect.top;
    const double half = height / 2.0;
    const int cx = rect.left + static_cast<int>(std::trunc(rx));
    // One horizontal line is stroked per row from the top. u runs from 1 at the top to nearly −1
    // at the bottom, and the half width is rx × √(1 − u²), rounded down. For example, height 10
    // and rx 5 give row 0 no width, so it is skipped, and row 5 a line from cx − 5 to cx + 5. A
    // height of 0 draws nothing.
    for (int t = 0; t < height; ++t) {
        const double u = (half - t) / half;
        const double w = std::floor(std::sqrt(std::max(0.0, 1 - u * u)) * rx);
        if (w == 0) continue;
        const int halfWidth = static_cast<int>(std::trunc(w));
        StrokeSegment(data, static_cast<float>(cx - halfWidth), static_cast<float>(rect.top + t),
                      static_cast<float>(cx + halfWidth), static_cast<float>(rect.top + t));
    }
}

OX_RGBA OX_ShadeRowColour(const OX_RGBA& colour, int row, int height, int amount, bool invert) {
    const int a = amount != 0 ? amount : kDefaultShadeAmount;
    // Rows map to −90° at the top and towards +90° at the bottom, so the offset runs from −amount
    // to +amount along a sine curve. Unless inverted, the top is lightened and the bottom
    // darkened: with amount 10, row 0 adds 10/255 to each channel.
    const double degrees = (static_cast<double>(row) / height) * 180 - 90;
    const int offset = static_cast<int>(std::trunc(std::sin(degrees * kPi / 180) * a));
    // The offset is in 8-bit steps; the colour is 0..1, so it is scaled before it is added.
    const float step = static_cast<float>(invert ? offset : -offset) / 255.0f;
    const auto shade = [step](float c) { return std::clamp(c + step, 0.0f, 1.0f); };
    return {shade(colour.red), shade(colour.green), shade(colour.blue), colour.alpha};
}

void OX_FillRectRoundShade(UIeventData& data, const OX_Rect& rect, const OX_RGBA& colour, int amount,
                           bool invert, bool highlight) {
    const int height = rect.bottom - rect.top + 1;
    const int a = amount != 0 ? amount : kDefaultShadeAmount;
    const int columns = std::min(kHighlightColumns, rect.right - rect.left + 1);
    for (int i = 0; i < height; ++i) {
        // The row colour is recomputed from the base colour for each row; the shade function
        // applies the default amount when amount is 0.
        OX_SetDrawColor(data, OX_ShadeRowColour(colour, i, height, amount, invert));
        PaintArea(data, static_cast<float>(rect.left), static_cast<float>(rect.top + i),
                  static_cast<float>(rect.right - rect.left + 1), 1);
        for (int c = 0; highlight && c < columns; ++c) {
            // The highlight fades over up to 15 columns from the right edge as a cubic falloff of
            // 2 × amount. With amount 10, column 0 gets alpha 20/255 and column 5 of 15 gets
            // trunc(0.296 × 20) = 5/255.
            const double fall = 1 - static_cast<double>(c) / columns;
            const float alpha = static_cast<float>(std::trunc(fall * fall * fall * 2 * a)) / 255.0f;
            OX_SetDrawColor(data, {1, 1, 1, std::min(alpha, 1.0f)});
            PaintArea(data, static_cast<float>(rect.right - c), static_cast<float>(rect.top + i), 1, 1);
        }
    }
}

// The font name is not used; only the host's default font is created, at the given size or, for
// size 0, at the host's default size. Without a supplier only the size is stored, and the font is
// made later by DrawTextAt.
void OX_TextFontAndSize(UIeventData& data, const char*, float size) {
    if (data.supplier == nullptr || data.supplierSuite == nullptr) {
        data.fontSize = size;
        return;
    }
    if (size == 0) data.supplierSuite->GetDefaultFontSize(data.supplier, &size);
    data.fontSize = size;
    ReleaseObject(data, data.font);
    data.supplierSuite->NewDefaultFont(data.supplier, data.fontSize, &data.font);
}

int OX_GetTextGraphicLength(const UIeventData& data, const OX_Rect&, const char* text) {
    return TextWidthEstimate(data.fontSize, text != nullptr ? std::char_traits<char>::length(text) : 0);
}

void OX_DrawText(UIeventData& data, const char* text, std::size_t length, const OX_Rect& rect,
                 const OX_RGBA* colour, const char* font, float size) {
    TakeColour(data, colour);
    if (font != nullptr || size != 0) OX_TextFontAndSize(data, font, size);
    DrawTextAt(data, text, length, static_cast<float>(rect.left),
               static_cast<float>(rect.top) + data.fontSize - 2);
}

OX_WindowPoint OX_TextOrigin(const UIeventData& data, std::size_t length, const OX_Rect& rect,
                             const OX_TextPlacement& placement) {
    // Alignment 0 means low edge, so unset placements put text at the left and top.
    const int hAlign = placement.hAlign == 0 ? 1 : placement.hAlign;
    const int vAlign = placement.vAlign == 0 ? 1 : placement.vAlign;
    const int width = TextWidthEstimate(data.fontSize, length);
    // The text height is estimated as three quarters of the font size, or 9 when the size is 0.
    const int height = static_cast<int>(data.fontSize != 0 ? 0.75f * data.fontSize : 9);
    const int x = AlignedStart(hAlign, rect.left, rect.right, placement.xOffset, width);
    const int y = AlignedStart(vAlign, rect.top, rect.bottom, placement.yOffset, height);
    // The vertical alignment places the text's top edge; the baseline is then the font size minus
    // 2 below it. For example, size 12 in a rectangle from top 0 to bottom 30, centred, gives top
    // 11 and baseline 21.
    return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + data.fontSize - 2)};
}

void OX_DrawText(UIeventData& data, const char* text, std::size_t length, const OX_Rect& rect,
                 const OX_TextPlacement& placement, int* height, int* width, const OX_RGBA* colour) {
    TakeColour(data, colour);
    // Both outputs are the same estimates that the placement uses, so callers can lay out around
    // the drawn text.
    if (height != nullptr) *height = static_cast<int>(data.fontSize != 0 ? 0.75f * data.fontSize : 9);
    if (width != nullptr) *width = TextWidthEstimate(data.fontSize, length);
    const OX_WindowPoint origin = OX_TextOrigin(data, length, rect, placement);
    DrawTextAt(data, text, length, origin.x, origin.y);
}

void OX_DrawImage(UIeventData& data, const OX_Rect& rect, DRAWBOT_ImageRef image) {
    if (!CanDraw(data) || image == nullptr) return;
    const DRAWBOT_PointF32 origin{static_cast<float>(rect.left), static_cast<float>(rect.top)};
    // Only the rectangle's top-left corner is used, and the image is drawn at its own size with
    // full opacity.
    data.surfaceSuite->DrawImage(data.surface, image, &origin, 1.0f);
}

void OX_SetPortMatrix3x3(UIeventData& data, const DRAWBOT_MatrixF32& matrix) {
    if (CanDraw(data)) data.surfaceSuite->Transform(data.surface, &matrix);
}

void OX_SavePortGfxState(UIeventData& data) {
    // Each save must be paired with a restore on the same surface, or the host's state stack stays
    // unbalanced.
    if (CanDraw(data)) data.surfaceSuite->PushStateStack(data.surface);
}

void OX_RestorePortGfxState(UIeventData& data) {
    if (CanDraw(data)) data.surfaceSuite->PopStateStack(data.surface);
}

void OX_InvalidateRect(UIeventData& data, const OX_Rect& rect) {
    // Only one rectangle is kept; a second call before the event ends replaces the first. The end
    // of the event sends it to the host.
    data.invalidRect = rect;
    data.invalidPending = true;
}

bool OX_PtInRect(const OX_Rect& rect, std::int32_t x, std::int32_t y) {
    // Edges are inclusive, matching the one-pixel widening in the fill calls.
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

bool OX_AreRectsIntersecting(const OX_Rect& a, const OX_Rect& b) {
    // The comparison is strict, so rectangles that only share an edge, such as a.right 10 and
    // b.left 10, do not count as intersecting.
    return a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom;
}

bool OX_IntersectRect(const OX_Rect& a, const OX_Rect& b, OX_Rect* out) {
    if (!OX_AreRectsIntersecting(a, b)) return false;
    if (out != nullptr) {
        *out = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
    }
    return true;
}

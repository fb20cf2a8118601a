// The brush element's overlay in the composition window: what the special operations show (a new
// brush's square, the capture's veil, the clone crosshair and its pending pick line), the brush outline
// while resizing, and the fill tolerance while it is dragged.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ParamPositions.h"
#include "TavrinCompBrush.h"
#include "ui/OX_Draw.h"
#include "ui/TavrinPortData.h"
#include "ui/UIeventData.h"

namespace tavrin {

namespace {

constexpr const char* kCaptureText = "Capture screen as paint";
constexpr const char* kCloneSourceText = "Clone source point";
constexpr const char* kFont = "Helvetica";
// Compared with the port's brush source kind in DrawOverlay: when they match, the clone crosshair
// shows even when no source is being picked.
constexpr std::int32_t kBrushSourceClone = 3;
// Half the length of each crosshair arm in window pixels, so each arm spans 30 pixels.
constexpr int kCrossHalf = 15;
constexpr float kCrossWidth = 3;
constexpr OX_RGBA kMarkGrey{0.7f, 0.7f, 0.7f, 0.5f};
constexpr OX_RGBA kVeil{0.5f, 0.5f, 0.5f, 0.5f};
constexpr OX_RGBA kVeilText{1, 1, 1, 0.8f};
constexpr OX_RGBA kOuterOutline{1, 0.5f, 0.2f, 1};
constexpr OX_RGBA kInnerOutline{0.2f, 0.5f, 1, 1};
constexpr OX_RGBA kToleranceShadow{0, 0, 0, 0.5f};
constexpr OX_RGBA kToleranceText{1, 1, 1, 0.9f};
// Used for both the horizontal and the vertical alignment of CentredText's placement.
constexpr int kCentred = 3;
// Layer points beyond this are off any drawable area (and beyond 16-bit window points).
constexpr float kLayerLimit = 30000;

// Saturates rather than wraps, so a wide coordinate still gives a usable 16-bit window point:
// 40000 becomes 32767.
std::int16_t Clamp16(double v) {
    return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}

// The fields go top, left, bottom, right, truncated toward zero: p = (100, 50) with side 9 gives
// {45, 95, 54, 104}.
OX_Rect SquareAround(OX_WindowPoint p, double side) {
    const double half = side / 2;
    return {std::int32_t(p.y - half), std::int32_t(p.x - half), std::int32_t(p.y + half),
            std::int32_t(p.x + half)};
}

void CentredText(UIeventData& event, const char* text, const OX_Rect& rect, float size,
                 const OX_RGBA& colour) {
    // The font is set on every call, and the measured height and width are not used.
    OX_TextFontAndSize(event, kFont, size);
    OX_TextPlacement placement;
    placement.hAlign = placement.vAlign = kCentred;
    int height = 0, width = 0;
    OX_DrawText(event, text, std::char_traits<char>::length(text), rect, placement, &height, &width, &colour);
}

bool Drawable(OX_WindowPoint p) {
    return std::abs(p.x) < kLayerLimit && std::abs(p.y) < kLayerLimit;
}

// The ellipse of the rectangle's size laid in the layer's own coordinates, so that it follows the layer's
// scale and rotation: points are taken round the centre in layer pixels and mapped back to the window.
void OX_FrameElipseLayer(UIeventData& event, const OX_Rect& rect, const OX_RGBA& colour) {
    if (event.windowToLayer == nullptr || event.layerToWindow == nullptr) return;
    const OX_WindowPoint centreW{Clamp16((rect.left + rect.right) / 2.0),
                                 Clamp16((rect.top + rect.bottom) / 2.0)};
    // Everything below works round this layer-space centre; a centre that maps out of range draws
    // nothing.
    const OX_WindowPoint centre = event.windowToLayer(event, centreW);
    if (!Drawable(centre)) return;
    const auto length = [&](OX_WindowPoint a, OX_WindowPoint b) {
        const OX_WindowPoint la = event.windowToLayer(event, a), lb = event.windowToLayer(event, b);
        return std::hypot(double(lb.x - la.x), double(lb.y - la.y));
    };
    // The two diagonals, measured in layer pixels, set how many points the ellipse gets.
    const double d1 =
        length({Clamp16(rect.left), Clamp16(rect.top)}, {Clamp16(rect.right), Clamp16(rect.bottom)});
    const double d2 =
        length({Clamp16(rect.right), Clamp16(rect.top)}, {Clamp16(rect.left), Clamp16(rect.bottom)});
    // A 40 by 40 box at unit scale has diagonals of about 56.6, giving 3200 / 10 + 1, clamped to
    // 150; a 10 by 10 box gives 21, raised to 30.
    const int n = std::clamp(int(d1 * d2 / 10 + 1), 30, 150);
    const double rx = (rect.right - rect.left) / 2.0, ry = (rect.bottom - rect.top) / 2.0;
    OX_SetDrawColor(event, colour);
    bool started = false, lastDrawn = false;
    OX_WindowPoint first{};
    for (int k = 0; k < n; ++k) {
        // The constant turns degrees into radians, so the angle steps round the full circle in n
        // equal parts.
        const double a = k * (360.0 / n) * 0.0174532925;
        const OX_WindowPoint layer{Clamp16(centre.x + rx * std::sin(a)),
                                   Clamp16(centre.y + ry * std::cos(a))};
        const OX_WindowPoint w = event.layerToWindow(event, layer);
        lastDrawn = Drawable(w);
        // A skipped point leaves the pen where it was, so the next drawn point continues the line
        // from the last drawn one.
        if (!lastDrawn) continue;
        if (!started)
            OX_MoveTo(event, w.x, w.y), first = w, started = true;
        else
            OX_LineTo(event, w.x, w.y, 1);
    }
    // The loop is closed back to the first point only when its last point was drawn.
    if (started && lastDrawn) OX_LineTo(event, first.x, first.y, 1);
}

}  // namespace

void TavrinCompBrush::DrawOverlay(UIeventData& event, MouseOperation op) {
    const TavrinPortData& data = *PortData();
    // While resizing or feathering, the outline is drawn at the press point, not at the moving
    // pointer.
    const bool dragging = data.resizeMode != 0 || data.featherMode != 0;
    // The outline stays where the drag began.
    const OX_WindowPoint p = dragging ? event.pressPoint : event.windowPoint;
    if (op == MouseOperation::opNewBrush) {
        // The square follows the composition's zoom alone, not the layer's scale: a size of 50 at
        // a window scale of 2 gives a side of 25.
        OX_FrameRect(event, SquareAround(p, data.size * WindowPerCompPixel()), 1, &kMarkGrey);
        return;
    }
    if (op == MouseOperation::opCapture) {
        DrawVeil(event, kCaptureText);
        return;
    }
    const bool picking = op == MouseOperation::opCloneSource;
    // Picking the clone source draws its label and then stops, so no outline or tolerance is shown
    // while picking.
    if (picking || m_port->BrushSourceKind() == kBrushSourceClone) DrawCloneMarks(event, p, picking);
    if (picking) return;
    OX_WindowPoint pick;
    // A pending clone offset is shown as a line from the grab point to the pointer, drawn only
    // when the port can place that point in the window.
    if (data.cloneOffsetPending != 0 && m_port->GrabPointInWindow(pick)) {
        OX_MoveTo(event, pick.x, pick.y);
        OX_LineTo(event, p.x, p.y, 1, &kMarkGrey);
    }
    if (dragging) DrawBrushOutline(event, p);
    if (op == MouseOperation::opFillTolerance) DrawFillTolerance(event, p);
}

void TavrinCompBrush::DrawVeil(UIeventData& event, const char* text) {
    // The veil fills the event's whole current area, with the text centred at size 50.
    OX_FillRect(event, event.currentArea, &kVeil);
    CentredText(event, text, event.currentArea, 50, kVeilText);
}

void TavrinCompBrush::DrawCloneMarks(UIeventData& event, OX_WindowPoint p, bool picking) {
    OX_MoveTo(event, Clamp16(p.x - kCrossHalf), p.y);
    OX_LineTo(event, Clamp16(p.x + kCrossHalf), p.y, kCrossWidth, &kMarkGrey);
    OX_MoveTo(event, p.x, Clamp16(p.y - kCrossHalf));
    OX_LineTo(event, p.x, Clamp16(p.y + kCrossHalf), kCrossWidth, &kMarkGrey);
    if (!picking) return;
    OX_TextFontAndSize(event, kFont, 12);
    const OX_Rect rect{p.y - 16, p.x + 7, p.y + 4, p.x + 207};
    OX_DrawText(event, kCloneSourceText, std::char_traits<char>::length(kCloneSourceText), rect, &kMarkGrey);
}

void TavrinCompBrush::DrawBrushOutline(UIeventData& event, OX_WindowPoint p) {
    const TavrinPortData& data = *PortData();
    // The size is used as the layer-pixel diameter of the outer ring; the inner ring's diameter is
    // size times hardness / 100, so hardness 50 at size 200 gives 100, and never less than 1.
    OX_FrameElipseLayer(event, SquareAround(p, data.size), kOuterOutline);
    // A hardness above 100 draws only the outer ring.
    if (data.hardness <= 100)
        OX_FrameElipseLayer(event, SquareAround(p, std::max(data.hardness * data.size / 100, 1.0f)),
                            kInnerOutline);
}

// The value over the pointer, in white over a dark copy one pixel down and right.
void TavrinCompBrush::DrawFillTolerance(UIeventData& event, OX_WindowPoint p) {
    char text[16];
    // The tolerance is truncated to a whole number, and the text is at most 15 characters plus the
    // terminator.
    std::snprintf(text, sizeof text, "%i", int(m_port->ParamValue(kParamFillTolerance)));
    // A box 100 pixels wide, ending 10 pixels above the pointer.
    OX_Rect rect{p.y - 30, p.x - 50, p.y - 10, p.x + 50};
    CentredText(event, text, rect, 20, kToleranceShadow);
    rect = {rect.top - 1, rect.left - 1, rect.bottom - 1, rect.right - 1};
    CentredText(event, text, rect, 20, kToleranceText);
}

}  // namespace tavrin

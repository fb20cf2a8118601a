// The drawing primitives of the user interface: every element draws through these, on the surface of
// the event's drawing reference. Pixel centres lie at +0.5. A colour argument, when given, becomes the
// draw colour and re-makes pen and brush. Outside a draw event (no surface) they draw nothing.
#pragma once

#include <cstddef>

#include "ui/UIeventData.h"

void OX_PenSize(UIeventData& data, float width);
void OX_SetDrawColor(UIeventData& data, const OX_RGBA& colour);
OX_RGBA OX_GetDrawColor(const UIeventData& data);
/// Re-makes pen and brush from the current colour and width.
void OX_DrawbotPen(UIeventData& data);
void OX_MoveTo(UIeventData& data, std::int16_t x, std::int16_t y);
OX_WindowPoint OX_GetDrawPosition(const UIeventData& data);
/// Strokes from the pen position to (x, y); a non-zero width sets the pen width.
void OX_LineTo(UIeventData& data, std::int16_t x, std::int16_t y, float width = 0,
               const OX_RGBA* colour = nullptr);
/// Four stroked lines clockwise from the top-left corner; the pen ends there.
void OX_FrameRect(UIeventData& data, const OX_Rect& rect, float width = 0, const OX_RGBA* colour = nullptr);
/// Paints right - left + 1 by bottom - top + 1 pixels.
void OX_FillRect(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour = nullptr);
/// A square of side max(size, 1) over columns x + 1 .. x + s and rows y - s + 1 .. y.
void OX_DrawPixel(UIeventData& data, std::int16_t x, std::int16_t y, int size,
                  const OX_RGBA* colour = nullptr);
/// The ellipse inscribed in the rectangle as a polygon of 30 to 300 segments, 1-pixel pen.
void OX_FrameElipse(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour = nullptr);
/// The segment count `OX_FrameElipse` uses for the rectangle.
int OX_ElipseSegmentCount(const OX_Rect& rect);
/// The ellipse inscribed in the rectangle, filled row by row with a 1-pixel pen.
void OX_FillElipse(UIeventData& data, const OX_Rect& rect, const OX_RGBA* colour = nullptr);
/// A vertically shaded fill: row i of h gets the colour plus sin((i/h·180 − 90)°)·a/255 per channel
/// (a = amount, 10 when 0, negated unless invert), clamped to 0..1; with highlight a white band of up
/// to 15 columns at the right edge whose alpha falls off as (1 − i/n)³·2a/255.
void OX_FillRectRoundShade(UIeventData& data, const OX_Rect& rect, const OX_RGBA& colour, int amount = 0,
                           bool invert = false, bool highlight = false);
/// The shade row colour of `OX_FillRectRoundShade` (row i of height h).
OX_RGBA OX_ShadeRowColour(const OX_RGBA& colour, int row, int height, int amount, bool invert);

/// Font size (the supplier's default when 0); re-makes the default font. The name is not used.
void OX_TextFontAndSize(UIeventData& data, const char* font, float size);
/// Estimated width: (2·fontSize, or 24 when 0) × characters / 3.
int OX_GetTextGraphicLength(const UIeventData& data, const OX_Rect& rect, const char* text);
/// Draws up to 1024 characters left-aligned at (left, top + fontSize − 2).
void OX_DrawText(UIeventData& data, const char* text, std::size_t length, const OX_Rect& rect,
                 const OX_RGBA* colour = nullptr, const char* font = nullptr, float size = 0);
/// Placed text: alignment 1 left/top, 2 right/bottom, 3 centre (0 counts as 1); writes the height and width
/// estimates.
struct OX_TextPlacement {
    int hAlign = 1;
    int vAlign = 1;
    int xOffset = 0;
    int yOffset = 0;
};
void OX_DrawText(UIeventData& data, const char* text, std::size_t length, const OX_Rect& rect,
                 const OX_TextPlacement& placement, int* height, int* width, const OX_RGBA* colour = nullptr);
/// Where placed text starts (x, baseline y) for the estimates; exposed for tests.
OX_WindowPoint OX_TextOrigin(const UIeventData& data, std::size_t length, const OX_Rect& rect,
                             const OX_TextPlacement& placement);

/// Draws a DRAWBOT image with its top-left corner at (left, top), opacity 1.
void OX_DrawImage(UIeventData& data, const OX_Rect& rect, DRAWBOT_ImageRef image);
void OX_SetPortMatrix3x3(UIeventData& data, const DRAWBOT_MatrixF32& matrix);
void OX_SavePortGfxState(UIeventData& data);
void OX_RestorePortGfxState(UIeventData& data);
/// Records the rectangle for invalidation at the end of the event.
void OX_InvalidateRect(UIeventData& data, const OX_Rect& rect);

/// Rectangles: inclusive containment; strict overlap; intersection (false when empty).
bool OX_PtInRect(const OX_Rect& rect, std::int32_t x, std::int32_t y);
bool OX_AreRectsIntersecting(const OX_Rect& a, const OX_Rect& b);
bool OX_IntersectRect(const OX_Rect& a, const OX_Rect& b, OX_Rect* out);

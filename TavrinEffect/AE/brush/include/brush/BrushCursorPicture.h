// The picture of the brush cursor: the brush's stamp as it would print, framed by its outline. Host-free:
// the picture is a float texture (alpha, red, green, blue, straight colour, 0..1) that the platform turns
// into a cursor image.
#pragma once

#include "brush/BrushTexture.h"
#include "brush/StrokeRasterizeBrushParams.h"

/// Cursors smaller than this (in window pixels) become the crosshair cursor.
inline constexpr int kSmallCursorLimit = 11;
/// The side of the crosshair cursor's picture.
inline constexpr int kSmallCursorSide = 30;

/// The stamp request of the brush values: the texture brush's tip tinted by the colour, or without one
/// the parametric tip of radius max(radius, 2) filled with the colour.
TavrinRenderBrushInfo::Request StampRequestFor(const StrokeRasterizeBrushParams& params,
                                               const TextureInfo* textureBrush);

/// Makes the stamp of the brush values into `info` (the stamping pass and the cursor share it).
const TextureInfo& FillRenderBrush(const StrokeRasterizeBrushParams& params, const TextureInfo* textureBrush,
                                   TavrinRenderBrushInfo& info);

/// How the stamp lies in the cursor picture: centred, `diameter` pixels wide, mirrored, turned by
/// `angleDegrees`, at `opacity`.
struct CursorStampPlacement {
    float diameter = 0;
    bool flipX = false;
    bool flipY = false;
    float angleDegrees = 0;
    float opacity = 1;
};

/// Composites the stamp over the picture (normal mode, nearest stamp pixel of each picture pixel's centre).
void CompositeStampIntoCursor(TextureInfo& picture, const TextureInfo& stamp, const CursorStampPlacement& p);

/// The brush outline drawn over the picture in `colour` with a 1-pixel line, its box's top-left at (x, y):
/// with `small` the four ticks of a 30-pixel crosshair and a circle of `diameter` in its middle, otherwise
/// the circle of `diameter` in the square whose corner is at (x + 2, y + 2).
void DrawCursorOutline(TextureInfo& picture, int diameter, int x, int y, const BrushColor& colour,
                       bool small);

// Pixel loops of the host's worlds: copy with scaling and the three transfer modes. Straight colour,
// channels alpha, red, green, blue; 8-bit 0..255, 16-bit 0..32768, float as stored. Views only.
#pragma once

#include <cstdint>

namespace aehost {

/// A rectangle of pixels of one depth (1, 2 or 3) inside a world.
struct PixelView {
    unsigned char* data;
    std::int64_t rowBytes;
    int depth;
    int left, top, width, height;
};

/// Copies src into dst, taking for each dst pixel the nearest src pixel of the scaled rectangle.
void CopyScaled(const PixelView& src, const PixelView& dst);

/// Writes dst pixel (x, y) from src pixel (x * stepX, y * stepY), converting between the depths.
void ConvertDownsampled(const PixelView& src, const PixelView& dst, int stepX, int stepY);

/// A 2D affine placement of source pixels: point (x, y) lands on (x * a + y * c + tx, x * b + y * d + ty).
struct Placement2D {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

/// Composites src in front of dst (any depths) through the placement; dst's pixel (x, y) shows
/// full-resolution point (x * stepX, y * stepY), sampled from the nearest source pixel.
void PlaceInFront(const PixelView& src, const PixelView& dst, const Placement2D& placement, int stepX,
                  int stepY);

/// A projective placement given by its inverse: composition point (x, y) shows source point
/// (u / w, v / w) with [x y 1] . toSource = [u v w] (row vectors); points where w is not positive lie
/// behind the camera and show nothing.
struct Projection2D {
    double toSource[3][3];
};

/// PlaceInFront through a projective placement.
void PlaceInFrontProjected(const PixelView& src, const PixelView& dst, const Projection2D& placement,
                           int stepX, int stepY);

/// Draws src through an affine matrix given by its inverse (destination point [x y 1] . toSource is the
/// source point, row vectors, translation in row 2): each dst pixel's centre is sampled from src (nearest
/// pixel, or bilinear on alpha-weighted colour) where clear lies outside, then written over dst (copy) or
/// composited in front of it with the opacity (0..1). Same depth.
void TransformPixels(const PixelView& src, const PixelView& dst, const double toSource[3][3], bool bilinear,
                     bool copy, float opacity);

/// Composites src onto dst (same size and depth) with the transfer mode and opacity (0..1).
/// Modes: 2 in front (over), 19 multiply not alpha, 22 alpha add; others leave dst alone.
void TransferPixels(const PixelView& src, const PixelView& dst, int mode, float opacity);

}  // namespace aehost

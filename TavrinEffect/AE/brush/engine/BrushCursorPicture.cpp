// Pictures and stamps: straight colour, floats 0..1, pixels alpha, red, green, blue; pixel centres at +0.5.
#include "brush/BrushCursorPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSmallestStampRadius = 2.0f;

// Normal-mode "over" of a straight colour at coverage `alpha`.
void Over(PF_PixelFloat& d, float red, float green, float blue, float alpha) {
    // Straight-alpha over: alpha 0.5 onto a pixel of alpha 0.5 gives 0.75, and the new colour
    // weighs 0.5 against the old colour's 0.25.
    const float outAlpha = alpha + d.alpha * (1 - alpha);
    // Nothing over nothing leaves the pixel as it is instead of dividing by zero.
    if (outAlpha <= 0) return;
    const float keep = d.alpha * (1 - alpha);
    d.red = (red * alpha + d.red * keep) / outAlpha;
    d.green = (green * alpha + d.green * keep) / outAlpha;
    d.blue = (blue * alpha + d.blue * keep) / outAlpha;
    d.alpha = outAlpha;
}

void Plot(TextureInfo& picture, int x, int y, const BrushColor& c) {
    // Points outside the picture are dropped, so lines and circles may run past its edges.
    if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) return;
    Over(picture.At(x, y), c.red, c.green, c.blue, c.alpha);
}

// A 1-pixel line through the pixels the segment passes, both ends included.
void PlotLine(TextureInfo& picture, double x0, double y0, double x1, double y1, const BrushColor& c) {
    // About one sample per pixel along the longer axis; a zero-length segment still takes one step
    // and plots its single pixel.
    const int steps = std::max(1, int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
    int lastX = INT32_MIN, lastY = INT32_MIN;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const int x = int(std::floor(x0 + (x1 - x0) * t)), y = int(std::floor(y0 + (y1 - y0) * t));
        if (x == lastX && y == lastY) continue;  // a pixel is covered once, so its alpha stays the colour's
        Plot(picture, x, y, c);
        lastX = x, lastY = y;
    }
}

// The circle inscribed in the square of side d at (x, y), as a polygon fine enough for a 1-pixel line.
void PlotCircle(TextureInfo& picture, double x, double y, double d, const BrushColor& c) {
    const double r = d / 2, cx = x + r, cy = y + r;
    // About one segment per pixel of circumference (pi x d), never fewer than 16, so each chord is
    // roughly a pixel long.
    const int segments = std::max(16, int(std::ceil(kPi * d)));
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        PlotLine(picture, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
                 cy + r * std::sin(a1), c);
    }
}

}  // namespace

TavrinRenderBrushInfo::Request StampRequestFor(const StrokeRasterizeBrushParams& params,
                                               const TextureInfo* textureBrush) {
    TavrinRenderBrushInfo::Request request;
    request.hardness = params.hardness;
    request.roundness = params.roundness;
    request.colour.hue = params.hue;
    request.colour.saturation = params.saturation;
    request.colour.lightness = params.lightness;
    const BrushColor color{params.colorR, params.colorG, params.colorB, params.colorA};
    // A non-empty texture brush keeps its own size and is tinted with the brush colour; otherwise
    // the stamp is a filled disc of the brush radius, at least kSmallestStampRadius (a radius of 1
    // gives 2).
    if (textureBrush != nullptr && !textureBrush->Empty()) {
        request.texture = textureBrush;
        request.colour.tintAmount = params.tint;
        request.colour.tintColor = color;
        request.colour.tintMode = params.tintMode;
    } else {
        // Written so that a NaN radius also gets the smallest stamp.
        request.size = params.radius > kSmallestStampRadius ? params.radius : kSmallestStampRadius;
        request.fill = color;
    }
    return request;
}

const TextureInfo& FillRenderBrush(const StrokeRasterizeBrushParams& params, const TextureInfo* textureBrush,
                                   TavrinRenderBrushInfo& info) {
    return info.CreateBrush(StampRequestFor(params, textureBrush));
}

void CompositeStampIntoCursor(TextureInfo& picture, const TextureInfo& stamp, const CursorStampPlacement& p) {
    // The negated test also rejects a NaN diameter.
    if (stamp.Empty() || picture.Empty() || !(p.diameter > 0)) return;
    // Inverse mapping: each cursor pixel centre is taken relative to the picture centre, turned by
    // minus the angle, scaled to stamp pixels, mirrored, and sampled nearest-neighbour; a stamp
    // 100 pixels wide shown 50 pixels across gives toStamp 2.
    const double toStamp = double(stamp.Width()) / p.diameter;
    const double angle = -p.angleDegrees * kPi / 180.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double cx = picture.Width() / 2.0, cy = picture.Height() / 2.0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const double vx = x + 0.5 - cx, vy = y + 0.5 - cy;
            double sx = (vx * cosA - vy * sinA) * toStamp, sy = (vx * sinA + vy * cosA) * toStamp;
            if (p.flipX) sx = -sx;
            if (p.flipY) sy = -sy;
            const int u = int(std::floor(sx + stamp.Width() / 2.0)),
                      v = int(std::floor(sy + stamp.Height() / 2.0));
            // Cursor pixels that map outside the stamp are left as they are.
            if (u < 0 || v < 0 || u >= stamp.Width() || v >= stamp.Height()) continue;
            const PF_PixelFloat& s = stamp.At(u, v);
            // Opacity scales the stamp's alpha and is clamped so that Over gets a coverage in
            // 0..1.
            Over(picture.At(x, y), s.red, s.green, s.blue, std::clamp(s.alpha * p.opacity, 0.0f, 1.0f));
        }
    }
}

void DrawCursorOutline(TextureInfo& picture, int diameter, int x, int y, const BrushColor& colour,
                       bool small) {
    if (!small) {
        // The large outline is the circle inscribed in the diameter-sided square placed 2 pixels
        // right of and below (x, y).
        PlotCircle(picture, x + 2, y + 2, diameter, colour);
        return;
    }
    // The small cursor is a kSmallCursorSide square at (x, y): four 6-pixel ticks run inward from
    // the middle of each side, and the circle is centred in the square.
    const int half = kSmallCursorSide / 2, tick = 6;
    PlotLine(picture, x, y + half, x + tick, y + half, colour);
    PlotLine(picture, x + kSmallCursorSide, y + half, x + kSmallCursorSide - tick, y + half, colour);
    PlotLine(picture, x + half, y, x + half, y + tick, colour);
    PlotLine(picture, x + half, y + kSmallCursorSide, x + half, y + kSmallCursorSide - tick, colour);
    PlotCircle(picture, x + half - diameter / 2.0, y + half - diameter / 2.0, diameter, colour);
}

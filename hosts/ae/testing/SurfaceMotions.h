// Motions of a painted surface between the frame its glimmet paint was laid at and a later frame, for the
// tests that check that the paint follows its surface. Surface points are in the laying frame's pixels: the
// UV pass of that frame shows point (x, y) at pixel (x, y). Paint lies on the cells of a block; a later
// frame's pixel shows the paint when the point it shows lies in the hull of the block's cells, and nothing
// when it shows no surface, another object, or a point well beyond the paint's reach.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace aehost::testing {

struct SurfacePoint {
    double x, y;
};

/// The painted cells: columns left .. left + width - 1, rows top .. top + height - 1.
struct PaintedBlock {
    int left, top, width, height;
    double CentreX() const { return left + (width - 1) / 2.0; }
    double CentreY() const { return top + (height - 1) / 2.0; }
};

struct SurfaceMotion {
    const char* name;
    std::function<std::optional<SurfacePoint>(int x, int y)> shows;  ///< the point pixel (x, y) shows
    double cellsPerPixel;  ///< how many laying-frame pixels one pixel spans
    int otherObjectFrom;   ///< pixels from this column on belong to another object (its own ID colour)
};

/// Scaled x2 and x0.5, rotated 90 degrees, half occluded, a second object with the same UV range, and the
/// whole surface under an ID one step off.
inline std::vector<SurfaceMotion> SurfaceMotions(const PaintedBlock& b, int width) {
    const double cx = b.CentreX(), cy = b.CentreY();
    const int half = b.left + b.width / 2, beside = b.left + b.width;
    return {
        {"scaled x2",
         [=](int x, int y) {
             return SurfacePoint{(x - cx) / 2 + cx, (y - cy) / 2 + cy};
         },
         0.5, width},
        {"scaled x0.5",
         [=](int x, int y) {
             return SurfacePoint{(x - b.left) * 2.0 + b.left, (y - b.top) * 2.0 + b.top};
         },
         2, width},
        {"rotated 90",
         [=](int x, int y) {
             return SurfacePoint{cx + (y - cy), cy - (x - cx)};
         },
         1, width},
        {"half occluded",
         [=](int x, int y) {
             return x < half ? std::optional<SurfacePoint>(SurfacePoint{double(x), double(y)}) : std::nullopt;
         },
         1, width},
        {"a second object with the same UV range",
         [=](int x, int y) {
             return SurfacePoint{x >= beside ? double(x - b.width) : double(x), double(y)};
         },
         1, beside},
        {"an ID off by one step",
         [](int x, int y) {
             return SurfacePoint{double(x), double(y)};
         },
         1, 0},
    };
}

/// Translated by (dx, dy) pixels; nothing of the surface is seen left of dx and above dy.
inline SurfaceMotion Translated(int dx, int dy, int width) {
    return {"translated",
            [=](int x, int y) {
                return x >= dx && y >= dy
                           ? std::optional<SurfacePoint>(SurfacePoint{double(x - dx), double(y - dy)})
                           : std::nullopt;
            },
            1, width};
}

enum class PaintExpected { kPainted, kEmpty, kEither };

/// What pixel (x, y) must show under the motion. Without an ID pass every object is one surface.
inline PaintExpected ExpectedPaint(const SurfaceMotion& m, const PaintedBlock& b, int x, int y,
                                   bool idPass = true) {
    const std::optional<SurfacePoint> p = m.shows(x, y);
    if (!p || (idPass && x >= m.otherObjectFrom)) return PaintExpected::kEmpty;
    const double away = std::hypot(std::max({b.left - p->x, p->x - (b.left + b.width - 1), 0.0}),
                                   std::max({b.top - p->y, p->y - (b.top + b.height - 1), 0.0}));
    if (away == 0.0) return PaintExpected::kPainted;
    // The paint's pyramid and the search radius reach about two cells past the hull.
    return away > 2.5 * m.cellsPerPixel ? PaintExpected::kEmpty : PaintExpected::kEither;
}

struct SeenPaint {
    double alpha, red, green;
};

/// Checks every pixel of a width x height render against ExpectedPaint, the paint being red 1, green 0.5;
/// `at` reads the render. Returns how many pixels must show the paint.
inline int ExpectPaintUnderMotion(const SurfaceMotion& m, const PaintedBlock& b, int width, int height,
                                  bool idPass, const std::function<SeenPaint(int x, int y)>& at) {
    int painted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const PaintExpected expected = ExpectedPaint(m, b, x, y, idPass);
            if (expected == PaintExpected::kEither) continue;
            const SeenPaint seen = at(x, y);
            if (expected == PaintExpected::kEmpty) {
                EXPECT_EQ(seen.alpha, 0.0) << x << "," << y;
                continue;
            }
            ++painted;
            EXPECT_GT(seen.alpha, 0.5) << x << "," << y;
            EXPECT_NEAR(seen.red, 1.0, 0.01) << x << "," << y;
            EXPECT_NEAR(seen.green, 0.5, 0.01) << x << "," << y;
        }
    return painted;
}

}  // namespace aehost::testing

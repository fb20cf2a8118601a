// The floor of the glimmet render's per-pixel work (two triangles a pixel, see glimmetrender_bench.cpp):
// what its pixel-by-pixel form and its four-lane form (glimmetfloorAvx2.cpp, built for AVX2) share. Inline
// pieces have internal linkage (the unnamed namespace), so the AVX2 file keeps its own copies.
#pragma once

#include <algorithm>
#include <cstddef>

#include "TavrinSamples.h"
#include "ae/AE_Effect.h"
#include "glimmet/dxbatch.h"

/// What the floor chose at a pixel: the nearer triangle's V and W and the texture position (u, v) within the
/// cell; V infinite, W and (u, v) 0 where neither triangle holds the point. Finer than the output, whose
/// floats hide most differences of a last bit in the doubles before them.
struct GlimmetFloorNearest {
    float V;
    float W;
    double u;
    double v;
};
static_assert(sizeof(GlimmetFloorNearest) == 24, "no padding: the bench compares them as bytes");

/// A painted square of side x side cells (samples row by row) over a frame: the UV pass, the source and the
/// output, and the two triangles of each cell worked out once.
struct GlimmetFloorScene {
    const PF_PixelFloat* uv;
    const PF_PixelFloat* source;
    PF_PixelFloat* output;
    const tavrin::TavrinGlimmetSampleData* samples;
    int side;
    const DX_PolygonShape* shapes;  ///< cell (x, y): triangles 2 (y (side - 1) + x) and the one after
    float searchRadius;
    GlimmetFloorNearest* nearest;  ///< null, or one per pixel, written where a check asks for it
};

/// How four pixels of the floor take their cells' triangles into vector lanes.
enum class GlimmetFloorLanes {
    kOneCell,      ///< one cell's triangles for all four (the library measures them); none where cells differ
    kCellPerLane,  ///< each lane its own cell's triangles, read from the scene's shapes
    kCellPerLaneWorkedOut  ///< each lane its own cell's triangles, worked out from its four samples
};

/// The floor's arithmetic for pixels i to i + 3 (one row) at once (AVX2 only; call where the CPU has it):
/// the same bytes as pixel by pixel. False, with nothing written, where `lanes` is kOneCell and the four do
/// not share a cell; true otherwise.
bool GlimmetFloorFourPixelsAvx2(const GlimmetFloorScene& scene, std::size_t i, GlimmetFloorLanes lanes);

namespace {

/// A pixel of the floor: where its point lies and the cell of the painted square it falls in.
struct GlimmetFloorPixel {
    gx::math3d::vector P;
    int cx = 0, cy = 0;
};

inline GlimmetFloorPixel GlimmetFloorPixelAt(const GlimmetFloorScene& scene, std::size_t i) {
    const PF_PixelFloat& p = scene.uv[i];
    const gx::math3d::vector P{p.red, p.green, p.blue};
    const int side = scene.side;
    return {P, std::clamp(int(P.x * side - 0.5), 0, side - 2),
            std::clamp(int(P.y * side - 0.5), 0, side - 2)};
}

inline const DX_PolygonShape& GlimmetFloorShape(const GlimmetFloorScene& scene, int cx, int cy, int k) {
    return scene
        .shapes[(std::size_t(cy) * std::size_t(scene.side - 1) + std::size_t(cx)) * 2 + std::size_t(k)];
}

inline const tavrin::TavrinGlimmetSampleData& GlimmetFloorSample(const GlimmetFloorScene& scene, int x,
                                                                 int y) {
    return scene.samples[std::size_t(y) * std::size_t(scene.side) + std::size_t(x)];
}

}  // namespace

// One triangle measured at four query points at once: the region method for the closest point, the
// interpolated radius W and the squared distance V, for neighbouring pixels that mostly measure the same
// triangle. Each lane gives, bit for bit, what the one-point evaluation of the closest-point search gives for
// its point (the same operations in the same order, no fused multiply-add), so a search may take either.
#pragma once

#include "dxshapecache.h"

/// Which build measures four points: the widest the CPU runs, or one named (tests compare them).
enum class DX_BatchBuild { kWidest, kPlain, kAvx2 };

/// Whether this CPU (and build) runs `build`; kWidest and kPlain always run.
bool DX_BatchBuildRuns(DX_BatchBuild build);

/// Four query points, one array per coordinate.
struct DX_FourPoints {
    double x[4];
    double y[4];
    double z[4];
};

/// What one triangle gives at four points, lane i for point i: the closest point q of the triangle, its
/// weights s of corner 1 and t of corner 2, the interpolated radius W there and the squared distance V from
/// the point to q (both rounded to float).
struct DX_FourEvaluations {
    double qx[4];
    double qy[4];
    double qz[4];
    double s[4];
    double t[4];
    float W[4];
    float V[4];
};

/// Measures the polygon's shape at four points. Returns bit i set where point i lies within the triangle's
/// interpolated radius at its closest point (W above 0, V at most W^2, both finite): the points the search
/// takes the triangle for. Every lane of `out` is written, those of bit 0 too; for a degenerate triangle
/// nothing is written and the result is 0. Pure; callable from any thread. An unavailable `build` runs the
/// plain one.
unsigned DX_EvaluateFour(const DX_PolygonShape& shape, const DX_FourPoints& points, DX_FourEvaluations& out,
                         DX_BatchBuild build = DX_BatchBuild::kWidest);

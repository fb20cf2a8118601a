// One triangle measured at four query points at once: the region method for the closest point, the
// interpolated radius W and the squared distance V, for neighbouring pixels that mostly measure the same
// triangle. Each lane gives, bit for bit, what the one-point evaluation of the closest-point search gives for
// its point (the same operations in the same order, no fused multiply-add), so a search may take either.
#pragma once

#include "dxshapecache.h"

/// Whether this CPU (and build) runs `build`; kWidest and kPlain always run.
bool DX_BatchBuildRuns(DX_BatchBuild build);

/// Four query points, one array per coordinate.
struct DX_FourPoints {
    double x[4];
    double y[4];
    double z[4];

    gx::math3d::vector Point(int lane) const { return {x[lane], y[lane], z[lane]}; }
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

/// Four query points scanning the near boxes of one candidate list, as the one-point search scans them for
/// each: lane i's point, the squared box distance from which a candidate is farther than its nearest so far
/// (`limit`), and its search windows along x and y (a box that meets neither window's inside is passed
/// over). `lanes`: bit i set while point i scans. The scan reads no more; the far test's slack (`slack2`,
/// FarTest's) and the seed's limit (`boundLimit`) are kept for narrowing a lane that finds a nearer one.
struct DX_FourScan {
    double x[4], y[4], z[4];
    double limit[4];
    double xLo[4], xHi[4], yLo[4], yHi[4];
    double slack2[4], boundLimit[4];
    unsigned lanes = 0;

    /// Lane `lane`'s limit and its windows about its point for it.
    void Narrow(int lane, double to);
};

/// The start of a scan from each scanning lane's seed (bit i of scan.lanes), at the squared distance
/// bound[i] from point i: the lane's point, its far test's slack, its limit for the bound (into `limit` and
/// `boundLimit`) and its windows, as the one-point search starts from a seed. Other lanes' values are left
/// unspecified. Returns a region that holds every scanning lane's windows (empty when none scans). An
/// unavailable `build` runs the plain one.
DX_Region DX_StartFour(const DX_FourPoints& points, const float bound[4], DX_FourScan& scan,
                       DX_BatchBuild build = DX_BatchBuild::kWidest);

/// The first of `entries[first .. count)` that some scanning lane must look at closer, or `count`: the entry
/// at list position `seed` (for every scanning lane), or one whose box meets a lane's windows, lies nearer to
/// its point than its limit and may lie within it across the x-y diagonals (as the one-point search's
/// diagonal test tells). `lanes` gets the lanes that must look. Bit for bit the one-point tests. An
/// unavailable `build` runs the plain one.
unsigned DX_ScanFour(const DX_CandidateBoxes::Entry* entries, unsigned first, unsigned count, unsigned seed,
                     const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourScan& scan,
                     unsigned& lanes, DX_BatchBuild build = DX_BatchBuild::kWidest);

/// The closest-point search over laid-out candidates at four points: bit i of the result and out[i] are what
/// the one-point getClosestUVCoordinates gives for point i (the access record's fields other than the point,
/// such as the material, hold for all four). Neighbouring points mostly share the list's last winner, and
/// then read its near boxes once for the four. `build` names the lanes' measures and scans (DX_EvaluateFour,
/// DX_ScanFour).
unsigned getClosestUVCoordinatesFour(void* userData, const DX_Vertex* vertices, const DX_FourPoints& points,
                                     DX_ClosestUV out[4], DX_CandidateBoxes& candidates,
                                     DX_ShapeCache& shapes, DX_BatchBuild build = DX_BatchBuild::kWidest);

/*
 * Runs the four-point triangle measure, the candidate-box scan and the scan's start either in the
 * AVX2 build or in plain loops that repeat the one-point code lane by lane. Each entry point takes
 * AVX2 when it is compiled in, `build` is not kPlain and the CPU runs AVX2; otherwise it runs the
 * plain loop. DX_StartFour fills a DX_FourScan (point, slack, limits, windows) that DX_ScanFour
 * then reads, and Narrow shrinks one lane's limit and windows.
 */
#include "dxbatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dxbounds.h"
#include "foundation/CpuFeatures.h"

#if TAVRIN_GLIMMET_AVX2
namespace gx::math3d {
unsigned EvaluateFourAvx2(const DX_PolygonShape& shape, const DX_FourPoints& points, DX_FourEvaluations& out);
unsigned ScanFourAvx2(const DX_CandidateBoxes::Entry* entries, unsigned first, unsigned count, unsigned seed,
                      const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourScan& scan,
                      unsigned& lanes);
// Returns false when it cannot start every scanning lane itself; DX_StartFour then runs the plain
// start.
bool StartFourAvx2(const DX_FourPoints& points, const float bound[4], DX_FourScan& scan, DX_Region& all);
}  // namespace gx::math3d
#endif

namespace {

// One lane, as the search's one-point evaluation: the region method's point and weights, then W and V.
bool EvaluateLane(const DX_PolygonShape& shape, const DX_FourPoints& points, int i, DX_FourEvaluations& out) {
    const gx::math3d::vector P{points.x[i], points.y[i], points.z[i]};
    gx::math3d::vector q;
    double s = 0.0, t = 0.0;
    gx::math3d::ClosestPointOnShape(shape.triangle, P, q, s, t);
    // u is the weight of corner 0, so the three weights sum to one.
    const double u = 1.0 - s - t;
    const float W = float(u * shape.radius[0] + s * shape.radius[1] + t * shape.radius[2]);
    const gx::math3d::vector d = q - P;
    const float V = float(d.dot(d));
    out.qx[i] = q.x, out.qy[i] = q.y, out.qz[i] = q.z, out.s[i] = s, out.t[i] = t, out.W[i] = W, out.V[i] = V;
    const float W2 = W * W;
    // NaN fails every comparison here; if W*W overflows to infinity, W and V must both be finite.
    // Example: W = 2, V = 3 gives W2 = 4 and 3 <= 4, so the point is within.
    return W > 0.0f && V <= W2 &&
           (W2 <= std::numeric_limits<float>::max() || (std::isfinite(W) && std::isfinite(V)));
}

unsigned EvaluateFourPlain(const DX_PolygonShape& shape, const DX_FourPoints& points,
                           DX_FourEvaluations& out) {
    unsigned within = 0;
    // Every lane is evaluated and written; bit i is set for lane i only when it is within.
    for (int i = 0; i < 4; ++i) within |= unsigned(EvaluateLane(shape, points, i, out)) << i;
    return within;
}

// Whether lane i of the scan must look at the entry: its windows, its limit, the diagonals.
bool LaneMustLook(const DX_CandidateBoxes::Entry& e, const DX_Vertex* vertices, const DX_Polygon* polygons,
                  const DX_FourScan& scan, int i) {
    using gx::math3d::AxisGap;
    // The box misses lane i's x or y window, so the lane passes over it with comparisons alone.
    if (e.lo[0] >= scan.xHi[i] || e.hi[0] <= scan.xLo[i] || e.lo[1] >= scan.yHi[i] || e.hi[1] <= scan.yLo[i])
        return false;
    const double gx = AxisGap(scan.x[i], e.lo[0], e.hi[0]), gy = AxisGap(scan.y[i], e.lo[1], e.hi[1]),
                 gz = AxisGap(scan.z[i], e.lo[2], e.hi[2]);
    // The squared gap between the point and the box, summed over the axes, is at or beyond the
    // lane's limit.
    if (gx * gx + gy * gy + gz * gz >= scan.limit[i]) return false;
    const DX_Polygon& polygon = polygons[e.index];
    return !gx::math3d::BeyondAlongDiagonals({scan.x[i], scan.y[i], scan.z[i]}, vertices[polygon.a].position,
                                             vertices[polygon.b].position, vertices[polygon.c].position,
                                             scan.limit[i]);
}

unsigned ScanFourPlain(const DX_CandidateBoxes::Entry* entries, unsigned first, unsigned count, unsigned seed,
                       const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourScan& scan,
                       unsigned& lanes) {
    for (unsigned i = first; i < count; ++i) {
        // Reset for each entry, because the previous entry's tests cleared bits.
        lanes = scan.lanes;
        // The seed entry is returned before any test, so every scanning lane looks at it.
        if (entries[i].position == seed) return i;
        for (int lane = 0; lane < 4; ++lane)
            if ((lanes >> lane & 1u) != 0 && !LaneMustLook(entries[i], vertices, polygons, scan, lane))
                lanes &= ~(1u << lane);
        if (lanes != 0) return i;
    }
    // No entry remains for any lane.
    lanes = 0;
    return count;
}

// Lane by lane, as the one-point search starts from its seed (SeedBounds).
DX_Region StartFourPlain(const DX_FourPoints& points, const float bound[4], DX_FourScan& scan) {
    DX_Region all;
    for (int lane = 0; lane < 4; ++lane) {
        if ((scan.lanes >> lane & 1u) == 0) continue;
        const gx::math3d::vector P = points.Point(lane);
        scan.x[lane] = P.x, scan.y[lane] = P.y, scan.z[lane] = P.z;
        const gx::math3d::FarTest far = gx::math3d::FarTestAt(P);
        scan.slack2[lane] = far.slack2;
        // The limit is the larger of slack2 and the bound's next float up times 1 + 1e-6. Example:
        // bound 1.0f at P = (0, 0, 0) gives slack2 4e-12 and a limit just above 1.0000011.
        scan.boundLimit[lane] = far.Limit(bound[lane]);
        scan.Narrow(lane, scan.boundLimit[lane]);
        // The region grows to cover every scanning lane's x and y windows.
        all.lo[0] = std::min(all.lo[0], scan.xLo[lane]), all.hi[0] = std::max(all.hi[0], scan.xHi[lane]);
        all.lo[1] = std::min(all.lo[1], scan.yLo[lane]), all.hi[1] = std::max(all.hi[1], scan.yHi[lane]);
    }
    return all;
}

}  // namespace

// Sets the lane's limit and windows together, so the windows always match the limit.
void DX_FourScan::Narrow(int lane, double to) {
    const gx::math3d::AxisWindow xs(x[lane], to), ys(y[lane], to);
    limit[lane] = to;
    xLo[lane] = xs.lo, xHi[lane] = xs.hi, yLo[lane] = ys.lo, yHi[lane] = ys.hi;
}

bool DX_BatchBuildRuns(DX_BatchBuild build) {
    switch (build) {
        // The plain build is always compiled, so kWidest can always fall back to it.
        case DX_BatchBuild::kWidest:
        case DX_BatchBuild::kPlain:
            return true;
#if TAVRIN_GLIMMET_AVX2
        case DX_BatchBuild::kAvx2:
            return CpuRunsAvx2();
#endif
        default:
            return false;
    }
}

unsigned DX_EvaluateFour(const DX_PolygonShape& shape, const DX_FourPoints& points, DX_FourEvaluations& out,
                         DX_BatchBuild build) {
    // Returns before writing `out`, for both builds.
    if (shape.triangle.degenerate) return 0;
#if TAVRIN_GLIMMET_AVX2
    // kWidest and kAvx2 both take AVX2 when the CPU runs it.
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2())
        return gx::math3d::EvaluateFourAvx2(shape, points, out);
#endif
    return EvaluateFourPlain(shape, points, out);
}

unsigned DX_ScanFour(const DX_CandidateBoxes::Entry* entries, unsigned first, unsigned count, unsigned seed,
                     const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourScan& scan,
                     unsigned& lanes, DX_BatchBuild build) {
#if TAVRIN_GLIMMET_AVX2
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2())
        return gx::math3d::ScanFourAvx2(entries, first, count, seed, vertices, polygons, scan, lanes);
#endif
    return ScanFourPlain(entries, first, count, seed, vertices, polygons, scan, lanes);
}

DX_Region DX_StartFour(const DX_FourPoints& points, const float bound[4], DX_FourScan& scan,
                       DX_BatchBuild build) {
#if TAVRIN_GLIMMET_AVX2
    DX_Region all;
    // When StartFourAvx2 declines, the plain start recomputes every scanning lane.
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2() &&
        gx::math3d::StartFourAvx2(points, bound, scan, all))
        return all;
#endif
    return StartFourPlain(points, bound, scan);
}

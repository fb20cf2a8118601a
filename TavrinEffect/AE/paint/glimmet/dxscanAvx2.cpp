// The near-box scan of four query points built for CPUs with AVX2: one entry read, four verdicts. This file
// alone is compiled with -mavx2, without fused multiply-add and with -ffp-contract=off, so that every lane
// rounds as the one-point scan does; its tests are the one-point search's, in the same order. Everything else
// has internal linkage (no library template, no member function of the mesh types), and the build checks that
// this object defines no other symbol.
#include <immintrin.h>

#include "dxbatch.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {
namespace {

// max(x, 0) in each lane as PositivePart: 0 for a NaN and for -0.
Doubles PositivePart(Doubles x) {
    return _mm256_max_pd(x, _mm256_setzero_pd());
}

// How far p lies outside lo..hi in each lane, as AxisGap.
Doubles AxisGap(Doubles p, Doubles lo, Doubles hi) {
    return PositivePart(lo - p) + PositivePart(p - hi);
}

// The smallest and the largest of three as std::min and std::max over a list give them: the first of equal
// ones, a comparison with < only.
double Least(double a, double b, double c) {
    double m = a;
    if (b < m) m = b;
    if (c < m) m = c;
    return m;
}
double Most(double a, double b, double c) {
    double m = a;
    if (m < b) m = b;
    if (m < c) m = c;
    return m;
}

/// The scan's points and limits in lanes, loaded once per call.
struct Lanes {
    Doubles x, y, z, sum, difference;
    Doubles limit, xLo, xHi, yLo, yHi;
};

// Where the triangle is not sure to lie beyond each lane's limit across a diagonal, as MayLieWithin.
unsigned MayLieWithin(const Lanes& p, const DX_Vertex* vertices, const DX_Polygon& polygon) {
    const vector& a = vertices[polygon.a].position;
    const vector& b = vertices[polygon.b].position;
    const vector& c = vertices[polygon.c].position;
    const double sa = a.x + a.y, sb = b.x + b.y, sc = c.x + c.y;
    const double da = a.x - a.y, db = b.x - b.y, dc = c.x - c.y;
    const Doubles reach2 = Splat(2.0) * p.limit * Splat(1.0 + 1e-6);
    const Doubles alongSum = AxisGap(p.sum, Splat(Least(sa, sb, sc)), Splat(Most(sa, sb, sc)));
    const Doubles alongDifference = AxisGap(p.difference, Splat(Least(da, db, dc)), Splat(Most(da, db, dc)));
    const Doubles beyond =
        Or(AtLeast(alongSum * alongSum, reach2), AtLeast(alongDifference * alongDifference, reach2));
    return LaneBits(beyond) ^ 0xfu;
}

}  // namespace

unsigned ScanFourAvx2(const DX_CandidateBoxes::Entry* entries, unsigned first, unsigned count, unsigned seed,
                      const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourScan& scan,
                      unsigned& lanes) {
    Lanes p;
    p.x = Load(scan.x), p.y = Load(scan.y), p.z = Load(scan.z);
    p.sum = p.x + p.y, p.difference = p.x - p.y;
    p.limit = Load(scan.limit);
    p.xLo = Load(scan.xLo), p.xHi = Load(scan.xHi), p.yLo = Load(scan.yLo), p.yHi = Load(scan.yHi);
    for (unsigned i = first; i < count; ++i) {
        const DX_CandidateBoxes::Entry& e = entries[i];
        if (e.position == seed) {
            lanes = scan.lanes;
            return i;
        }
        const Doubles lo0 = Splat(e.lo[0]), hi0 = Splat(e.hi[0]), lo1 = Splat(e.lo[1]), hi1 = Splat(e.hi[1]);
        const Doubles misses =
            Or(Or(AtLeast(lo0, p.xHi), AtMost(hi0, p.xLo)), Or(AtLeast(lo1, p.yHi), AtMost(hi1, p.yLo)));
        unsigned meeting = (LaneBits(misses) ^ 0xfu) & scan.lanes;
        if (meeting == 0) continue;
        const Doubles gx = AxisGap(p.x, lo0, hi0), gy = AxisGap(p.y, lo1, hi1),
                      gz = AxisGap(p.z, Splat(e.lo[2]), Splat(e.hi[2]));
        meeting &= LaneBits(AtLeast(gx * gx + gy * gy + gz * gz, p.limit)) ^ 0xfu;
        if (meeting == 0) continue;
        meeting &= MayLieWithin(p, vertices, polygons[e.index]);
        if (meeting == 0) continue;
        lanes = meeting;
        return i;
    }
    lanes = 0;
    return count;
}

}  // namespace gx::math3d

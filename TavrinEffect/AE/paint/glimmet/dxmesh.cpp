#include "dxmesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "dxbatch.h"
#include "dxbounds.h"
#include "dxshapecache.h"
#include "foundation/CpuFeatures.h"
#include "glimmet/PrefetchLine.h"
#include "glimmet/TavrinEligibility.h"

#if TAVRIN_GLIMMET_AVX2
namespace gx::math3d {
unsigned PlaceFourAvx2(const EdgeLines& edges, const DX_FourPoints& points, unsigned lanes,
                       double (&depth)[3][4]);
unsigned AnswerFourAvx2(const DX_LoneMeasures& lone, const EdgeLines& edges, const double (&depth)[3][4],
                        unsigned held, const DX_FourPoints& points, DX_ClosestUV (&out)[4]);
unsigned AnswerApartAvx2(const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_LanesApart& apart,
                         const DX_FourPoints& points, DX_ClosestUV (&out)[4]);
int WalkAvx2(const DX_LoneWalk& walk, const DX_FourPoints& points, int first, int end, unsigned& index,
             EdgeLines& lines, DX_LanesApart& apart);
}  // namespace gx::math3d
#endif

namespace gx::math3d {
namespace {

double Clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

vector NearestCorner(const vector& P, const vector* t, double& s, double& u) {
    int best = 0;
    double bestDistance = (t[0] - P).dot(t[0] - P);
    for (int i = 1; i < 3; ++i) {
        const double d = (t[i] - P).dot(t[i] - P);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    s = best == 1 ? 1.0 : 0.0;
    u = best == 2 ? 1.0 : 0.0;
    return t[best];
}

// The weights (s, t) of a closest point. Returned in registers: written through references, they were read
// back as one 16-byte load from two 8-byte stores, which the CPU cannot forward.
struct Weights {
    double s, t;
};

// The weights of the closest point when the unconstrained minimum lies beyond the edge s + t = 1.
Weights BeyondHypotenuse(double a, double b, double c, double d, double e) {
    const double s = Clamp01((c + e - b - d) / (a - 2.0 * b + c));
    return {s, 1.0 - s};
}

Weights RegionWeights(double a, double b, double c, double d, double e, double det) {
    const double s = b * e - c * d;
    const double t = b * d - a * e;
    if (s + t < det) {
        if (s < 0.0 && t < 0.0) {
            if (d < 0.0) return {Clamp01(-d / a), 0.0};
            return {0.0, Clamp01(-e / c)};
        }
        if (s < 0.0) return {0.0, Clamp01(-e / c)};
        if (t < 0.0) return {Clamp01(-d / a), 0.0};
        return {s / det, t / det};
    }
    if (s < 0.0) {
        if (c + e > b + d) return BeyondHypotenuse(a, b, c, d, e);
        return {0.0, Clamp01(-e / c)};
    }
    if (t < 0.0) {
        if (a + d > b + e) return BeyondHypotenuse(a, b, c, d, e);
        return {Clamp01(-d / a), 0.0};
    }
    return BeyondHypotenuse(a, b, c, d, e);
}

// The closest point of the shape's plane region to P with its weights. Inline in the search's evaluation,
// which asks for it millions of times a frame.
[[gnu::always_inline]] inline void ClosestOnShape(const TriangleShape& shape, const vector& P, vector& q,
                                                  double& s, double& t) {
    // The squared distance from P to the plane point origin + s e0 + t e1 is a quadratic form in (s, t);
    // d and e are its only terms that depend on P.
    const vector diff = shape.origin - P;
    const double d = shape.e0.dot(diff), e = shape.e1.dot(diff);
    const Weights w = RegionWeights(shape.a, shape.b, shape.c, d, e, shape.det);
    s = w.s, t = w.t;
    q = shape.origin + shape.e0 * s + shape.e1 * t;
}

}  // namespace

void ClosestPointOnShape(const TriangleShape& shape, const vector& P, vector& q, double& s, double& t) {
    ClosestOnShape(shape, P, q, s, t);
}

vector calcClosesPointOnTriangle(const vector& P, const vector* triangle, double* sOut, double* tOut) {
    double s = 0.0, t = 0.0;
    vector q;
    if (!ClosestPointOnProperTriangle(P, triangle, q, s, t)) q = NearestCorner(P, triangle, s, t);
    if (sOut != nullptr) *sOut = s;
    if (tOut != nullptr) *tOut = t;
    return q;
}

bool ClosestPointOnProperTriangle(const vector& P, const vector* triangle, vector& q, double& s, double& t) {
    const TriangleShape shape = ShapeOf(triangle);
    if (shape.degenerate) return false;
    ClosestPointOnShape(shape, P, q, s, t);
    return true;
}

namespace {

// How far p lies beyond the span of pa, pb and pc.
double GapToSpan(double pa, double pb, double pc, double p) {
    return AxisGap(p, std::min({pa, pb, pc}), std::max({pa, pb, pc}));
}

}  // namespace

namespace {

// Inline in the searches' scans, which test the other triangle of P's cell at most pixels.
[[gnu::always_inline]] inline bool BeyondDiagonally(const vector& P, const vector& a, const vector& b,
                                                    const vector& c, double distanceSquared) {
    // Both directions are left unnormalised (length sqrt 2), so the gaps are compared with twice the square.
    const double reach2 = 2.0 * distanceSquared * (1.0 + 1e-6);
    // The gap spelled out rather than through GapToSpan: the compiler lays this hot test out worse so.
    const auto beyond = [&](double pa, double pb, double pc, double p) {
        const double gap = AxisGap(p, std::min({pa, pb, pc}), std::max({pa, pb, pc}));
        return gap * gap >= reach2;
    };
    return beyond(a.x + a.y, b.x + b.y, c.x + c.y, P.x + P.y) ||
           beyond(a.x - a.y, b.x - b.y, c.x - c.y, P.x - P.y);
}

// True when P lies between the corners along both diagonals of the x-y plane, bounds included: with the box
// of the corners, where the triangle covers P seen along z when its edges run along x, y or a diagonal.
// Inline: the searches ask this of most triangles of a point's cell.
[[gnu::always_inline]] inline bool SpannedAlongDiagonals(const vector& P, const vector& a, const vector& b,
                                                         const vector& c) {
    return GapToSpan(a.x + a.y, b.x + b.y, c.x + c.y, P.x + P.y) == 0.0 &&
           GapToSpan(a.x - a.y, b.x - b.y, c.x - c.y, P.x - P.y) == 0.0;
}

}  // namespace

bool BeyondAlongDiagonals(const vector& P, const vector& a, const vector& b, const vector& c,
                          double distanceSquared) {
    return BeyondDiagonally(P, a, b, c, distanceSquared);
}

bool IsDegenerateTriangle(const vector* triangle) {
    return ShapeOf(triangle).degenerate;
}

}  // namespace gx::math3d

using gx::math3d::vector;

DX_Polygon::DX_Polygon(const DX_Vertex* vertices, uint32_t ia, uint32_t ib, uint32_t ic)
    : a(ia), b(ib), c(ic) {
    vector lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (uint32_t index : {ia, ib, ic}) {
        const DX_Vertex& v = vertices[index];
        const double r = float(v.w.z);
        lo = {std::min(lo.x, v.position.x - r), std::min(lo.y, v.position.y - r),
              std::min(lo.z, v.position.z - r)};
        hi = {std::max(hi.x, v.position.x + r), std::max(hi.y, v.position.y + r),
              std::max(hi.z, v.position.z + r)};
    }
    box.center = (lo + hi) * 0.5;
    box.r = (hi - lo) * 0.5;
    const vector& pa = vertices[ia].position;
    const vector& pb = vertices[ib].position;
    const vector& pc = vertices[ic].position;
    cornerLo = {std::min({pa.x, pb.x, pc.x}), std::min({pa.y, pb.y, pc.y}), std::min({pa.z, pb.z, pc.z})};
    cornerHi = {std::max({pa.x, pb.x, pc.x}), std::max({pa.y, pb.y, pc.y}), std::max({pa.z, pb.z, pc.z})};
}

using gx::math3d::AxisWindow;
using gx::math3d::FarTest;
using gx::math3d::FarTestAt;
using gx::math3d::Larger;
using gx::math3d::Smaller;

namespace {

struct Candidate {
    vector q;
    double s = 0.0, t = 0.0;
    float W = 0.0f, V = 0.0f;
};

// The closest point of one triangle when P lies within its interpolated radius there.
[[gnu::always_inline]] inline bool EvaluateInline(const DX_PolygonShape& shape, const vector& P,
                                                  Candidate& out) {
    // The region's own weights: on a shared edge they are exact, where recomputing them from the point can
    // round below zero on both triangles and lose the point.
    if (shape.triangle.degenerate) return false;
    gx::math3d::ClosestOnShape(shape.triangle, P, out.q, out.s, out.t);
    const double u = 1.0 - out.s - out.t;
    out.W = float(u * shape.radius[0] + out.s * shape.radius[1] + out.t * shape.radius[2]);
    const vector d = out.q - P;
    out.V = float(d.dot(d));
    // Within the radius, both finite. Where W * W is finite, V <= W * W already makes V finite (V is a sum
    // of squares, never -infinity), and so W too: the finiteness tests are left to the rare rest.
    const float W2 = out.W * out.W;
    return out.W > 0.0f && out.V <= W2 &&
           (W2 <= std::numeric_limits<float>::max() || (std::isfinite(out.W) && std::isfinite(out.V)));
}

bool Evaluate(const DX_PolygonShape& shape, const vector& P, Candidate& out) {
    return EvaluateInline(shape, P, out);
}

// Polygon shapes worked out at each evaluation: the list form keeps nothing between queries.
struct FreshShapes {
    const DX_Vertex* vertices;
    const DX_Polygon* polygons;

    DX_PolygonShape Of(unsigned index) const { return PolygonShapeOf(vertices, polygons[index]); }
};

// Candidates named by a list of polygon indices (null: every polygon), read from the polygons themselves.
struct IndexedCandidates {
    const DX_Polygon* polygons;
    unsigned polygonCount;
    const unsigned* polygonIndices;
    unsigned count;

    unsigned Count() const { return count; }
    /// polygonCount for a listed index that names no polygon.
    unsigned Index(unsigned i) const {
        const unsigned index = polygonIndices != nullptr ? polygonIndices[i] : i;
        return index < polygonCount ? index : polygonCount;
    }
    double DistanceSquared(unsigned i, const vector& P) const {
        const DX_Polygon& polygon = polygons[Index(i)];
        return gx::math3d::BoxDistanceSquared(polygon.cornerLo, polygon.cornerHi, P);
    }
};

// Candidates laid out beforehand, their box distances measured for P: every index names a polygon.
struct LaidOutCandidates {
    const DX_CandidateBoxes& boxes;
    const double* distances;

    unsigned Count() const { return boxes.Count(); }
    unsigned Index(unsigned i) const { return boxes.Index(i); }
    double DistanceSquared(unsigned i, const vector&) const { return distances[i]; }
};

// In the scans themselves (the compiler keeps it apart otherwise): it is asked for millions of candidates.
template <class Shapes>
[[gnu::always_inline]] inline bool ValidAt(void* userData, Shapes& shapes, unsigned index, const vector& P,
                                           Candidate& out) {
    return PolygonEligibleAt(index, userData, P) && Evaluate(shapes.Of(index), P, out);
}

// The distance of one valid candidate near P, found first so that most far triangles are skipped unseen:
// the one whose box lies nearest. Infinity when that one does not hold P.
template <class Candidates, class Shapes>
float SeedBound(void* userData, unsigned polygonCount, Shapes& shapes, const vector& P,
                const Candidates& candidates) {
    unsigned seed = polygonCount;
    double seedDistance = 0.0;
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        const unsigned index = candidates.Index(i);
        if (index >= polygonCount) continue;
        const double d2 = candidates.DistanceSquared(i, P);
        if (seed == polygonCount || d2 < seedDistance) seed = index, seedDistance = d2;
    }
    Candidate candidate;
    if (seed == polygonCount || !ValidAt(userData, shapes, seed, P, candidate))
        return std::numeric_limits<float>::infinity();
    return candidate.V;
}

// The closest point's texture-map position from its corners' (wa, wb, wc), its distance and radius.
[[gnu::always_inline]] inline void Interpolate(const vector& wa, const vector& wb, const vector& wc,
                                               const Candidate& best, DX_ClosestUV& out) {
    const double u = 1.0 - best.s - best.t;
    out.u = u * wa.x + best.s * wb.x + best.t * wc.x;
    out.v = u * wa.y + best.s * wb.y + best.t * wc.y;
    out.distance = std::sqrt(double(best.V)) / best.W;
    out.weightedRadius = best.W;
}

void Interpolate(const DX_Vertex* vertices, const DX_Polygon& nearest, const Candidate& best,
                 DX_ClosestUV& out) {
    Interpolate(vertices[nearest.a].w, vertices[nearest.b].w, vertices[nearest.c].w, best, out);
}

// The same with the closest point itself.
void Interpolate(const DX_Vertex* vertices, const DX_Polygon& nearest, const Candidate& best,
                 DX_Vertex& out) {
    DX_ClosestUV closest;
    Interpolate(vertices, nearest, best, closest);
    out.position = best.q;
    out.w = {closest.u, closest.v, closest.distance};
    out.weightedRadius = closest.weightedRadius;
}

// A candidate whose box lies near enough can still be sure to be beyond `limit` across a diagonal: the
// other triangle of P's mesh cell mostly is, and the test costs a tenth of an evaluation.
bool MayLieWithin(const DX_Vertex* vertices, const DX_Polygon& polygon, const vector& P, double limit) {
    return !gx::math3d::BeyondDiagonally(P, vertices[polygon.a].position, vertices[polygon.b].position,
                                         vertices[polygon.c].position, limit);
}

// The position of the nearest valid candidate (of equal ones the first), or Count() when none is valid.
template <class Candidates, class Shapes>
unsigned FindClosest(void* userData, unsigned polygonCount, const DX_Vertex* vertices,
                     const DX_Polygon* polygons, Shapes& shapes, const vector& P,
                     const Candidates& candidates, Candidate& best) {
    const float bound = SeedBound(userData, polygonCount, shapes, P, candidates);
    const FarTest far = FarTestAt(P);
    const double boundLimit = far.Limit(bound);
    double bestLimit = std::numeric_limits<double>::infinity();
    unsigned winner = candidates.Count();
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        const unsigned index = candidates.Index(i);
        if (index >= polygonCount) continue;
        const double d2 = candidates.DistanceSquared(i, P);
        if (d2 >= boundLimit || d2 >= bestLimit) continue;
        if (!MayLieWithin(vertices, polygons[index], P, Smaller(boundLimit, bestLimit))) continue;
        Candidate candidate;
        if (!ValidAt(userData, shapes, index, P, candidate)) continue;
        if (winner != candidates.Count() && !(candidate.V < best.V)) continue;  // of equal ones the first
        best = candidate;
        bestLimit = far.Limit(best.V);
        winner = i;
    }
    return winner;
}

// The laid-out boxes of a list, in list order.
struct LaidOutBoxes {
    const DX_CandidateBoxes& boxes;

    unsigned Count() const { return boxes.Count(); }
    unsigned Index(unsigned i) const { return boxes.Index(i); }
    unsigned Position(unsigned i) const { return i; }
    double Lo(int axis, unsigned i) const { return boxes.Lo(axis)[i]; }
    double Hi(int axis, unsigned i) const { return boxes.Hi(axis)[i]; }
};

// Entries of a list (in list order), each with its box and list position.
struct EntryBoxes {
    std::span<const DX_CandidateBoxes::Entry> entries;

    unsigned Count() const { return unsigned(entries.size()); }
    unsigned Index(unsigned i) const { return entries[i].index; }
    unsigned Position(unsigned i) const { return entries[i].position; }
    double Lo(int axis, unsigned i) const { return entries[i].lo[axis]; }
    double Hi(int axis, unsigned i) const { return entries[i].hi[axis]; }
};

// The limit and the x and y windows of a search bound by a valid candidate's distance; a scan narrows the
// windows as it finds nearer candidates, and they are its last winner's when it ends.
struct SeedBounds {
    FarTest far;
    double boundLimit;
    AxisWindow xs, ys;

    SeedBounds(const vector& P, float bound)
        : far(FarTestAt(P)), boundLimit(far.Limit(bound)), xs(P.x, boundLimit), ys(P.y, boundLimit) {}
};

// FindClosest over boxes in list order from a valid seed at list position `seed`; returns the winner's
// place in `boxes`. A box is measured only where it meets both windows, and then whole at once: inside them
// it mostly lies nearer than the limit along x and y as well, so testing the partial sums first (which only
// grow, and give the same verdict) costs more than it saves. The sum is the very one Measure forms.
template <class Boxes>
unsigned SeededScan(void* userData, const DX_Vertex* vertices, const DX_Polygon* polygons,
                    DX_ShapeCache& shapes, const vector& P, const Boxes& boxes, SeedBounds& bounds,
                    unsigned seed, const Candidate& seedCandidate, Candidate& best) {
    using gx::math3d::AxisGap;
    const double boundLimit = bounds.boundLimit;
    double limit = boundLimit;
    AxisWindow& xs = bounds.xs;
    AxisWindow& ys = bounds.ys;
    const unsigned count = boxes.Count();
    unsigned winner = count;
    Candidate candidate;
    // Eight boxes a turn: the first window test passes over most boxes, where the loop's own count and jump
    // were a third of the work.
#pragma GCC unroll 8
    for (unsigned i = 0; i < count; ++i) {
        // The seed before its box: the box holds the triangle, so it lies within the seed's own limit (the
        // limit's margin covers the rounding), and a nearer winner before it is kept by the tie rule below.
        if (boxes.Position(i) == seed) {
            if (winner == count) {  // the first winner: the limit and the windows are the seed's already
                best = seedCandidate, winner = i;
                continue;
            }
            candidate = seedCandidate;
        } else {
            if (xs.Misses(boxes.Lo(0, i), boxes.Hi(0, i)) || ys.Misses(boxes.Lo(1, i), boxes.Hi(1, i)))
                continue;
            const double gx = AxisGap(P.x, boxes.Lo(0, i), boxes.Hi(0, i)),
                         gy = AxisGap(P.y, boxes.Lo(1, i), boxes.Hi(1, i)),
                         gz = AxisGap(P.z, boxes.Lo(2, i), boxes.Hi(2, i));
            if (gx * gx + gy * gy + gz * gz >= limit) continue;
            if (!MayLieWithin(vertices, polygons[boxes.Index(i)], P, limit) ||
                !ValidAt(userData, shapes, boxes.Index(i), P, candidate))
                continue;
        }
        if (winner != count && !(candidate.V < best.V)) continue;  // of equal ones the first
        best = candidate;
        limit = Smaller(boundLimit, bounds.far.Limit(best.V));
        xs = AxisWindow(P.x, limit), ys = AxisWindow(P.y, limit);
        winner = i;
    }
    return winner;
}

double EntryDistanceSquared(const DX_CandidateBoxes::Entry& e, const vector& P) {
    const double gx = gx::math3d::AxisGap(P.x, e.lo[0], e.hi[0]),
                 gy = gx::math3d::AxisGap(P.y, e.lo[1], e.hi[1]),
                 gz = gx::math3d::AxisGap(P.z, e.lo[2], e.hi[2]);
    return gx * gx + gy * gy + gz * gz;
}

// The search over a kept candidate list. Its result is the list form's: of the valid candidates the
// nearest, of equally near ones the first in the list; only the order of reading differs.
struct KeptListSearch {
    void* userData;
    const DX_Vertex* vertices;
    const DX_Polygon* polygons;
    DX_ShapeCache& shapes;
    const vector& P;
    const std::vector<DX_CandidateBoxes::Entry>& entries;  ///< in order of lo[0]
    Candidate best;

    unsigned None() const { return unsigned(entries.size()); }

    bool Valid(unsigned entry, Candidate& out) const {
        return ValidAt(userData, shapes, entries[entry].index, P, out);
    }

    // The candidate whose box lies nearest, of those in [first, end) (none: None()).
    unsigned NearestBox(unsigned first, unsigned end) const {
        unsigned nearest = None();
        double distance = std::numeric_limits<double>::infinity();
        for (unsigned i = first; i < end; ++i) {
            const double d2 = EntryDistanceSquared(entries[i], P);
            if (nearest == None() || d2 < distance) nearest = i, distance = d2;
        }
        return nearest;
    }

    // The last winner when it is valid at P, else the candidate whose box lies nearest; None() when that
    // one is not valid either.
    unsigned Seed(unsigned last, double widestX, Candidate& seed) const {
        if (last != None() && Valid(last, seed)) return last;
        // Boxes that span P's x first: the nearest box mostly lies among them.
        unsigned first = 0, end = 0;
        Window(0.0, widestX, first, end);
        unsigned nearest = NearestBox(first, end);
        if (nearest == None()) nearest = NearestBox(0, None());
        return Valid(nearest, seed) ? nearest : None();
    }

    // Entries [first, end) hold every candidate whose box lies nearer than the limit along x; the others
    // are skipped unread (the margins cover the rounding of the box distances).
    void Window(double limit, double widestX, unsigned& first, unsigned& end) const {
        first = 0, end = None();
        if (!std::isfinite(limit)) return;
        const double scale = 1.0 + Larger(std::fabs(P.x), Larger(std::fabs(P.y), std::fabs(P.z)));
        const double reach = std::sqrt(limit) * (1.0 + 1e-6) + 1e-12 * scale;
        const auto below = [](const DX_CandidateBoxes::Entry& e, double x) { return e.lo[0] < x; };
        first = unsigned(
            std::lower_bound(entries.begin(), entries.end(), P.x - reach - widestX * (1.0 + 1e-6), below) -
            entries.begin());
        end = unsigned(
            std::upper_bound(entries.begin(), entries.end(), P.x + reach,
                             [](double x, const DX_CandidateBoxes::Entry& e) { return x < e.lo[0]; }) -
            entries.begin());
    }

    unsigned Run(unsigned last, double widestX) {
        Candidate seedCandidate;
        const unsigned seed = Seed(last, widestX, seedCandidate);
        const FarTest far = FarTestAt(P);
        const float bound = seed != None() ? seedCandidate.V : std::numeric_limits<float>::infinity();
        const double boundLimit = far.Limit(bound);
        unsigned first = 0, end = 0;
        Window(boundLimit, widestX, first, end);
        double limit = boundLimit;
        AxisWindow xs(P.x, limit), ys(P.y, limit);
        unsigned winner = None();
        for (unsigned i = first; i < end; ++i) {
            const DX_CandidateBoxes::Entry& e = entries[i];
            if (xs.Misses(e.lo[0], e.hi[0]) || ys.Misses(e.lo[1], e.hi[1])) continue;
            if (EntryDistanceSquared(e, P) >= limit) continue;
            Candidate candidate;
            if (i == seed)
                candidate = seedCandidate;
            else if (!MayLieWithin(vertices, polygons[e.index], P, limit) || !Valid(i, candidate))
                continue;
            if (winner != None() &&
                !(candidate.V < best.V ||
                  (candidate.V == best.V && entries[i].position < entries[winner].position)))
                continue;
            best = candidate;
            limit = Smaller(boundLimit, far.Limit(best.V));
            xs = AxisWindow(P.x, limit), ys = AxisWindow(P.y, limit);
            winner = i;
        }
        return winner;
    }
};

}  // namespace

void DX_CandidateBoxes::Assign(const DX_Polygon* polygons, unsigned polygonCount,
                               const unsigned* polygonIndices, unsigned count, const DX_Region& near) {
    const std::span<const unsigned> run(polygonIndices, count);
    Assign(polygons, polygonCount, std::span(&run, 1), near);
}

namespace {

DX_CandidateBoxes::Entry EntryOf(const DX_Polygon& p, unsigned index, unsigned position) {
    return {{p.cornerLo.x, p.cornerLo.y, p.cornerLo.z},
            {p.cornerHi.x, p.cornerHi.y, p.cornerHi.z},
            index,
            position};
}

// Asks for the corner boxes of a list's candidates at once: the records lie scattered over the mesh, and the
// loop that reads them in turn would wait for a few at a time.
void PrefetchCornerBoxes(const DX_Polygon* polygons, unsigned polygonCount,
                         std::span<const std::span<const unsigned>> runs) {
    for (const std::span<const unsigned>& run : runs)
        for (const unsigned index : run)
            if (index < polygonCount)
                PrefetchLine(&polygons[index].cornerLo), PrefetchLine(&polygons[index].cornerHi.z);
}

}  // namespace

void DX_CandidateBoxes::Assign(const DX_Polygon* polygons, unsigned polygonCount,
                               std::span<const std::span<const unsigned>> runs, const DX_Region& near) {
    PrefetchCornerBoxes(polygons, polygonCount, runs);
    std::size_t count = 0;
    for (const std::span<const unsigned>& run : runs) count += run.size();
    // Written in place, and only the near boxes copied: lists are gathered anew every few pixels where cells
    // are small, and most queries read the near boxes alone.
    m_indices.resize(count);
    unsigned* indices = m_indices.data();
    Entry* const nearEntries = NearStore(count);
    // Locals, which the stores through `indices` and `nearEntries` cannot change.
    const DX_Region region = near;
    const unsigned lastWinner = m_lastWinnerIndex;
    // A count as wide as the addresses it indexes (a narrower one is widened again for every candidate), and
    // the near boxes' end moved on rather than indexed.
    unsigned seed = ~0u;
    std::size_t kept = 0;
    Entry* nearEnd = nearEntries;
    for (const std::span<const unsigned>& run : runs) {
        // Eight candidates a turn: most are far, and the loop's own count and jump were a fifth of the work.
#pragma GCC unroll 8
        for (const unsigned index : run) {
            if (index >= polygonCount) continue;
            if (index == lastWinner && seed == ~0u) seed = unsigned(kept);
            const DX_Polygon& p = polygons[index];
            indices[kept] = index;
            if (region.Reaches(p.cornerLo, p.cornerHi)) *nearEnd++ = EntryOf(p, index, unsigned(kept));
            ++kept;
        }
    }
    m_seedPosition = seed;
    m_indices.resize(kept);
    if (m_seedPosition == ~0u) m_seedPosition = Count();
    m_polygons = polygons, m_polygonCount = polygonCount;
    m_region = near;
    m_nearCount = std::size_t(nearEnd - nearEntries);
    m_nearby = {};
    m_gathering = Gathering::Undecided;
    m_lastQuery[0] = m_lastQuery[1] = NAN;
    m_laidOut = false;
    m_ordered.clear();
    m_queries = 0;
}

DX_CandidateBoxes::Entry* DX_CandidateBoxes::NearStore(std::size_t count) {
    if (count > m_nearCapacity) {
        m_near = std::make_unique_for_overwrite<Entry[]>(count);
        m_nearCapacity = count;
    }
    return m_near.get();
}

// How many steps between queries a winner's box must span for gathering to pay.
constexpr double kGatherSteps = 3.0;

std::span<const DX_CandidateBoxes::Entry> DX_CandidateBoxes::GatherNearby(const vector& P, double xLo,
                                                                          double xHi, double yLo,
                                                                          double yHi) {
    const std::span<const Entry> near = Near();
    if (m_gathering == Gathering::Undecided) {
        // Gathering costs more than a scan of the near entries: it pays where a window (mostly the box of
        // a winner) spans several steps between queries. Decided once per list, at the second query.
        const double stepX = std::fabs(P.x - m_lastQuery[0]), stepY = std::fabs(P.y - m_lastQuery[1]);
        m_lastQuery[0] = P.x, m_lastQuery[1] = P.y;
        if (std::isnan(stepX) || std::isnan(stepY) || m_lastWinnerIndex >= m_polygonCount) return near;
        const DX_Polygon& winner = m_polygons[m_lastWinnerIndex];
        const bool worth = winner.cornerHi.x - winner.cornerLo.x >= kGatherSteps * stepX &&
                           winner.cornerHi.y - winner.cornerLo.y >= kGatherSteps * stepY;
        m_gathering = worth ? Gathering::Worth : Gathering::NotWorth;
        if (!worth) return near;
    }
    if (near.size() > m_nearbyCapacity) {
        m_nearbyEntries = std::make_unique_for_overwrite<Entry[]>(near.size());
        m_nearbyCapacity = near.size();
    }
    // The entries that meet the window are kept. The window then widens up to the nearest box edge of the
    // others: along x up to those that meet it along y, along y up to the rest. Every entry left out thus
    // misses the wider window along x or y, and so every window inside it.
    DX_Region wide{{-HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL}};
    Entry* kept = m_nearbyEntries.get();
    for (const Entry& e : near) {
        if (e.lo[1] >= yHi)
            wide.hi[1] = std::min(wide.hi[1], e.lo[1]);
        else if (e.hi[1] <= yLo)
            wide.lo[1] = std::max(wide.lo[1], e.hi[1]);
        else if (e.lo[0] >= xHi)
            wide.hi[0] = std::min(wide.hi[0], e.lo[0]);
        else if (e.hi[0] <= xLo)
            wide.lo[0] = std::max(wide.lo[0], e.hi[0]);
        else
            *kept++ = e;
    }
    m_nearbyCount = std::size_t(kept - m_nearbyEntries.get());
    m_nearby = wide;
    return {m_nearbyEntries.get(), m_nearbyCount};
}

void DX_CandidateBoxes::LayOut() {
    if (m_laidOut) return;
    const std::size_t count = Count();
    for (int axis = 0; axis < 3; ++axis) m_lo[axis].resize(count), m_hi[axis].resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DX_Polygon& p = m_polygons[m_indices[i]];
        m_lo[0][i] = p.cornerLo.x, m_lo[1][i] = p.cornerLo.y, m_lo[2][i] = p.cornerLo.z;
        m_hi[0][i] = p.cornerHi.x, m_hi[1][i] = p.cornerHi.y, m_hi[2][i] = p.cornerHi.z;
    }
    m_distances.resize(count);
    m_laidOut = true;
}

void DX_CandidateBoxes::StartFrom(unsigned polygonIndex) {
    if (polygonIndex == m_lastWinnerIndex) return;
    const auto at = std::find(m_indices.begin(), m_indices.end(), polygonIndex);
    if (at == m_indices.end()) return;
    Won(unsigned(at - m_indices.begin()));
    const auto entry = std::find_if(m_ordered.begin(), m_ordered.end(),
                                    [&](const Entry& e) { return e.position == m_seedPosition; });
    if (entry != m_ordered.end()) m_lastWinner = unsigned(entry - m_ordered.begin());
}

bool DX_CandidateBoxes::CountUnorderedQuery() {
    // Ordering costs about what a few searches over the whole list do.
    constexpr unsigned kQueriesBeforeOrdering = 16;
    if (++m_queries < kQueriesBeforeOrdering || Count() == 0) return false;
    m_widestX = 0.0;
    for (unsigned i = 0; i < Count(); ++i) {
        m_ordered.push_back(EntryOf(m_polygons[m_indices[i]], m_indices[i], i));
        m_widestX = Larger(m_widestX, m_ordered.back().hi[0] - m_ordered.back().lo[0]);
    }
    std::sort(m_ordered.begin(), m_ordered.end(),
              [](const Entry& a, const Entry& b) { return a.lo[0] < b.lo[0]; });
    m_lastWinner = Count();
    return true;
}

const double* DX_CandidateBoxes::Measure(const vector& P) {
    LayOut();
    const double *lx = m_lo[0].data(), *ly = m_lo[1].data(), *lz = m_lo[2].data();
    const double *hx = m_hi[0].data(), *hy = m_hi[1].data(), *hz = m_hi[2].data();
    double* out = m_distances.data();
    // One pass without branches over the arrays: the compiler runs it several boxes at a time.
    for (std::size_t i = 0, n = m_distances.size(); i < n; ++i) {
        const double gx = gx::math3d::AxisGap(P.x, lx[i], hx[i]), gy = gx::math3d::AxisGap(P.y, ly[i], hy[i]),
                     gz = gx::math3d::AxisGap(P.z, lz[i], hz[i]);
        out[i] = gx * gx + gy * gy + gz * gz;
    }
    return out;
}

bool getClosestUVCoordinates(void* userData, unsigned polygonCount, const DX_Vertex* vertices,
                             const DX_Polygon* polygons, const vector& P, DX_Vertex& out,
                             const unsigned* polygonIndices, unsigned indexCount) {
    if (indexCount == 0) return false;
    const unsigned count = polygonIndices != nullptr ? indexCount : polygonCount;
    const IndexedCandidates candidates{polygons, polygonCount, polygonIndices, count};
    FreshShapes shapes{vertices, polygons};
    Candidate best;
    const unsigned winner =
        FindClosest(userData, polygonCount, vertices, polygons, shapes, P, candidates, best);
    if (winner == count) return false;
    Interpolate(vertices, polygons[candidates.Index(winner)], best, out);
    return true;
}

namespace {

// FindInList past the near boxes: over every box from a valid seed (list position `seed`, below Count(),
// holds `seedCandidate`), else from the nearest box; a list that serves many such queries is ordered and
// searched as KeptListSearch does. Out of line: few queries come here, and the near scan's frame stays small.
[[gnu::noinline]] unsigned FindBeyondNear(void* userData, unsigned polygonCount, const DX_Vertex* vertices,
                                          const DX_Polygon* polygons, const vector& P,
                                          DX_CandidateBoxes& candidates, DX_ShapeCache& shapes, unsigned seed,
                                          const Candidate& seedCandidate, Candidate& best) {
    const bool seeded = seed < candidates.Count();
    if (!candidates.CountQuery()) {
        if (!seeded)
            return FindClosest(userData, polygonCount, vertices, polygons, shapes, P,
                               LaidOutCandidates{candidates, candidates.Measure(P)}, best);
        candidates.LayOut();
        SeedBounds bounds(P, seedCandidate.V);
        return SeededScan(userData, vertices, polygons, shapes, P, LaidOutBoxes{candidates}, bounds, seed,
                          seedCandidate, best);
    }
    KeptListSearch search{userData, vertices, polygons, shapes, P, candidates.Ordered()};
    unsigned& last = candidates.LastWinner();
    const unsigned winner = search.Run(last, candidates.WidestX());
    if (winner == candidates.Count()) return candidates.Count();
    last = winner;
    best = search.best;
    return search.entries[winner].position;
}

// True when P lies within the polygon's corner box seen along z, bounds included.
bool UnderCornerBox(const DX_Polygon& polygon, const vector& P) {
    return P.x >= polygon.cornerLo.x && P.x <= polygon.cornerHi.x && P.y >= polygon.cornerLo.y &&
           P.y <= polygon.cornerHi.y;
}

// True when the polygon covers P seen along z, as far as its corner box and its span along the diagonals
// tell (exactly so for triangles whose edges run along x, y or a diagonal).
bool Covers(const DX_Vertex* vertices, const DX_Polygon& polygon, const vector& P) {
    return UnderCornerBox(polygon, P) &&
           gx::math3d::SpannedAlongDiagonals(P, vertices[polygon.a].position, vertices[polygon.b].position,
                                             vertices[polygon.c].position);
}

// The list position of the first near candidate that covers P, or Count() when none does.
unsigned FirstCovering(const DX_Vertex* vertices, const DX_Polygon* polygons, const vector& P,
                       const DX_CandidateBoxes& candidates) {
    // The entry's own box first: most entries are passed over without reading their polygon.
    for (const DX_CandidateBoxes::Entry& e : candidates.NearHolding(P))
        if (P.x >= e.lo[0] && P.x <= e.hi[0] && P.y >= e.lo[1] && P.y <= e.hi[1] &&
            Covers(vertices, polygons[e.index], P))
            return e.position;
    return candidates.Count();
}

// The first near candidate that covers P when it is valid there and nearer than the last winner (`last`,
// valid when `lastValid`, its evaluation in `seed`), else the last winner (Count() when not valid). Out of
// line: it serves only points that left the last winner.
[[gnu::noinline]] unsigned CoveringSeed(void* userData, const DX_Vertex* vertices, const DX_Polygon* polygons,
                                        const vector& P, const DX_CandidateBoxes& candidates,
                                        DX_ShapeCache& shapes, unsigned last, bool lastValid,
                                        Candidate& seed) {
    const unsigned none = candidates.Count();
    const unsigned covering = FirstCovering(vertices, polygons, P, candidates);
    Candidate other;
    if (covering < none && covering != last &&
        ValidAt(userData, shapes, candidates.Index(covering), P, other) && (!lastValid || other.V < seed.V)) {
        seed = other;
        return covering;
    }
    return lastValid ? last : none;
}

// Where P has left the last winner's corner box, the candidate under P, when valid there, else the last
// winner (Count() when not valid either): the one under P mostly lies nearer, so the last winner is measured
// only where no candidate covers P. Out of line: where triangles span many points, few points come here.
[[gnu::noinline]] unsigned SeedBesideLast(void* userData, const DX_Vertex* vertices,
                                          const DX_Polygon* polygons, const vector& P,
                                          const DX_CandidateBoxes& candidates, DX_ShapeCache& shapes,
                                          unsigned last, Candidate& seed) {
    const unsigned covering = FirstCovering(vertices, polygons, P, candidates);
    if (covering < candidates.Count() && ValidAt(userData, shapes, candidates.Index(covering), P, seed))
        return covering;
    return ValidAt(userData, shapes, candidates.Index(last), P, seed) ? last : candidates.Count();
}

// A valid candidate to bound the search, and its list position (Count() when none is found): the last winner
// while P lies within a sixteenth of its radius of it, else the nearer of it and the first near candidate
// that covers P. A candidate under P mostly lies nearest, so few others remain near enough to be evaluated;
// where the points are dense the last winner mostly lies a good part of a triangle beside P, and once P has
// left its corner box the candidate under P is measured first (SeedBesideLast).
unsigned Seed(void* userData, const DX_Vertex* vertices, const DX_Polygon* polygons, const vector& P,
              const DX_CandidateBoxes& candidates, DX_ShapeCache& shapes, Candidate& seed) {
    const unsigned last = candidates.SeedPosition();
    if (last < candidates.Count() && !UnderCornerBox(polygons[candidates.Index(last)], P))
        return SeedBesideLast(userData, vertices, polygons, P, candidates, shapes, last, seed);
    const bool lastValid =
        last < candidates.Count() && ValidAt(userData, shapes, candidates.Index(last), P, seed);
    if (lastValid && seed.V <= seed.W * seed.W * (1.0f / 256.0f)) return last;
    return CoveringSeed(userData, vertices, polygons, P, candidates, shapes, last, lastValid, seed);
}

// The list position of the nearest valid candidate (of equal ones the first), or Count() when none is valid.
// From a valid seed (Seed): over the near boxes first, then, when their winner's window does not lie inside
// the near region, past them (FindBeyondNear). Whichever valid candidate bounds it, the search evaluates
// every candidate that may lie as near as the answer, in list order.
unsigned FindInList(void* userData, unsigned polygonCount, const DX_Vertex* vertices,
                    const DX_Polygon* polygons, const vector& P, DX_CandidateBoxes& candidates,
                    DX_ShapeCache& shapes, Candidate& best) {
    shapes.Use(vertices, polygons);
    Candidate seedCandidate;
    const unsigned seed = Seed(userData, vertices, polygons, P, candidates, shapes, seedCandidate);
    if (seed < candidates.Count()) {
        // The near boxes alone, first: when the window of the nearest valid one among them lies inside the
        // region, every other box lies outside it, so its triangle is farther.
        SeedBounds nearBounds(P, seedCandidate.V);
        const EntryBoxes near{candidates.NearMeeting(P, nearBounds.xs.lo, nearBounds.xs.hi, nearBounds.ys.lo,
                                                     nearBounds.ys.hi)};
        const unsigned nearWinner =
            SeededScan(userData, vertices, polygons, shapes, P, near, nearBounds, seed, seedCandidate, best);
        if (nearWinner != near.Count() && candidates.NearRegion().Holds(nearBounds.xs.lo, nearBounds.xs.hi,
                                                                        nearBounds.ys.lo, nearBounds.ys.hi))
            return near.Position(nearWinner);
    }
    return FindBeyondNear(userData, polygonCount, vertices, polygons, P, candidates, shapes, seed,
                          seedCandidate, best);
}

Candidate CandidateOf(const DX_FourEvaluations& four, int lane) {
    return {{four.qx[lane], four.qy[lane], four.qz[lane]},
            four.s[lane],
            four.t[lane],
            four.W[lane],
            four.V[lane]};
}

// FindInList for four points at once, along the path most points of a row take: the last winner is every
// lane's seed (each point lies under its corner box, within a sixteenth of its radius), the near boxes are
// read once for the four and each is tested for the four in lanes. A lane that leaves that path is searched
// alone from where it left it, so that every lane's answer is FindInList's for its point. The lanes' state
// is kept in plain arrays, set as the lanes need it: a search starts at every fourth pixel of a frame.
class FourLaneSearch {
  public:
    FourLaneSearch(void* userData, const DX_Vertex* vertices, DX_CandidateBoxes& candidates,
                   DX_ShapeCache& shapes, const DX_FourPoints& points, DX_BatchBuild build)
        : m_userData(userData),
          m_vertices(vertices),
          m_polygons(candidates.Polygons()),
          m_candidates(candidates),
          m_shapes(shapes),
          m_points(points),
          m_build(build) {}

    // Each lane's list position of the nearest valid candidate (Count() when none is valid) into
    // `positions`; Best gives that candidate.
    void Run(unsigned positions[4]) {
        m_shapes.Use(m_vertices, m_polygons);
        const unsigned last = m_candidates.SeedPosition();
        m_scan.lanes = last < m_candidates.Count() ? SeededByLastWinner(last) : 0;
        if (m_scan.lanes != 0) ScanNear(last, positions);
        for (int lane = 0; lane < 4; ++lane)
            if ((m_scan.lanes >> lane & 1u) == 0)
                positions[lane] = Alone(lane, [&](Candidate& best) {
                    return FindInList(m_userData, m_candidates.PolygonCount(), m_vertices, m_polygons,
                                      m_points.Point(lane), m_candidates, m_shapes, best);
                });
    }
    // The lane's best candidate (after Run).
    Candidate Best(int lane) const { return CandidateOf(m_best, lane); }

  private:
    // The lanes whose seed is the last winner (list position `last`) by Seed's first rule.
    unsigned SeededByLastWinner(unsigned last) {
        const unsigned index = m_candidates.Index(last);
        const DX_Polygon& polygon = m_polygons[index];
        unsigned under = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (UnderCornerBox(polygon, m_points.Point(lane))) under |= 1u << lane;
        under = EligibleLanes(index, under);
        if (under == 0) return 0;
        const unsigned within = DX_EvaluateFour(m_shapes.Of(index), m_points, m_seed, m_build) & under;
        unsigned seeded = 0;
        for (int lane = 0; lane < 4; ++lane)
            if ((within >> lane & 1u) != 0 &&
                m_seed.V[lane] <= m_seed.W[lane] * m_seed.W[lane] * (1.0f / 256.0f))
                seeded |= 1u << lane;
        return seeded;
    }

    // The lanes where the polygon is a candidate at the lane's point (of `lanes`): those whose point lies in
    // its box, where its material (the same for every point) is the one asked for.
    unsigned EligibleLanes(unsigned index, unsigned lanes) const {
        const gx::math3d::bbox& box = m_polygons[index].box;
        unsigned inside = 0;
        for (int lane = 0; lane < 4; ++lane)
            if ((lanes >> lane & 1u) != 0 && box.contains(m_points.Point(lane))) inside |= 1u << lane;
        if (inside == 0) return 0;
        return PolygonEligibleAt(index, m_userData, m_points.Point(std::countr_zero(inside))) ? inside : 0;
    }

    // SeedBounds for each scanning lane, and a window that holds them all.
    DX_Region Start() { return DX_StartFour(m_points, m_seed.V, m_scan, m_build); }

    // SeededScan's verdict on lane `lane` of `four`, a valid candidate at near entry `entry`.
    void Offer(int lane, const DX_FourEvaluations& four, unsigned entry, bool isSeed) {
        const bool first = m_winner[lane] == kNone;
        if (!first && !(four.V[lane] < m_best.V[lane])) return;  // of equal ones the first
        m_best.qx[lane] = four.qx[lane], m_best.qy[lane] = four.qy[lane], m_best.qz[lane] = four.qz[lane];
        m_best.s[lane] = four.s[lane], m_best.t[lane] = four.t[lane];
        m_best.W[lane] = four.W[lane], m_best.V[lane] = four.V[lane];
        m_winner[lane] = entry;
        if (first && isSeed) return;  // the limit and the windows are the seed's already
        m_scan.Narrow(lane,
                      Smaller(m_scan.boundLimit[lane], FarTest{m_scan.slack2[lane]}.Limit(four.V[lane])));
    }

    // The entry's candidate evaluated for the lanes that must look at it.
    void Evaluate(const DX_CandidateBoxes::Entry& entry, unsigned at, unsigned lanes) {
        lanes = EligibleLanes(entry.index, lanes);
        if (lanes == 0) return;
        DX_FourEvaluations four;
        lanes &= DX_EvaluateFour(m_shapes.Of(entry.index), m_points, four, m_build);
        for (int lane = 0; lane < 4; ++lane)
            if ((lanes >> lane & 1u) != 0) Offer(lane, four, at, false);
    }

    // SeededScan over the near boxes for the scanning lanes from the seed at list position `seed`, then, for
    // a lane whose winner's window does not lie inside the near region, FindBeyondNear.
    void ScanNear(unsigned seed, unsigned positions[4]) {
        const DX_Region window = Start();
        const std::span<const DX_CandidateBoxes::Entry> near =
            m_candidates.NearMeeting(m_points.Point(std::countr_zero(m_scan.lanes)), window.lo[0],
                                     window.hi[0], window.lo[1], window.hi[1]);
        const unsigned count = unsigned(near.size());
        for (int lane = 0; lane < 4; ++lane) m_winner[lane] = kNone;
        unsigned lanes = 0;
        for (unsigned i =
                 DX_ScanFour(near.data(), 0, count, seed, m_vertices, m_polygons, m_scan, lanes, m_build);
             i < count; i = DX_ScanFour(near.data(), i + 1, count, seed, m_vertices, m_polygons, m_scan,
                                        lanes, m_build)) {
            if (near[i].position != seed) {
                Evaluate(near[i], i, lanes);
                continue;
            }
            for (int lane = 0; lane < 4; ++lane)
                if ((lanes >> lane & 1u) != 0) Offer(lane, m_seed, i, true);
        }
        for (int lane = 0; lane < 4; ++lane) {
            if ((m_scan.lanes >> lane & 1u) == 0) continue;
            if (m_winner[lane] != kNone &&
                m_candidates.NearRegion().Holds(m_scan.xLo[lane], m_scan.xHi[lane], m_scan.yLo[lane],
                                                m_scan.yHi[lane])) {
                positions[lane] = near[m_winner[lane]].position;
                continue;
            }
            positions[lane] = Alone(lane, [&](Candidate& best) {
                return FindBeyondNear(m_userData, m_candidates.PolygonCount(), m_vertices, m_polygons,
                                      m_points.Point(lane), m_candidates, m_shapes, seed,
                                      CandidateOf(m_seed, lane), best);
            });
        }
    }

    // A lane searched alone by `search`, which returns the position and sets the best candidate.
    template <class Search>
    unsigned Alone(int lane, Search&& search) {
        Candidate best;
        const unsigned position = search(best);
        m_best.qx[lane] = best.q.x, m_best.qy[lane] = best.q.y, m_best.qz[lane] = best.q.z;
        m_best.s[lane] = best.s, m_best.t[lane] = best.t, m_best.W[lane] = best.W, m_best.V[lane] = best.V;
        return position;
    }

    static constexpr unsigned kNone = ~0u;

    void* m_userData;
    const DX_Vertex* m_vertices;
    const DX_Polygon* m_polygons;
    DX_CandidateBoxes& m_candidates;
    DX_ShapeCache& m_shapes;
    const DX_FourPoints& m_points;
    DX_BatchBuild m_build;
    DX_FourScan m_scan;
    DX_FourEvaluations m_seed, m_best;  ///< lane by lane: the seed's evaluation, the best so far
    unsigned m_winner[4];               ///< the best's place in the near entries
};

}  // namespace

bool getClosestUVCoordinates(void* userData, const DX_Vertex* vertices, const vector& P, DX_ClosestUV& out,
                             DX_CandidateBoxes& candidates, DX_ShapeCache& shapes) {
    const DX_Polygon* polygons = candidates.Polygons();
    const unsigned polygonCount = candidates.PolygonCount();
    Candidate best;
    const unsigned position =
        FindInList(userData, polygonCount, vertices, polygons, P, candidates, shapes, best);
    if (position == candidates.Count()) return false;
    candidates.Won(position);
    Interpolate(vertices, polygons[candidates.Index(position)], best, out);
    return true;
}

unsigned getClosestUVCoordinatesFour(void* userData, const DX_Vertex* vertices, const DX_FourPoints& points,
                                     DX_ClosestUV out[4], DX_CandidateBoxes& candidates,
                                     DX_ShapeCache& shapes, DX_BatchBuild build) {
    FourLaneSearch search(userData, vertices, candidates, shapes, points, build);
    unsigned positions[4];
    search.Run(positions);
    unsigned found = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if (positions[lane] == candidates.Count()) continue;
        candidates.Won(positions[lane]);
        Interpolate(vertices, candidates.Polygons()[candidates.Index(positions[lane])], search.Best(lane),
                    out[lane]);
        found |= 1u << lane;
    }
    return found;
}

DX_CellSearch::DX_CellSearch(const DX_Vertex* vertices, const DX_Polygon* polygons, const vector& P,
                             DX_ShapeCache& shapes)
    : m_vertices(vertices),
      m_polygons(polygons),
      m_P(P),
      m_shapes(shapes),
      m_slack2(FarTestAt(P).slack2),
      m_limit(std::numeric_limits<double>::infinity()) {
    shapes.Use(vertices, polygons);
}

bool DX_CellSearch::Consider(unsigned index) {
    return !m_polygons[index].box.contains(m_P) || ConsiderHeld(index);
}

bool DX_CellSearch::ConsiderHeld(unsigned index) {
    Candidate candidate;
    if (!Evaluate(m_shapes.Of(index), m_P, candidate)) return true;
    // Off the walk, it is no candidate at all; the walk alone can tell.
    if (!PolygonListedOnPathTo(m_polygons[index], m_P)) return false;
    if (m_winner != ~0u && candidate.V == m_best.V) m_tied = true;
    if (m_winner == ~0u || candidate.V < m_best.V) {
        m_best = {candidate.q, candidate.s, candidate.t, candidate.W, candidate.V};
        m_winner = index, m_tied = false;
        m_limit = FarTest{m_slack2}.Limit(candidate.V);
    }
    return true;
}

bool DX_CellSearch::StartFrom(unsigned index) {
    if (index == ~0u || !m_polygons[index].box.contains(m_P) || !Covers(m_vertices, m_polygons[index], m_P))
        return true;
    return ConsiderHeld(index);
}

bool DX_CellSearch::Seed(std::span<const unsigned> cell) {
    if (m_winner != ~0u) return true;
    // One that covers P first, else the one whose corner box lies nearest: its distance bounds the rest, most
    // of which lie beyond it. Both triangles of P's mesh cell share one box.
    unsigned seed = ~0u;
    double seedDistance = 0.0;
    for (const unsigned index : cell) {
        const DX_Polygon& polygon = m_polygons[index];
        if (!polygon.box.contains(m_P)) continue;
        if (Covers(m_vertices, polygon, m_P)) {
            seed = index;
            break;
        }
        const double d2 = gx::math3d::BoxDistanceSquared(polygon.cornerLo, polygon.cornerHi, m_P);
        if (seed == ~0u || d2 < seedDistance) seed = index, seedDistance = d2;
    }
    return seed == ~0u || ConsiderHeld(seed);
}

bool DX_CellSearch::DeepInsideWinner() const {
    if (m_winner == ~0u) return false;
    const DX_Polygon& polygon = m_polygons[m_winner];
    return gx::math3d::DeepInsideAlongZ(m_P, m_vertices[polygon.a].position, m_vertices[polygon.b].position,
                                        m_vertices[polygon.c].position, m_limit);
}

bool DX_CellSearch::Measure(std::span<const unsigned> cell) {
    if (!Seed(cell)) return false;
    for (const unsigned index : cell) {
        // The winner met again (its seed, or in another cell) is no tie.
        if (index == m_winner) continue;
        const DX_Polygon& polygon = m_polygons[index];
        // The gap along x alone first: it parts most boxes from P, and the whole distance is no smaller.
        const double gapX = gx::math3d::AxisGap(m_P.x, polygon.cornerLo.x, polygon.cornerHi.x);
        if (gapX * gapX >= m_limit) continue;
        if (gx::math3d::BoxDistanceSquared(polygon.cornerLo, polygon.cornerHi, m_P) >= m_limit) continue;
        if (!MayLieWithin(m_vertices, polygon, m_P, m_limit)) continue;
        if (!Consider(index)) return false;
    }
    return true;
}

double DX_CellSearch::Reach(double noneYet) const {
    if (m_winner == ~0u) return noneYet;
    // As AxisWindow's margin: the rounding of the root.
    return Smaller(noneYet, std::sqrt(m_limit) * gx::math3d::kWindowMargin);
}

DX_CellAnswer DX_CellSearch::Answer(DX_ClosestUV& out) const {
    if (m_winner == ~0u) return DX_CellAnswer::kNone;
    if (m_tied) return DX_CellAnswer::kUnsure;
    Candidate best;
    best.q = m_best.q, best.s = m_best.s, best.t = m_best.t, best.W = m_best.W, best.V = m_best.V;
    Interpolate(m_vertices, m_polygons[m_winner], best, out);
    return DX_CellAnswer::kFound;
}

void DX_LoneTriangle::Keep(const DX_Vertex* vertices, const DX_Polygon* polygons, unsigned index) {
    if (index == m_index && polygons == m_polygons && vertices == m_vertices) return;
    m_vertices = vertices, m_polygons = polygons, m_index = index;
    m_placeable = false, m_measurable = false;
}

void DX_LoneTriangle::MakePlaceable() {
    const DX_Polygon& polygon = m_polygons[m_index];
    m_edges.Set(m_vertices[polygon.a].position, m_vertices[polygon.b].position,
                m_vertices[polygon.c].position);
    m_placeable = true;
}

void DX_LoneTriangle::MakeMeasurable() {
    if (m_measurable) return;
    m_measurable = true;
    const DX_Vertex* vertices = m_vertices;
    const DX_Polygon& polygon = m_polygons[m_index];
    DX_LoneMeasures& m = m_measures;
    m.boxLo = polygon.box.center - polygon.box.r, m.boxHi = polygon.box.center + polygon.box.r;
    m.walkBox = DX_FloatBox(polygon);
    m.w[0] = vertices[polygon.a].w, m.w[1] = vertices[polygon.b].w, m.w[2] = vertices[polygon.c].w;
    WritePolygonShapeOf(vertices, polygon, m.shape);
}

int DX_LoneTriangle::Toward(int outside, const double (&depth)[3]) const {
    // A point far beyond the edge (more than the edge's length), where triangles are small to the steps
    // between points, is left to the search.
    return m_edges.JustOutside(depth, outside) ? outside : kCannot;
}

int DX_LoneTriangle::EdgeToward(const vector& P) {
    double depth[3];
    const int outside = Edges().Place(P, depth);
    return outside == gx::math3d::EdgesAlongZ::kInside ? kCannot : Toward(outside, depth);
}

int DX_LoneTriangle::EdgeTo(const DX_LoneWalk& walk, unsigned index) const {
    for (int edge = 0; edge < 3; ++edge)
        if (walk.Across(m_index, edge) == index) return edge;
    return kCannot;
}

namespace {

// Whether a point with those depths beyond a triangle's edges lies surely inside every edge but `edge`.
bool InsideBut(const double (&depth)[3], int edge) {
    for (int k = 0; k < 3; ++k)
        if (k != edge && !(depth[k] > 0.0)) return false;
    return true;
}

}  // namespace

bool DX_LoneTriangle::AnswersBeside(const DX_LoneWalk& walk, const vector& P, DX_ClosestUV& out) {
    if (walk.polygons != m_polygons || walk.vertices != m_vertices) return false;
    double depth[3];
    const int edge = Edges().Place(P, depth);
    if (edge == gx::math3d::EdgesAlongZ::kInside) return false;
    const unsigned across = walk.Across(m_index, edge);
    if (across == ~0u || !walk.clearOfFlat[m_index] || !walk.clearOfFlat[across]) return false;
    DX_LoneTriangle beside;
    beside.Keep(m_vertices, m_polygons, across);
    double besideDepth[3];
    beside.Edges().Place(P, besideDepth);
    const int shared = beside.EdgeTo(walk, m_index);
    // Inside the lines of the pair's four outer edges (which meet in its kernel), P lies inside the pair, and
    // every point outside the pair's interior lies at least as far as P lies deep beyond one of them. No
    // other triangle reaches into either interior, nor, clear of flat ones, along the shared edge.
    if (shared == kCannot || !InsideBut(depth, edge) || !InsideBut(besideDepth, shared)) return false;
    MakeMeasurable();
    beside.MakeMeasurable();
    // Only a triangle whose box holds P is a candidate there; of two equally near the list's order tells.
    const auto validAt = [&P](const DX_LoneMeasures& m, Candidate& candidate) {
        return m.InBox(P) && EvaluateInline(m.shape, P, candidate);
    };
    Candidate own, other;
    const bool ownValid = validAt(m_measures, own), otherValid = validAt(beside.m_measures, other);
    if (ownValid && otherValid && own.V == other.V) return false;
    const bool ownWins = ownValid && (!otherValid || own.V < other.V);
    if (!ownWins && !otherValid) return false;
    const DX_LoneTriangle& winner = ownWins ? *this : beside;
    const Candidate& best = ownWins ? own : other;
    const double limit = FarTestAt(P).Limit(best.V);
    if (!winner.m_measures.walkBox.StrictlyHolds(P) || !m_edges.Deep(depth, limit, edge) ||
        !beside.m_edges.Deep(besideDepth, limit, shared))
        return false;
    const DX_LoneMeasures& m = winner.m_measures;
    Interpolate(m.w[0], m.w[1], m.w[2], best, out);
    return true;
}

int DX_LoneTriangle::Answers(const DX_Vertex* vertices, const DX_Polygon* polygons, const vector& P,
                             DX_ClosestUV& out) {
    if (polygons != m_polygons || vertices != m_vertices) return kCannot;
    double depth[3];
    const int outside = Edges().Place(P, depth);
    if (outside != gx::math3d::EdgesAlongZ::kInside) return Toward(outside, depth);
    MakeMeasurable();
    const DX_LoneMeasures& m = m_measures;
    Candidate best;
    if (!m.Holds(P) || !EvaluateInline(m.shape, P, best) || !m_edges.Deep(depth, FarTestAt(P).Limit(best.V)))
        return kCannot;
    Interpolate(m.w[0], m.w[1], m.w[2], best, out);
    return kAnswered;
}

int DX_LoneTriangle::Walk(const DX_LoneWalk& walk, const DX_FourPoints& points, int first, int end,
                          DX_LanesApart& apart, DX_BatchBuild build) {
    if (walk.polygons != m_polygons || walk.vertices != m_vertices) return first;
#if TAVRIN_GLIMMET_AVX2
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2()) {
        gx::math3d::EdgeLines& lines = Edges().Lines();
        const unsigned from = m_index;
        const int stopped = gx::math3d::WalkAvx2(walk, points, first, end, m_index, lines, apart);
        // The lines are the reached triangle's; its measures are worked out when first needed.
        if (m_index != from) m_measurable = false;
        return stopped;
    }
#else
    (void)build;
#endif
    for (int lane = first; lane < end; ++lane)
        if (!WalkLane(walk, points.Point(lane), lane, apart)) return lane;
    return end;
}

bool DX_LoneTriangle::WalkLane(const DX_LoneWalk& walk, const vector& P, int lane, DX_LanesApart& apart) {
    for (int step = 0;; ++step) {
        double depth[3];
        const int outside = Edges().Place(P, depth);
        if (outside == gx::math3d::EdgesAlongZ::kInside) {
            apart.Note(lane, m_index, depth, m_edges.Lines().length2);
            return true;
        }
        if (step == walk.mostSteps || Toward(outside, depth) == kCannot) return false;
        const unsigned next = walk.Across(m_index, outside);
        if (next == ~0u) return false;
        Keep(walk.vertices, walk.polygons, next);
    }
}

unsigned DX_AnswerApart(const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_LanesApart& apart,
                        const DX_FourPoints& points, DX_ClosestUV (&out)[4], DX_BatchBuild build) {
    if (apart.held == 0) return 0;
#if TAVRIN_GLIMMET_AVX2
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2())
        return gx::math3d::AnswerApartAvx2(vertices, polygons, apart, points, out);
#endif
    unsigned answered = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if (!((apart.held >> lane) & 1u)) continue;
        DX_LoneTriangle one;
        one.Keep(vertices, polygons, apart.index[lane]);
        if (one.Answers(vertices, polygons, points.Point(lane), out[lane]) == DX_LoneTriangle::kAnswered)
            answered |= 1u << lane;
    }
    return answered;
}

unsigned DX_LoneTriangle::AnswersFour(const DX_Vertex* vertices, const DX_Polygon* polygons,
                                      const DX_FourPoints& points, unsigned lanes, DX_ClosestUV (&out)[4],
                                      DX_BatchBuild build) {
    if (polygons != m_polygons || vertices != m_vertices) return 0;
#if TAVRIN_GLIMMET_AVX2
    if (build != DX_BatchBuild::kPlain && CpuRunsAvx2()) {
        double depth[3][4];
        const unsigned held = gx::math3d::PlaceFourAvx2(Edges().Lines(), points, lanes, depth);
        if (held == 0) return 0;
        MakeMeasurable();
        return gx::math3d::AnswerFourAvx2(m_measures, m_edges.Lines(), depth, held, points, out);
    }
#endif
    return AnswersFourPlain(points, lanes, out);
}

unsigned DX_LoneTriangle::AnswersFourPlain(const DX_FourPoints& points, unsigned lanes,
                                           DX_ClosestUV (&out)[4]) {
    double depth[4][3];
    unsigned held = 0;
    for (int lane = 0; lane < 4; ++lane)
        if (((lanes >> lane) & 1u) &&
            Edges().Place(points.Point(lane), depth[lane]) == gx::math3d::EdgesAlongZ::kInside)
            held |= 1u << lane;
    if (held == 0) return 0;
    MakeMeasurable();
    const DX_LoneMeasures& m = m_measures;
    DX_FourEvaluations four;
    const unsigned valid = DX_EvaluateFour(m.shape, points, four, DX_BatchBuild::kPlain) & held;
    unsigned answered = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const vector P = points.Point(lane);
        if (!((valid >> lane) & 1u) || !m.Holds(P) ||
            !m_edges.Deep(depth[lane], FarTestAt(P).Limit(four.V[lane])))
            continue;
        Candidate best;
        best.q = {four.qx[lane], four.qy[lane], four.qz[lane]};
        best.s = four.s[lane], best.t = four.t[lane], best.W = four.W[lane], best.V = four.V[lane];
        Interpolate(m.w[0], m.w[1], m.w[2], best, out[lane]);
        answered |= 1u << lane;
    }
    return answered;
}

bool getClosestUVCoordinates(void*, const DX_Mesh* mesh, const vector&, DX_Vertex&) {
    if (mesh != nullptr) {
        (void)mesh->getPolygonCount();
        (void)mesh->getVertices();
        (void)mesh->getPolygons();
    }
    return false;
}

// Kept lone triangles measured at four query points at once, built for CPUs with AVX2: where the points lie
// along z against one triangle's edges, then for the points inside, the closest point, the box, the far
// test's limit, the depth and the texture-map position, each worked out for the four in lanes where
// DX_LoneTriangle's plain build works them out point by point; the same for four points that each lie in a
// triangle of its own, and the walk to those triangles, a triangle's three edges in lanes. This file alone
// is compiled with -mavx2, without fused multiply-add and with -ffp-contract=off, so that every lane rounds
// as the one-point answer does; each operation is its own, in the same order. Everything else has internal
// linkage, and the build checks that this object defines no other symbol.
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "dxbatch.h"
#include "dxlanesAvx2.h"

namespace gx::math3d {
namespace {

/// The boxes of the triangle in each lane, as DX_LoneMeasures holds them.
struct LaneBoxes {
    Vector3 lo, hi;
    __m128 walkLo[3], walkHi[3];
};

/// The texture-map positions (w) of each lane's corners a, b and c.
struct LaneCorners {
    Vector3 w[3];
};

/// DX_LoneMeasures read for every lane, each part where it is first needed; its shape not degenerate.
struct OneTriangleInLanes {
    const DX_LoneMeasures& lone;

    LaneShapes Shape() const { return Splat(lone.shape); }
    LaneBoxes Boxes() const {
        LaneBoxes boxes{Splat(lone.boxLo), Splat(lone.boxHi), {}, {}};
        for (int axis = 0; axis < 3; ++axis)
            boxes.walkLo[axis] = _mm_set1_ps(lone.walkBox.lo[axis]),
            boxes.walkHi[axis] = _mm_set1_ps(lone.walkBox.hi[axis]);
        return boxes;
    }
    LaneCorners Corners() const { return {{Splat(lone.w[0]), Splat(lone.w[1]), Splat(lone.w[2])}}; }
};

// Four lanes' records, each read as three doubles from p[lane] with the double after them, and two from
// q[lane]: in out, each of those six doubles of the four lanes, a vector each (in that order).
[[gnu::always_inline]] inline void LoadColumns(const double* const (&p)[4], const double* const (&q)[4],
                                               Doubles (&out)[6]) {
    const Doubles a0 = _mm256_loadu_pd(p[0]), a1 = _mm256_loadu_pd(p[1]);
    const Doubles a2 = _mm256_loadu_pd(p[2]), a3 = _mm256_loadu_pd(p[3]);
    // Lanes 0 and 1 side by side, and 2 and 3: (first, third) and (second, fourth) of each.
    const Doubles even01 = _mm256_unpacklo_pd(a0, a1), odd01 = _mm256_unpackhi_pd(a0, a1);
    const Doubles even23 = _mm256_unpacklo_pd(a2, a3), odd23 = _mm256_unpackhi_pd(a2, a3);
    out[0] = _mm256_permute2f128_pd(even01, even23, 0x20);
    out[1] = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    out[2] = _mm256_permute2f128_pd(even01, even23, 0x31);
    out[3] = _mm256_permute2f128_pd(odd01, odd23, 0x31);
    const Doubles b02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(q[0])), _mm_loadu_pd(q[2]), 1);
    const Doubles b13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(q[1])), _mm_loadu_pd(q[3]), 1);
    out[4] = _mm256_unpacklo_pd(b02, b13), out[5] = _mm256_unpackhi_pd(b02, b13);
}

// A vertex's position runs on into its texture-map position, and a box's centre into its half extents: each
// pair is read as six doubles in a row.
static_assert(offsetof(DX_Vertex, w) == offsetof(DX_Vertex, position) + sizeof(vector) &&
              offsetof(DX_Polygon, box) + offsetof(bbox, r) == offsetof(DX_Polygon, box) + sizeof(vector) &&
              sizeof(vector) == 3 * sizeof(double));

/// DX_LoneMeasures of each lane's own polygon (polygons[index[lane]]), each part worked out as MakeMeasurable
/// does where it is first needed.
class TriangleOfEachLane {
  public:
    TriangleOfEachLane(const DX_Vertex* vertices, const DX_Polygon* polygons, const unsigned (&index)[4]) {
        for (int lane = 0; lane < 4; ++lane) {
            const DX_Polygon& polygon = polygons[index[lane]];
            m_polygon[lane] = &polygon;
            m_vertex[0][lane] = &vertices[polygon.a], m_vertex[1][lane] = &vertices[polygon.b],
            m_vertex[2][lane] = &vertices[polygon.c];
        }
    }
    LaneShapes Shape() const {
        Doubles corner[3][6];
        for (int k = 0; k < 3; ++k) CornerColumns(k, corner[k]);
        // A corner's weighted radius is its w.z.
        const Doubles radius[3] = {corner[0][5], corner[1][5], corner[2][5]};
        return ShapesOf(PositionOf(corner[0]), PositionOf(corner[1]), PositionOf(corner[2]), radius);
    }
    LaneBoxes Boxes() const {
        const double *centre[4], *half[4];
        for (int lane = 0; lane < 4; ++lane)
            centre[lane] = &m_polygon[lane]->box.center.x, half[lane] = &m_polygon[lane]->box.r.y;
        Doubles box[6];
        LoadColumns(centre, half, box);
        const Vector3 c{box[0], box[1], box[2]}, r{box[3], box[4], box[5]};
        LaneBoxes boxes{{c.x - r.x, c.y - r.y, c.z - r.z}, {c.x + r.x, c.y + r.y, c.z + r.z}, {}, {}};
        // DX_FloatBox: centre and half extents rounded to float, the bounds worked out in float.
        const Doubles centres[3] = {c.x, c.y, c.z}, halves[3] = {r.x, r.y, r.z};
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 fc = _mm256_cvtpd_ps(centres[axis]), fr = _mm256_cvtpd_ps(halves[axis]);
            boxes.walkLo[axis] = _mm_sub_ps(fc, fr), boxes.walkHi[axis] = _mm_add_ps(fc, fr);
        }
        return boxes;
    }
    LaneCorners Corners() const {
        LaneCorners corners;
        for (int k = 0; k < 3; ++k) {
            Doubles column[6];
            CornerColumns(k, column);
            corners.w[k] = {column[3], column[4], column[5]};
        }
        return corners;
    }

  private:
    /// Corner k of each lane: position x, y, z, then w.x, w.y, w.z.
    void CornerColumns(int k, Doubles (&out)[6]) const {
        const double *position[4], *rest[4];
        for (int lane = 0; lane < 4; ++lane)
            position[lane] = &m_vertex[k][lane]->position.x, rest[lane] = &m_vertex[k][lane]->w.y;
        LoadColumns(position, rest, out);
    }
    static Vector3 PositionOf(const Doubles (&column)[6]) { return {column[0], column[1], column[2]}; }

    const DX_Polygon* m_polygon[4];
    const DX_Vertex* m_vertex[3][4];
};

// a < b in each float lane: false where either is not a number.
__m128 LessFloats(__m128 a, __m128 b) {
    return _mm_cmp_ps(a, b, _CMP_LT_OQ);
}

// Where the lanes' points lie in their polygon's box and, taken in floats, strictly inside its box as
// placed: DX_LoneMeasures::Holds in each lane.
[[gnu::always_inline]] inline unsigned HeldByBoxes(const LaneBoxes& m, const Vector3& P) {
    const Doubles inBox =
        And(And(And(AtMost(m.lo.x, P.x), AtMost(P.x, m.hi.x)), And(AtMost(m.lo.y, P.y), AtMost(P.y, m.hi.y))),
            And(AtMost(m.lo.z, P.z), AtMost(P.z, m.hi.z)));
    const __m128 point[3] = {_mm256_cvtpd_ps(P.x), _mm256_cvtpd_ps(P.y), _mm256_cvtpd_ps(P.z)};
    __m128 strictly = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int axis = 0; axis < 3; ++axis)
        strictly = _mm_and_ps(strictly, _mm_and_ps(LessFloats(m.walkLo[axis], point[axis]),
                                                   LessFloats(point[axis], m.walkHi[axis])));
    return LaneBits(inBox) & unsigned(_mm_movemask_ps(strictly));
}

// The one-point answer's measures of the lanes `held` (each inside its triangle along z, with the depths
// beyond its edges' lines and their squared lengths): the lanes answered, their closest points' texture-map
// positions into `out`.
template <class Measures>
[[gnu::always_inline]] inline unsigned Answer(const Measures& m, const double (&depth)[3][4],
                                              const Doubles (&length2)[3], unsigned held, const Vector3& P,
                                              DX_ClosestUV (&out)[4]) {
    const Evaluations four = EvaluateInLanes(m.Shape(), P);
    unsigned answered = four.within & held;
    if (answered == 0) return 0;
    answered &= HeldByBoxes(m.Boxes(), P);
    // FarTest::Limit of V: the lanes within the radius hold a finite V >= +0, the usual float.
    __m128 up;
    if (!NextFloatsUp(_mm_castps_si128(four.V), answered, up)) return 0;
    const Doubles limit =
        AboveOrSecond(FarSlack2(P.x, P.y, P.z), _mm256_cvtps_pd(up) * Splat(kFarLimitMargin));
    // EdgesAlongZ::Deep.
    Doubles deep = LaneMask(answered);
    for (int k = 0; k < 3; ++k) {
        const Doubles d = Load(depth[k]);
        deep = And(deep, AtLeast(d * d, limit * length2[k] * Splat(1.0 + 1e-9)));
    }
    answered = LaneBits(deep);
    if (answered == 0) return 0;
    // Interpolate.
    const Doubles u = Splat(1.0) - four.w.s - four.w.t;
    const LaneCorners corners = m.Corners();
    const Vector3 &wa = corners.w[0], &wb = corners.w[1], &wc = corners.w[2];
    double mapU[4], mapV[4], distance[4];
    float radius[4];
    Store(mapU, u * wa.x + four.w.s * wb.x + four.w.t * wc.x);
    Store(mapV, u * wa.y + four.w.s * wb.y + four.w.t * wc.y);
    Store(distance, _mm256_sqrt_pd(_mm256_cvtps_pd(four.V)) / _mm256_cvtps_pd(four.W));
    _mm_storeu_ps(radius, four.W);
    for (int lane = 0; lane < 4; ++lane)
        if ((answered >> lane) & 1u) out[lane] = {mapU[lane], mapV[lane], distance[lane], radius[lane]};
    return answered;
}

// EdgesAlongZ::Place's depth of (x, y) beyond the line through (px, py) facing (ex, ey), lane by lane.
inline Doubles DepthBeyond(Doubles ex, Doubles ey, Doubles px, Doubles py, Doubles x, Doubles y) {
    // Less TurnOf's bound of the rounding.
    const Doubles across = ex * (y - py), along = ey * (x - px);
    return (across - along) - Splat(1e-12) * (Magnitude(across) + Magnitude(along));
}

/// A triangle's edges, edge k in lane k (the fourth lane unread), as EdgeLines holds them.
struct EdgesInLanes {
    Doubles px, py, ex, ey, length2;
    bool proper;
};

// The first three lanes of p[0..2], the fourth zero: no read beyond the array.
inline Doubles LoadThree(const double* p) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_load_sd(p + 2), 1);
}
// The first three lanes into p[0..2]. Plain stores: a masked store is slow on some CPUs with AVX2.
inline void StoreThree(double* p, Doubles x) {
    _mm_storeu_pd(p, _mm256_castpd256_pd128(x));
    _mm_store_sd(p + 2, _mm256_extractf128_pd(x, 1));
}

EdgesInLanes Loaded(const EdgeLines& lines) {
    const Doubles px = LoadThree(lines.px), py = LoadThree(lines.py), ex = LoadThree(lines.ex);
    const Doubles ey = LoadThree(lines.ey), length2 = LoadThree(lines.length2);
    return {px, py, ex, ey, length2, lines.proper};
}

void StoreEdges(const EdgesInLanes& edges, EdgeLines& lines) {
    StoreThree(lines.px, edges.px), StoreThree(lines.py, edges.py), StoreThree(lines.ex, edges.ex);
    StoreThree(lines.ey, edges.ey), StoreThree(lines.length2, edges.length2);
    lines.proper = edges.proper;
}

// EdgesAlongZ::Set of the triangle a, b, c, which has an area seen along z and turns as
// `counterClockwise` says: the edges in lanes (the fourth a copy of edge 0).
EdgesInLanes SetEdges(const vector& a, const vector& b, const vector& c, bool counterClockwise) {
    const Doubles inward = Splat(counterClockwise ? 1.0 : -1.0);
    // The corners' x and y, a pair each: edge k runs from corner k to corner k + 1.
    const __m128d A = _mm_loadu_pd(&a.x), B = _mm_loadu_pd(&b.x), C = _mm_loadu_pd(&c.x);
    const Doubles ac = _mm256_set_m128d(C, A), ba = _mm256_set_m128d(A, B), cb = _mm256_set_m128d(B, C);
    EdgesInLanes edges;
    edges.px = _mm256_unpacklo_pd(ac, ba), edges.py = _mm256_unpackhi_pd(ac, ba);
    edges.ex = inward * (_mm256_unpacklo_pd(ba, cb) - edges.px);
    edges.ey = inward * (_mm256_unpackhi_pd(ba, cb) - edges.py);
    edges.length2 = edges.ex * edges.ex + edges.ey * edges.ey;
    edges.proper = true;
    return edges;
}

// EdgesAlongZ::Place of P: its depths in lanes, and what Place gives.
int Place(const EdgesInLanes& edges, const vector& P, Doubles& depth) {
    depth = DepthBeyond(edges.ex, edges.ey, edges.px, edges.py, Splat(P.x), Splat(P.y));
    const unsigned outside = ~LaneBits(Greater(depth, _mm256_setzero_pd())) & 7u;
    if (!edges.proper) return 0;
    return outside == 0 ? EdgesAlongZ::kInside : __builtin_ctz(outside);
}

}  // namespace

// EdgesAlongZ::Place in each lane of `lanes`: each edge's depths into depth[edge], and the lanes that lie
// surely inside.
unsigned PlaceFourAvx2(const EdgeLines& edges, const DX_FourPoints& points, unsigned lanes,
                       double (&depth)[3][4]) {
    const Doubles x = Load(points.x), y = Load(points.y);
    Doubles inside = LaneMask(edges.proper ? lanes : 0u);
    for (int k = 2; k >= 0; --k) {
        const Doubles d =
            DepthBeyond(Splat(edges.ex[k]), Splat(edges.ey[k]), Splat(edges.px[k]), Splat(edges.py[k]), x, y);
        Store(depth[k], d);
        inside = And(inside, Greater(d, _mm256_setzero_pd()));
    }
    return LaneBits(inside);
}

// The plain AnswersFour's measures of the lanes `held` (inside, as PlaceFourAvx2 found them with `depth`).
unsigned AnswerFourAvx2(const DX_LoneMeasures& lone, const EdgeLines& edges, const double (&depth)[3][4],
                        unsigned held, const DX_FourPoints& points, DX_ClosestUV (&out)[4]) {
    if (lone.shape.triangle.degenerate) return 0;
    const Doubles length2[3] = {Splat(edges.length2[0]), Splat(edges.length2[1]), Splat(edges.length2[2])};
    return Answer(OneTriangleInLanes{lone}, depth, length2, held,
                  {Load(points.x), Load(points.y), Load(points.z)}, out);
}

// DX_AnswerApart's plain measures, each lane of apart.held with its own triangle.
unsigned AnswerApartAvx2(const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_LanesApart& apart,
                         const DX_FourPoints& points, DX_ClosestUV (&out)[4]) {
    // A lane not held reads the polygon of one that is, so that every read names a polygon.
    const unsigned any = apart.index[__builtin_ctz(apart.held)];
    unsigned index[4];
    for (int lane = 0; lane < 4; ++lane) index[lane] = (apart.held >> lane) & 1u ? apart.index[lane] : any;
    const Doubles length2[3] = {Load(apart.length2[0]), Load(apart.length2[1]), Load(apart.length2[2])};
    return Answer(TriangleOfEachLane(vertices, polygons, index), apart.depth, length2, apart.held,
                  {Load(points.x), Load(points.y), Load(points.z)}, out);
}

// DX_LoneTriangle::Walk's plain walk from triangle `index`, whose edges `lines` holds: the edges of each
// triangle reached worked out in lanes, and each point placed in it in lanes; `index` and `lines` left those
// of the triangle reached.
int WalkAvx2(const DX_LoneWalk& walk, const DX_FourPoints& points, int first, int end, unsigned& index,
             EdgeLines& lines, DX_LanesApart& apart) {
    EdgesInLanes edges = Loaded(lines);
    const unsigned from = index;
    int lane = first;
    for (; lane < end; ++lane) {
        const vector P{points.x[lane], points.y[lane], points.z[lane]};
        bool located = false;
        for (int step = 0;; ++step) {
            Doubles depth;
            const int outside = Place(edges, P, depth);
            double depths[4], lengths2[4];
            Store(depths, depth), Store(lengths2, edges.length2);
            if (outside == EdgesAlongZ::kInside) {
                apart.Note(lane, index, depths, lengths2);
                located = true;
                break;
            }
            // A point far beyond the edge is left to the search.
            if (step == walk.mostSteps || !EdgesAlongZ::JustOutside(depths[outside], lengths2[outside]))
                break;
            const unsigned next = walk.Across(index, outside);
            if (next == ~0u) break;
            index = next;
            const DX_Polygon& polygon = walk.polygons[next];
            // Only lone triangles lie across: each has an area seen along z.
            edges = SetEdges(walk.vertices[polygon.a].position, walk.vertices[polygon.b].position,
                             walk.vertices[polygon.c].position, walk.counterClockwise[next] != 0);
        }
        if (!located) break;
    }
    if (index != from) StoreEdges(edges, lines);
    return lane;
}

}  // namespace gx::math3d

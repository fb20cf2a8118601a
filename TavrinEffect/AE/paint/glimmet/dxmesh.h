// Mesh math of the glimmet engine: vectors and boxes in reference space, mesh vertices and triangles, and
// the search for the closest point of a set of triangles. Everything here is double precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gx::math3d {

struct vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    vector operator+(const vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vector operator-(const vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vector operator*(double f) const { return {x * f, y * f, z * f}; }
    double dot(const vector& o) const { return x * o.x + y * o.y + z * o.z; }
    bool positive() const { return x >= 0.0 && y >= 0.0 && z >= 0.0; }
    bool finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

/// An axis-aligned box: centre and half extents (never negative).
struct bbox {
    vector center;
    vector r;

    bool contains(const vector& p) const {
        return center.x - r.x <= p.x && p.x <= center.x + r.x && center.y - r.y <= p.y &&
               p.y <= center.y + r.y && center.z - r.z <= p.z && p.z <= center.z + r.z;
    }
    double largestHalfExtent() const { return std::fmax(r.x, std::fmax(r.y, r.z)); }
};

/// x where it is above 0, else 0 (also for a NaN). One maxsd where there is SSE2: the compiler branches on
/// the comparison otherwise, and the searches ask this for millions of boxes.
inline double PositivePart(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_setzero_pd()));
#else
    return x > 0.0 ? x : 0.0;
#endif
}

/// How far p lies outside lo..hi (lo <= hi; 0 inside, and where a bound is not a number).
inline double AxisGap(double p, double lo, double hi) {
    return PositivePart(lo - p) + PositivePart(p - hi);
}

/// The squared distance from P to the box lo..hi (0 inside).
inline double BoxDistanceSquared(const vector& lo, const vector& hi, const vector& P) {
    const double gx = AxisGap(P.x, lo.x, hi.x), gy = AxisGap(P.y, lo.y, hi.y), gz = AxisGap(P.z, lo.z, hi.z);
    return gx * gx + gy * gy + gz * gz;
}

/// What the closest point of a triangle needs of it apart from the point: its first corner, the edges e0 and
/// e1 from there to the other two, a = e0.e0, b = e0.e1, c = e1.e1, det = a c - b^2, and whether the corners
/// are (almost) collinear. Neighbouring query points mostly measure the same triangles, so it is worth
/// keeping.
struct TriangleShape {
    vector origin, e0, e1;
    double a = 0.0, b = 0.0, c = 0.0, det = 0.0;
    bool degenerate = true;
};
/// Writes the shape of the triangle p0, p1, p2 into `shape` member by member. Inline: a search works shapes
/// out at a rate of millions a frame, and a shape built apart and copied in is read back in halves the CPU
/// cannot forward from the stores that wrote it.
inline void WriteShapeOf(const vector& p0, const vector& p1, const vector& p2, TriangleShape& shape) {
    const vector e0 = p1 - p0, e1 = p2 - p0;
    const double a = e0.dot(e0), b = e0.dot(e1), c = e1.dot(e1);
    const double det = a * c - b * b;
    shape.origin = p0, shape.e0 = e0, shape.e1 = e1;
    shape.a = a, shape.b = b, shape.c = c, shape.det = det;
    // Too thin to have a plane: relative to its edge lengths, det is (almost) zero.
    shape.degenerate = !(det > 1e-12 * a * c) || a <= 0.0 || c <= 0.0;
}
inline TriangleShape ShapeOf(const vector* triangle) {
    TriangleShape shape;
    WriteShapeOf(triangle[0], triangle[1], triangle[2], shape);
    return shape;
}

/// The point of a triangle that is not degenerate nearest to P, with its weights s of corner 1 and t of
/// corner 2: exactly what calcClosesPointOnTriangle gives for the triangle.
void ClosestPointOnShape(const TriangleShape& shape, const vector& P, vector& q, double& s, double& t);

/// The point of the closed triangle t[0], t[1], t[2] nearest to P (Eberly's region method). `s` and `t`,
/// when given, receive the point's weights of t[1] and t[2]. A degenerate triangle (collinear corners)
/// yields its corner nearest to P, never a NaN.
vector calcClosesPointOnTriangle(const vector& P, const vector* triangle, double* s = nullptr,
                                 double* t = nullptr);

/// calcClosesPointOnTriangle for a triangle that is not degenerate; false (nothing written) for one that is.
bool ClosestPointOnProperTriangle(const vector& P, const vector* triangle, vector& q, double& s, double& t);

/// True when every point of the triangle a, b, c lies at least sqrt(distanceSquared) from P across one of
/// the x-y plane's diagonal directions, (1, 1, 0) and (1, -1, 0): a lower bound of its distance that tells
/// apart the two triangles of a mesh cell, whose boxes are one. Sure by a relative 1e-6 beyond rounding
/// once the distance exceeds a millionth of the coordinates.
bool BeyondAlongDiagonals(const vector& P, const vector& a, const vector& b, const vector& c,
                          double distanceSquared);

/// True when the corners are (almost) collinear: such a triangle has no plane and is never a candidate.
bool IsDegenerateTriangle(const vector* triangle);

/// Twice the signed area of p, q, r seen along z (positive when they turn counter-clockwise), and a bound of
/// its rounding: the sign of a turn beyond its error is sure.
struct TurnAlongZ {
    double turn, error;
};
inline TurnAlongZ TurnOf(const vector& p, const vector& q, const vector& r) {
    const double across = (q.x - p.x) * (r.y - p.y), along = (q.y - p.y) * (r.x - p.x);
    // Five roundings of at most 1.1e-16 each, relative to the two products.
    return {across - along, 1e-12 * (std::fabs(across) + std::fabs(along))};
}

/// What EdgesAlongZ holds of each edge k (0 from a to b, 1 from b to c, 2 from c to a): a point of its line,
/// its direction facing inward and its squared length; and whether the triangle has an area seen along z.
struct EdgeLines {
    double px[3] = {}, py[3] = {}, ex[3] = {}, ey[3] = {}, length2[3] = {};
    bool proper = false;  ///< false where the corners are (almost) collinear seen along z
};

/// The lines of a triangle's edges seen along z, each facing inward: how deep inside the triangle a point
/// lies, surely so beyond rounding. Every point outside the triangle's interior seen along z lies at least
/// as far from a point as that point lies deep.
class EdgesAlongZ {
  public:
    EdgesAlongZ() = default;
    EdgesAlongZ(const vector& a, const vector& b, const vector& c) { Set(a, b, c); }
    /// The edges of the triangle a, b, c, in place. Inline: a walk across triangles sets one a step.
    void Set(const vector& a, const vector& b, const vector& c) {
        const TurnAlongZ area = TurnOf(a, b, c);
        m_lines.proper = std::fabs(area.turn) > area.error;
        // P's turn about an edge, facing inward, is the edge's length times P's depth beyond its line.
        const double inward = area.turn > 0.0 ? 1.0 : -1.0;
        SetEdge(0, a, b, inward), SetEdge(1, b, c, inward), SetEdge(2, c, a, inward);
    }
    /// What Place tells of a point that lies surely inside.
    static constexpr int kInside = 3;
    /// Each edge's length times the least depth of P beyond its line (one an edge: 0 from a to b, 1 from b to
    /// c, 2 from c to a). kInside when P lies surely inside, else an edge P may lie outside of (edge 0 for a
    /// triangle with no area seen along z).
    int Place(const vector& P, double (&depth)[3]) const {
        int outside = kInside;
        for (int k = 2; k >= 0; --k) {
            // Less TurnOf's bound of the rounding.
            const double across = m_lines.ex[k] * (P.y - m_lines.py[k]);
            const double along = m_lines.ey[k] * (P.x - m_lines.px[k]);
            depth[k] = (across - along) - 1e-12 * (std::fabs(across) + std::fabs(along));
            if (!(depth[k] > 0.0)) outside = k;
        }
        return m_lines.proper ? outside : 0;
    }
    /// Whether P, of those depths beyond `edge`, lies outside by no more than the edge's length.
    bool JustOutside(const double (&depth)[3], int edge) const {
        return JustOutside(depth[edge], m_lines.length2[edge]);
    }
    /// The same of P's depth beyond an edge of that squared length.
    static bool JustOutside(double depth, double length2) { return depth >= -length2; }
    /// The edges' lines, for measures of several points at once that repeat Place and Deep lane by lane.
    const EdgeLines& Lines() const { return m_lines; }
    /// The same, for a walk across triangles that works out the lines of each it reaches in their place.
    EdgeLines& Lines() { return m_lines; }
    /// Whether P, with those depths, lies at least sqrt(distanceSquared) deep beyond every edge but `except`
    /// (none by default).
    bool Deep(const double (&depth)[3], double distanceSquared, int except = -1) const {
        bool deep = true;
        for (int k = 0; k < 3; ++k)
            deep &= k == except || depth[k] * depth[k] >= distanceSquared * m_lines.length2[k] * (1.0 + 1e-9);
        return deep;
    }

  private:
    void SetEdge(int k, const vector& p, const vector& q, double inward) {
        m_lines.px[k] = p.x, m_lines.py[k] = p.y;
        const double ex = inward * (q.x - p.x), ey = inward * (q.y - p.y);
        m_lines.ex[k] = ex, m_lines.ey[k] = ey;
        m_lines.length2[k] = ex * ex + ey * ey;
    }

    EdgeLines m_lines;
};

/// True when P lies inside the triangle a, b, c seen along z, at least sqrt(distanceSquared) from each of its
/// edges' lines, surely so beyond rounding.
inline bool DeepInsideAlongZ(const vector& P, const vector& a, const vector& b, const vector& c,
                             double distanceSquared) {
    const EdgesAlongZ edges(a, b, c);
    double depth[3];
    return edges.Place(P, depth) == EdgesAlongZ::kInside && edges.Deep(depth, distanceSquared);
}

}  // namespace gx::math3d

/// One mesh vertex: reference position; w = (texture-map column, row, weighted radius); a float that the
/// closest-point search fills in on its result (the interpolated radius).
struct DX_Vertex {
    gx::math3d::vector position;
    gx::math3d::vector w;
    float weightedRadius = 0.0f;
};

/// One mesh triangle: three vertex indices and the box around the spheres of its corners.
struct DX_Polygon {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    gx::math3d::bbox box;
    /// The box of the corners alone (infinite until built from vertices): no point of the triangle lies
    /// outside it.
    gx::math3d::vector cornerLo{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    gx::math3d::vector cornerHi{HUGE_VAL, HUGE_VAL, HUGE_VAL};

    DX_Polygon() = default;
    DX_Polygon(const DX_Vertex* vertices, uint32_t a, uint32_t b, uint32_t c);
};

/// A polygon's box in floats, as the lookup table places it: centre and half extents rounded to float, its
/// bounds worked out in float.
struct DX_FloatBox {
    float lo[3], hi[3];
    explicit DX_FloatBox(const DX_Polygon& polygon) {
        const double centre[3] = {polygon.box.center.x, polygon.box.center.y, polygon.box.center.z};
        const double half[3] = {polygon.box.r.x, polygon.box.r.y, polygon.box.r.z};
        for (int axis = 0; axis < 3; ++axis)
            lo[axis] = float(centre[axis]) - float(half[axis]),
            hi[axis] = float(centre[axis]) + float(half[axis]);
    }
    /// Whether P, taken in floats, lies strictly inside.
    bool StrictlyHolds(const gx::math3d::vector& P) const {
        const float point[3] = {float(P.x), float(P.y), float(P.z)};
        for (int axis = 0; axis < 3; ++axis)
            if (!(lo[axis] < point[axis] && point[axis] < hi[axis])) return false;
        return true;
    }
};

/// What evaluating one polygon at a point reads of it: its triangle's shape and its corners' weighted radii
/// (w.z of vertices a, b and c).
struct DX_PolygonShape {
    gx::math3d::TriangleShape triangle;
    double radius[3] = {0.0, 0.0, 0.0};
};

/// What the closest-point search reads of a mesh.
class DX_Mesh {
  public:
    virtual ~DX_Mesh() = default;
    virtual int32_t getVertexCount() const = 0;
    virtual int32_t getPolygonCount() const = 0;
    virtual const DX_Vertex* getVertices() const = 0;
    virtual const DX_Polygon* getPolygons() const = 0;
    virtual void getBoundingBox(gx::math3d::vector& center, gx::math3d::vector& halfExtents) const = 0;
};

/// The candidate triangle (from `polygonIndices`, in that order) whose surface passes closest to P within
/// its interpolated vertex radius. On success `out` gets the closest point, w.x and w.y its texture-map
/// position, w.z its distance divided by the interpolated radius, and weightedRadius that radius.
bool getClosestUVCoordinates(void* userData, unsigned polygonCount, const DX_Vertex* vertices,
                             const DX_Polygon* polygons, const gx::math3d::vector& P, DX_Vertex& out,
                             const unsigned* polygonIndices, unsigned indexCount);

class DX_ShapeCache;

/// A region of the x-y plane: x in [lo[0], hi[0]] and y in [lo[1], hi[1]], boundaries included. Empty by
/// default.
struct DX_Region {
    double lo[2] = {HUGE_VAL, HUGE_VAL};
    double hi[2] = {-HUGE_VAL, -HUGE_VAL};

    /// True when the region holds x in [xLo, xHi] and y in [yLo, yHi].
    bool Holds(double xLo, double xHi, double yLo, double yHi) const {
        return xLo >= lo[0] && xHi <= hi[0] && yLo >= lo[1] && yHi <= hi[1];
    }
    /// False when the box boxLo..boxHi lies wholly beyond the region along x or y (a bound that is not a
    /// number reaches it).
    bool Reaches(const gx::math3d::vector& boxLo, const gx::math3d::vector& boxHi) const {
        return !(boxHi.x < lo[0] || boxLo.x > hi[0] || boxHi.y < lo[1] || boxLo.y > hi[1]);
    }
};

/// Candidate triangles with their corner boxes, kept between queries that share one candidate list. The
/// candidates whose boxes reach into a region where the list's points mostly lie are kept apart with their
/// boxes, in list order. A query reads those first; when the search window of the nearest among them lies
/// inside that region, every other box lies outside it and is never read. Other queries find the boxes laid
/// out side by side in list order (done once, on the first such query), so that a search measures all of
/// them in one tight pass. A list that
/// serves many of those is also laid out in order of its boxes' low x: a query then starts from the last
/// query's winner (neighbouring points mostly share it) and reads only the candidates whose boxes lie within
/// that winner's distance along x. Before that, a query starts from the last winner when the list holds it
/// (across lists too: neighbouring lists share most triangles), or from a near candidate under the point
/// when the point has left the last winner, and measures each box only as far as it can still be near
/// enough.
class DX_CandidateBoxes {
  public:
    /// The candidates `polygonIndices[0 .. count)` in that order; indices past `polygonCount` are left out.
    /// `polygons` must stay unchanged while the list is searched.
    void Assign(const DX_Polygon* polygons, unsigned polygonCount, const unsigned* polygonIndices,
                unsigned count, const DX_Region& near = {});
    /// The same for the candidates of several runs of indices, one run after the other.
    void Assign(const DX_Polygon* polygons, unsigned polygonCount,
                std::span<const std::span<const unsigned>> runs, const DX_Region& near = {});
    unsigned Count() const { return unsigned(m_indices.size()); }
    /// The polygons of the last Assign, and their count.
    const DX_Polygon* Polygons() const { return m_polygons; }
    unsigned PolygonCount() const { return m_polygonCount; }
    unsigned Index(unsigned i) const { return m_indices[i]; }
    /// Lays the boxes out side by side in list order, once per list.
    void LayOut();
    /// The low and high corners of the boxes along one axis, in list order (after LayOut).
    const double* Lo(int axis) const { return m_lo[axis].data(); }
    const double* Hi(int axis) const { return m_hi[axis].data(); }
    /// The squared distances from P to every candidate's corner box (as gx::math3d::BoxDistanceSquared).
    const double* Measure(const gx::math3d::vector& P);

    /// One candidate with its corner box, its polygon and its place in the list.
    struct Entry {
        double lo[3];
        double hi[3];
        unsigned index;
        unsigned position;
    };
    /// The region of the last Assign, and the candidates whose boxes reach into it, in list order.
    const DX_Region& NearRegion() const { return m_region; }
    std::span<const Entry> Near() const { return {m_near.get(), m_nearCount}; }
    /// Near candidates, in list order, that hold every near one whose box meets the window x in [xLo, xHi],
    /// y in [yLo, yHi] (boundaries excluded) about the query point P. Neighbouring queries mostly share them:
    /// where that pays, they are kept for a wider window and gathered anew only when the window leaves it.
    std::span<const Entry> NearMeeting(const gx::math3d::vector& P, double xLo, double xHi, double yLo,
                                       double yHi) {
        if (m_gathering == Gathering::NotWorth) return Near();
        if (m_nearby.Holds(xLo, xHi, yLo, yHi)) return {m_nearbyEntries.get(), m_nearbyCount};
        return GatherNearby(P, xLo, xHi, yLo, yHi);
    }
    /// Near candidates, in list order, that hold every near one whose box holds P.
    std::span<const Entry> NearHolding(const gx::math3d::vector& P) const {
        if (P.x > m_nearby.lo[0] && P.x < m_nearby.hi[0] && P.y > m_nearby.lo[1] && P.y < m_nearby.hi[1])
            return {m_nearbyEntries.get(), m_nearbyCount};
        return Near();
    }

    /// Counts a query; true once the list has served enough of them to be worth ordering (and is ordered).
    bool CountQuery() { return !m_ordered.empty() || CountUnorderedQuery(); }
    const std::vector<Entry>& Ordered() const { return m_ordered; }
    /// The widest box along x.
    double WidestX() const { return m_widestX; }
    /// The ordered entry of the last winner, or Count() when there is none.
    unsigned& LastWinner() { return m_lastWinner; }
    /// The list position of the polygon that won the last query answered (over this list or the one
    /// before), or Count() when it is not in this list.
    unsigned SeedPosition() const { return m_seedPosition; }
    /// Notes the polygon at list position `position` as the last winner. Inline: every search that finds
    /// a triangle ends here.
    void Won(unsigned position) {
        m_lastWinnerIndex = m_indices[position];
        m_seedPosition = position;
    }
    /// The polygon index of the last winner (~0u when none), and taking another list's last winner as this
    /// one's, so that the next Assign seeds from it.
    unsigned LastWinnerIndex() const { return m_lastWinnerIndex; }
    void FollowWinner(unsigned polygonIndex) { m_lastWinnerIndex = polygonIndex; }
    /// The next query starts from that polygon when this list holds it (a kept list met again: the most
    /// recent winner, wherever it won, lies nearer than the list's own older one); else nothing changes.
    void StartFrom(unsigned polygonIndex);

  private:
    bool CountUnorderedQuery();
    Entry* NearStore(std::size_t count);
    std::span<const Entry> GatherNearby(const gx::math3d::vector& P, double xLo, double xHi, double yLo,
                                        double yHi);

    const DX_Polygon* m_polygons = nullptr;
    unsigned m_polygonCount = 0;
    std::vector<unsigned> m_indices;
    std::vector<double> m_lo[3], m_hi[3];
    bool m_laidOut = false;
    std::vector<double> m_distances;
    std::vector<Entry> m_ordered;  ///< by lo[0]; empty until ordered
    DX_Region m_region;
    std::unique_ptr<Entry[]> m_near;  ///< m_nearCount in use of m_nearCapacity
    std::size_t m_nearCount = 0, m_nearCapacity = 0;
    /// The near entries whose boxes may meet a window inside m_nearby (empty after Assign), in list order.
    DX_Region m_nearby;
    std::unique_ptr<Entry[]> m_nearbyEntries;
    std::size_t m_nearbyCount = 0, m_nearbyCapacity = 0;
    /// Whether gathering pays for this list: undecided until a query follows another one (whose x and y
    /// are kept meanwhile; not numbers after Assign).
    enum class Gathering : unsigned char { Undecided, Worth, NotWorth };
    Gathering m_gathering = Gathering::Undecided;
    double m_lastQuery[2] = {NAN, NAN};
    double m_widestX = 0.0;
    unsigned m_queries = 0;
    unsigned m_lastWinner = 0;
    unsigned m_lastWinnerIndex = ~0u;  ///< polygon index, kept when the list changes
    unsigned m_seedPosition = 0;
};

/// What the search over a candidate list tells of the closest point: its texture-map position (u, v), its
/// distance divided by the interpolated vertex radius, and that radius. The members have no defaults: a
/// search that finds a point sets them all, and the rendered pixel's read clears nothing first.
struct DX_ClosestUV {
    double u;
    double v;
    double distance;
    float weightedRadius;
};

/// The same search over candidates laid out beforehand, of the polygons they were assigned from: the same
/// result as the list form with the same candidates in the same order (of equally near ones the first in
/// the list), but for the closest point itself, which it leaves out. `shapes` keeps the triangles' shapes
/// for the next queries, of this list or others. The polygons come with the list: every rendered pixel
/// makes this call, and its arguments all fit registers.
bool getClosestUVCoordinates(void* userData, const DX_Vertex* vertices, const gx::math3d::vector& P,
                             DX_ClosestUV& out, DX_CandidateBoxes& candidates, DX_ShapeCache& shapes);
/// How a search over the triangles of a few grid cells ended.
enum class DX_CellAnswer { kFound, kNone, kUnsure };

/// The search over the polygons of a few cells about P (listed in any order, a polygon in several, each of
/// the material searched for, so that its box alone tells whether it is eligible), for a caller that hands
/// over every such polygon whose corner box meets the square `Reach` about P: kFound (with the
/// closest point) or kNone where the answer is sure to be the list form's over the lookup table's list at P;
/// kUnsure where a valid candidate may not lie on the table's walk to P, or two lie equally near, so that
/// only the list's order can tell.
class DX_CellSearch {
  public:
    DX_CellSearch(const DX_Vertex* vertices, const DX_Polygon* polygons, const gx::math3d::vector& P,
                  DX_ShapeCache& shapes);
    /// Starts from polygon `index` (a polygon of the cells' lists, or ~0u for none): mostly the last
    /// search's winner, which the next point mostly lies on or beside. False once the answer is unsure.
    bool StartFrom(unsigned index);
    /// Where there is no winner yet, takes one polygon of the cell as the first: one that covers P, else the
    /// one whose corner box lies nearest. False once the answer is unsure.
    bool Seed(std::span<const unsigned> cell);
    /// Measures the polygons of one cell; false once the answer is unsure.
    bool Measure(std::span<const unsigned> cell);
    /// True when P lies so deep inside the winner seen along z that every point outside its interior there
    /// is sure to be farther from P than the winner: no triangle that stays out of it can be as near.
    bool DeepInsideWinner() const;
    /// The polygon that won, or ~0u.
    unsigned Winner() const { return m_winner; }
    /// The half side of the square about P, along x and y, beyond which no corner box can hold a nearer
    /// triangle than the best so far; `noneYet` while there is none.
    double Reach(double noneYet) const;
    DX_CellAnswer Answer(DX_ClosestUV& out) const;

  private:
    struct Best {
        gx::math3d::vector q;
        double s = 0.0, t = 0.0;
        float W = 0.0f, V = 0.0f;
    };
    bool Consider(unsigned index);
    /// Consider for a polygon whose box is known to hold P.
    bool ConsiderHeld(unsigned index);

    const DX_Vertex* m_vertices;
    const DX_Polygon* m_polygons;
    gx::math3d::vector m_P;
    DX_ShapeCache& m_shapes;
    double m_slack2;
    double m_limit;
    unsigned m_winner = ~0u;
    bool m_tied = false;
    Best m_best;
};

struct DX_FourPoints;

/// Which build measures four points: the widest the CPU runs, or one named (tests compare them).
enum class DX_BatchBuild { kWidest, kPlain, kAvx2 };

/// What measuring a kept triangle at a point reads of it besides its edges.
struct DX_LoneMeasures {
    /// The polygon's box (its bounds as gx::math3d::bbox::contains works them out) and its box as placed.
    gx::math3d::vector boxLo, boxHi;
    DX_FloatBox walkBox{DX_Polygon()};
    /// The texture-map positions (w) of corners a, b and c.
    gx::math3d::vector w[3];
    DX_PolygonShape shape;

    /// Whether P lies in the polygon's box and strictly inside it as the lookup table places it.
    bool Holds(const gx::math3d::vector& P) const { return InBox(P) && walkBox.StrictlyHolds(P); }
    /// Whether P lies in the polygon's box: only then is the polygon a candidate at P.
    bool InBox(const gx::math3d::vector& P) const {
        return boxLo.x <= P.x && P.x <= boxHi.x && boxLo.y <= P.y && P.y <= boxHi.y && boxLo.z <= P.z &&
               P.z <= boxHi.z;
    }
};

/// Four points each inside a kept triangle of its own, as a walk placed them one after another: for each lane
/// of `held`, its polygon, the depths EdgesAlongZ::Place gave beyond its edges and the edges' squared
/// lengths.
struct DX_LanesApart {
    unsigned index[4];
    double depth[3][4];    ///< [edge][lane]
    double length2[3][4];  ///< [edge][lane]
    unsigned held = 0;

    /// Notes lane `lane` held, in polygon `polygon`, with its point's depths and the edges' squared lengths.
    void Note(int lane, unsigned polygon, const double* depths, const double* lengths2) {
        index[lane] = polygon;
        for (int k = 0; k < 3; ++k) depth[k][lane] = depths[k], length2[k][lane] = lengths2[k];
        held |= 1u << lane;
    }
};

/// What a walk across triangles that stand alone reads: the mesh's arrays, and for each polygon the one
/// that stands across each of its edges (three a polygon, as gx::math3d::EdgesAlongZ numbers the edges;
/// ~0u where none).
struct DX_LoneWalk {
    const DX_Vertex* vertices = nullptr;
    const DX_Polygon* polygons = nullptr;
    const unsigned* across = nullptr;
    /// By polygon: nonzero where no triangle without area seen along z lies near, so that none can lie
    /// along an edge the polygon shares.
    const uint8_t* clearOfFlat = nullptr;
    /// By polygon: nonzero where its corners turn counter-clockwise seen along z (as EdgesAlongZ::Set finds
    /// it), so that a walk need not work it out for each triangle it steps to; each of those has an area seen
    /// along z, as a triangle must to stand alone.
    const uint8_t* counterClockwise = nullptr;
    int mostSteps = 0;  ///< edges crossed at most toward one point

    unsigned Across(unsigned index, int edge) const {
        return across[std::size_t(index) * 3 + std::size_t(edge)];
    }
};

/// One triangle that no other reaches into seen along z, kept with what answering a point deep inside it
/// needs: the next points of a row mostly lie on the last one's triangle or a neighbour, and are answered
/// without a search.
class DX_LoneTriangle {
  public:
    /// Keeps polygon `index` of these arrays: one that no other triangle searched for reaches into.
    void Keep(const DX_Vertex* vertices, const DX_Polygon* polygons, unsigned index);
    unsigned Index() const { return m_index; }
    /// Whether the kept triangle is one of these polygons.
    bool Of(const DX_Polygon* polygons) const { return polygons == m_polygons; }
    /// What Answers tells: the point is answered, the kept triangle cannot answer it, or (0 to 2) the edge
    /// of the kept triangle just beyond which it may lie (the triangle across may hold it), as
    /// gx::math3d::EdgesAlongZ numbers them.
    static constexpr int kAnswered = -1, kCannot = 3;
    /// kAnswered with P's closest point when the kept triangle is of these arrays, valid at P and on the
    /// lookup table's walk to P, and P lies so deep inside it seen along z that no triangle that stays out
    /// of it can be as near.
    int Answers(const DX_Vertex* vertices, const DX_Polygon* polygons, const gx::math3d::vector& P,
                DX_ClosestUV& out);
    /// Answers for those of four points whose bits `lanes` sets, at once (the triangle measured at the four
    /// in lanes): bit i set where point i is answered, into out[i]; the others are left alone. `build` as
    /// DX_EvaluateFour's (an unavailable one runs the plain one).
    unsigned AnswersFour(const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_FourPoints& points,
                         unsigned lanes, DX_ClosestUV (&out)[4],
                         DX_BatchBuild build = DX_BatchBuild::kWidest);
    /// Walks lanes first, first + 1, ... (up to `end`) of `points` in turn, each from the triangle the last
    /// one reached (the kept one first), as far as walk.mostSteps edges across, to the triangle its point
    /// lies surely inside along z: notes each as its lane of `apart` (for DX_AnswerApart, which answers as
    /// Answers would). Stops at the first lane whose point lies far beyond an edge or beyond the steps, or
    /// with no triangle across, and gives it (`end` where every lane is noted). The triangle reached is kept.
    /// `build` as DX_EvaluateFour's: each build walks and places the points as the plain one does.
    int Walk(const DX_LoneWalk& walk, const DX_FourPoints& points, int first, int end, DX_LanesApart& apart,
             DX_BatchBuild build = DX_BatchBuild::kWidest);
    /// The edge of the kept triangle just beyond which P lies, as Answers tells it; kCannot where P lies
    /// inside or far beyond.
    int EdgeToward(const gx::math3d::vector& P);
    /// For a point on or just beyond one edge of the kept triangle (a point on a shared edge lies surely
    /// inside neither triangle): true with P's closest point, as Answers gives it, where P lies surely inside
    /// the outer edges of the pair that the kept triangle makes with the one across that edge, so deep that
    /// no triangle that stays out of the pair can be as near, and the nearer of the two is the answer (valid
    /// at P and on the lookup table's walk to P, and not as near as the other). The kept triangle stays.
    bool AnswersBeside(const DX_LoneWalk& walk, const gx::math3d::vector& P, DX_ClosestUV& out);

  private:
    /// Walk's plain walk of one lane: whether it is noted.
    bool WalkLane(const DX_LoneWalk& walk, const gx::math3d::vector& P, int lane, DX_LanesApart& apart);
    /// The edge P lies beyond, with those depths, when just beyond; else kCannot.
    int Toward(int outside, const double (&depth)[3]) const;
    /// The kept triangle's edge across which polygon `index` stands in the walk, or kCannot.
    int EdgeTo(const DX_LoneWalk& walk, unsigned index) const;
    /// The kept triangle's edges, worked out unless done: a kept triangle that a search replaces at once
    /// needs none. Inline: every placing of points asks.
    gx::math3d::EdgesAlongZ& Edges() {
        if (!m_placeable) MakePlaceable();
        return m_edges;
    }
    /// Works out the kept triangle's edges.
    void MakePlaceable();
    /// Works out what measuring the kept triangle at a point needs, unless done: a walk across triangles
    /// reads only the edges of those it passes.
    void MakeMeasurable();

    /// AnswersFour lane by lane, for CPUs without the wider build.
    unsigned AnswersFourPlain(const DX_FourPoints& points, unsigned lanes, DX_ClosestUV (&out)[4]);

    const DX_Vertex* m_vertices = nullptr;
    const DX_Polygon* m_polygons = nullptr;
    unsigned m_index = ~0u;
    DX_LoneMeasures m_measures;
    bool m_measurable = false;  ///< whether m_measures holds the kept triangle's
    bool m_placeable = false;   ///< whether m_edges holds the kept triangle's
    gx::math3d::EdgesAlongZ m_edges;
};

/// What DX_LoneTriangle::Answers gives for each point of apart.held, its lane's triangle kept (these arrays
/// the ones it was located in): bit i set where point i is answered, into out[i]; the others are left alone.
/// `build` as DX_EvaluateFour's.
unsigned DX_AnswerApart(const DX_Vertex* vertices, const DX_Polygon* polygons, const DX_LanesApart& apart,
                        const DX_FourPoints& points, DX_ClosestUV (&out)[4],
                        DX_BatchBuild build = DX_BatchBuild::kWidest);

/// The whole-mesh form performs no search and reports false.
bool getClosestUVCoordinates(void* userData, const DX_Mesh* mesh, const gx::math3d::vector& P,
                             DX_Vertex& out);

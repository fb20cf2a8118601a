#include "glimmet/TavrinPolygonGrid.h"

#include <cmath>

namespace {

// At most this many cells a polygon: bounds the grid's memory where the triangles are few and far apart.
constexpr double kMaxCellsPerPolygon = 4.0;

bool Finite(const DX_Polygon& p) {
    return std::isfinite(p.cornerLo.x + p.cornerHi.x + p.cornerLo.y + p.cornerHi.y + p.cornerLo.z +
                         p.cornerHi.z + p.box.center.x + p.box.center.y + p.box.center.z + p.box.r.x +
                         p.box.r.y + p.box.r.z);
}

// How far the triangle's box reaches beyond its corner box along x or y, with room for the rounding of the
// boxes' bounds.
double BeyondCorners(const DX_Polygon& p) {
    const double beyond =
        std::max({p.cornerLo.x - (p.box.center.x - p.box.r.x), (p.box.center.x + p.box.r.x) - p.cornerHi.x,
                  p.cornerLo.y - (p.box.center.y - p.box.r.y), (p.box.center.y + p.box.r.y) - p.cornerHi.y});
    return beyond * (1.0 + 1e-6) + 1e-9;
}

using gx::math3d::TurnAlongZ;
using gx::math3d::TurnOf;
using gx::math3d::vector;

struct Corners {
    const vector* at[3];
    Corners(const DX_Vertex* vertices, const DX_Polygon& p)
        : at{&vertices[p.a].position, &vertices[p.b].position, &vertices[p.c].position} {}
};

bool SameAlongZ(const vector& p, const vector& q) {
    return p.x == q.x && p.y == q.y;
}

// True when, seen along z, every corner of `other` lies on the far side of an edge of `own` from own's third
// corner, or on one of that edge's ends: `other` then has no point inside own's interior, nor own inside
// other's.
bool ApartByAnEdgeOf(const Corners& own, const Corners& other) {
    for (int k = 0; k < 3; ++k) {
        const vector &p = *own.at[k], &q = *own.at[(k + 1) % 3];
        const TurnAlongZ side = TurnOf(p, q, *own.at[(k + 2) % 3]);
        if (!(std::fabs(side.turn) > side.error)) return false;
        const double inward = side.turn > 0.0 ? 1.0 : -1.0;
        const auto beyond = [&](const vector* corner) {
            if (SameAlongZ(*corner, p) || SameAlongZ(*corner, q)) return true;
            const TurnAlongZ at = TurnOf(p, q, *corner);
            return -inward * at.turn > at.error;
        };
        if (beyond(other.at[0]) && beyond(other.at[1]) && beyond(other.at[2])) return true;
    }
    return false;
}

// Two triangles seen along z whose interiors are sure not to meet: convex, they are then parted by the line
// of an edge of one of them.
bool InteriorsApart(const DX_Vertex* vertices, const DX_Polygon& one, const DX_Polygon& other) {
    const Corners a(vertices, one), b(vertices, other);
    return ApartByAnEdgeOf(a, b) || ApartByAnEdgeOf(b, a);
}

// Whether the closed corner box of `other` meets the open one of `own` seen along z: only then may a point of
// the other triangle lie inside own's interior.
bool MeetsInside(const DX_Polygon& own, const DX_Polygon& other) {
    return other.cornerLo.x < own.cornerHi.x && other.cornerHi.x > own.cornerLo.x &&
           other.cornerLo.y < own.cornerHi.y && other.cornerHi.y > own.cornerLo.y;
}

}  // namespace

void TavrinPolygonGrid::Build(const DX_Vertex* vertices, const DX_Polygon* polygons,
                              std::span<const unsigned> indices) {
    *this = {};
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, extent[2] = {0.0, 0.0};
    double reach = 0.0;
    for (const unsigned index : indices) {
        const DX_Polygon& p = polygons[index];
        // A box that is not a number, or endless, could hold any point: such a mesh keeps to its lists.
        if (!Finite(p)) return;
        lo[0] = std::min(lo[0], p.cornerLo.x), hi[0] = std::max(hi[0], p.cornerHi.x);
        lo[1] = std::min(lo[1], p.cornerLo.y), hi[1] = std::max(hi[1], p.cornerHi.y);
        extent[0] += p.cornerHi.x - p.cornerLo.x, extent[1] += p.cornerHi.y - p.cornerLo.y;
        reach = std::max(reach, BeyondCorners(p));
    }
    if (indices.empty()) return;
    const double count = double(indices.size());
    // A few cells across the mean triangle, so that each covers a few cells and a cell lists a few.
    int64_t cells[2];
    for (int axis = 0; axis < 2; ++axis) {
        const double span = hi[axis] - lo[axis], mean = extent[axis] / count;
        const double wanted = mean > 0.0 ? kCellsAcrossATriangle * span / mean : 1.0;
        cells[axis] =
            int64_t(std::clamp(std::ceil(wanted), 1.0, std::sqrt(kMaxCellsPerPolygon * count) + 1.0));
        m_origin[axis] = lo[axis], m_end[axis] = hi[axis];
        m_scale[axis] = span > 0.0 ? double(cells[axis]) / span : 0.0;
    }
    m_columns = cells[0], m_rows = cells[1], m_reach = reach;
    m_triangleWidth = kCellsAcrossATriangle * std::min(1.0 / m_scale[0], 1.0 / m_scale[1]);
    ListByCorners(polygons, indices);
    NoteReaches(polygons, indices);
    NoteClearOfFlat(polygons, NoteLoneTriangles(vertices, polygons, indices));
    NoteNeighbours(vertices, polygons, indices);
}

void TavrinPolygonGrid::ListByCorners(const DX_Polygon* polygons, std::span<const unsigned> indices) {
    std::vector<uint32_t> counts(std::size_t(m_columns * m_rows) + 1, 0);
    const auto forCells = [&](const DX_Polygon& p, auto&& visit) {
        ForEachCell(p.cornerLo.x, p.cornerHi.x, p.cornerLo.y, p.cornerHi.y, visit);
    };
    for (const unsigned index : indices)
        forCells(polygons[index], [&](std::size_t cell) { ++counts[cell + 1]; });
    for (std::size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
    m_starts = counts;
    m_entries.resize(m_starts.back());
    for (const unsigned index : indices)
        forCells(polygons[index], [&](std::size_t cell) { m_entries[counts[cell]++] = index; });
}

void TavrinPolygonGrid::NoteReaches(const DX_Polygon* polygons, std::span<const unsigned> indices) {
    m_cellReach.assign(std::size_t(m_columns * m_rows), -1.0f);
    for (const unsigned index : indices) {
        const DX_Polygon& p = polygons[index];
        // Rounded up: a float a cell.
        const float reach = std::nextafter(float(BeyondCorners(p)), HUGE_VALF);
        ForEachCell(p.box.center.x - p.box.r.x, p.box.center.x + p.box.r.x, p.box.center.y - p.box.r.y,
                    p.box.center.y + p.box.r.y,
                    [&](std::size_t cell) { m_cellReach[cell] = std::max(m_cellReach[cell], reach); });
    }
}

std::vector<unsigned> TavrinPolygonGrid::NoteLoneTriangles(const DX_Vertex* vertices,
                                                           const DX_Polygon* polygons,
                                                           std::span<const unsigned> indices) {
    m_alone.assign(std::size_t(*std::max_element(indices.begin(), indices.end())) + 1, 0);
    m_counterClockwise.assign(m_alone.size(), 0);
    std::vector<unsigned> flat;
    for (const unsigned index : indices) {
        const Corners corners(vertices, polygons[index]);
        const TurnAlongZ area = TurnOf(*corners.at[0], *corners.at[1], *corners.at[2]);
        m_alone[index] = std::fabs(area.turn) > area.error;
        m_counterClockwise[index] = area.turn > 0.0;
        if (m_alone[index] == 0) flat.push_back(index);
    }
    for (int64_t y = 0; y < m_rows; ++y)
        for (int64_t x = 0; x < m_columns; ++x) {
            const std::span<const unsigned> cell = Cell(x, y);
            for (std::size_t i = 0; i < cell.size(); ++i)
                for (std::size_t j = i + 1; j < cell.size(); ++j) {
                    const unsigned one = cell[i], other = cell[j];
                    if (m_alone[one] == 0 && m_alone[other] == 0) continue;
                    const DX_Polygon &p = polygons[one], &q = polygons[other];
                    if (one == other || !MeetsInside(p, q)) continue;
                    // Tested in the cell of the low corner of the boxes' overlap alone, which lists both.
                    const Block low = Around(std::max(p.cornerLo.x, q.cornerLo.x),
                                             std::max(p.cornerLo.y, q.cornerLo.y), 0.0);
                    if (low.x0 != x || low.y0 != y) continue;
                    if (!InteriorsApart(vertices, p, q)) m_alone[one] = m_alone[other] = 0;
                }
        }
    return flat;
}

void TavrinPolygonGrid::NoteClearOfFlat(const DX_Polygon* polygons, std::span<const unsigned> flats) {
    m_clearOfFlat.assign(m_alone.size(), 1);
    for (const unsigned index : flats) {
        const DX_Polygon& flat = polygons[index];
        // Every polygon whose corner box meets the flat one's is listed in a cell of that box.
        ForEachCell(flat.cornerLo.x, flat.cornerHi.x, flat.cornerLo.y, flat.cornerHi.y,
                    [&](std::size_t cell) {
                        for (uint32_t k = m_starts[cell]; k < m_starts[cell + 1]; ++k) {
                            const DX_Polygon& other = polygons[m_entries[k]];
                            if (other.cornerLo.x <= flat.cornerHi.x && other.cornerHi.x >= flat.cornerLo.x &&
                                other.cornerLo.y <= flat.cornerHi.y && other.cornerHi.y >= flat.cornerLo.y)
                                m_clearOfFlat[m_entries[k]] = 0;
                        }
                    });
    }
}

void TavrinPolygonGrid::NoteNeighbours(const DX_Vertex* vertices, const DX_Polygon* polygons,
                                       std::span<const unsigned> indices) {
    m_across.assign(m_alone.size() * 3, ~0u);
    for (const unsigned index : indices) {
        if (m_alone[index] == 0) continue;
        const Corners own(vertices, polygons[index]);
        for (int edge = 0; edge < 3; ++edge) {
            const vector &p = *own.at[edge], &q = *own.at[(edge + 1) % 3];
            const auto sharesTheEdge = [&](unsigned other) {
                const Corners corners(vertices, polygons[other]);
                const auto has = [&](const vector& end) {
                    return SameAlongZ(*corners.at[0], end) || SameAlongZ(*corners.at[1], end) ||
                           SameAlongZ(*corners.at[2], end);
                };
                return other != index && m_alone[other] != 0 && has(p) && has(q);
            };
            // The edge's middle lies in both corner boxes: the cell there lists both.
            const Block middle = Around(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.0);
            if (middle.Count() != 1) continue;
            for (const unsigned other : Cell(middle.x0, middle.y0))
                if (sharesTheEdge(other)) {
                    m_across[std::size_t(index) * 3 + std::size_t(edge)] = other;
                    break;
                }
        }
    }
}

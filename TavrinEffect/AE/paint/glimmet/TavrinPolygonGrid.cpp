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

}  // namespace

void TavrinPolygonGrid::Build(const DX_Polygon* polygons, std::span<const unsigned> indices) {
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

// A grid over the x-y plane of a mesh's triangles, for the closest-point search where the candidate lists of
// the lookup table change every few pixels (fine paint): the cells about a point hold every triangle that
// may lie near it, so a few cells replace a walk and a gathered list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dxmesh.h"

class TavrinPolygonGrid {
  public:
    /// The polygons `indices` of `polygons` (corners in `vertices`), laid out by the cells their corner boxes
    /// cover.
    void Build(const DX_Vertex* vertices, const DX_Polygon* polygons, std::span<const unsigned> indices);
    bool Empty() const { return m_entries.empty(); }

    /// A block of cells: columns [x0, x1] and rows [y0, y1].
    struct Block {
        int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        int64_t Count() const { return x1 < x0 || y1 < y0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    /// The cells that the square of half side `reach` about (x, y) meets (empty where it misses the grid or
    /// a coordinate is not a number).
    Block Around(double x, double y, double reach) const {
        Block block;
        if (!Span(0, x - reach, x + reach, block.x0, block.x1) ||
            !Span(1, y - reach, y + reach, block.y0, block.y1))
            return {};
        return block;
    }
    /// The polygons listed in one cell.
    std::span<const unsigned> Cell(int64_t x, int64_t y) const {
        const std::size_t cell = std::size_t(y * m_columns + x);
        return {m_entries.data() + m_starts[cell], m_entries.data() + m_starts[cell + 1]};
    }
    /// How far beyond its corner box, along x or y, the box of a triangle that meets the cell reaches at most
    /// (below 0 where no triangle's box meets the cell, so that no triangle holds a point there).
    double ReachAt(int64_t x, int64_t y) const { return m_cellReach[std::size_t(y * m_columns + x)]; }
    /// How far beyond its corner box, along x or y, a triangle's box reaches at most: no triangle holds a
    /// point farther from its corners in its box.
    double Reach() const { return m_reach; }
    /// Cells across the mean triangle: half as wide as a triangle, a cell lists about half as many as one
    /// a triangle wide (4.5 against 8 where the triangles are alike) for some more memory, and a search
    /// still reads mostly its point's cell alone.
    static constexpr double kCellsAcrossATriangle = 2.0;
    /// About the width of a triangle along the narrower side of the cells (more where the grid's cells were
    /// bounded by its memory).
    double TriangleWidth() const { return m_triangleWidth; }
    /// True when no other listed triangle has a point inside listed polygon `index`'s interior seen along z
    /// (false for a polygon not listed, or one with no area seen along z): a point deep inside it is then
    /// nearer to it than to any other by at least its distance from the triangle's edges.
    bool StandsAlone(unsigned index) const { return index < m_alone.size() && m_alone[index] != 0; }
    /// The polygon that stands alone across edge `edge` of polygon `index` (as gx::math3d::EdgesAlongZ
    /// numbers a triangle's edges) and shares that edge's ends, or ~0u; for a polygon that stands alone.
    unsigned Across(unsigned index, int edge) const {
        return LoneWalk(nullptr, nullptr, 0).Across(index, edge);
    }
    /// A walk across the lone triangles of these arrays (the grid's own), at most `mostSteps` edges across
    /// toward one point.
    DX_LoneWalk LoneWalk(const DX_Vertex* vertices, const DX_Polygon* polygons, int mostSteps) const {
        return {vertices, polygons, m_across.data(), m_clearOfFlat.data(), m_counterClockwise.data(),
                mostSteps};
    }

  private:
    /// Lists each polygon in the cells its corner box meets.
    void ListByCorners(const DX_Polygon* polygons, std::span<const unsigned> indices);
    /// Notes, in each cell the box of a polygon meets, how far that box reaches beyond its corners.
    void NoteReaches(const DX_Polygon* polygons, std::span<const unsigned> indices);
    /// Notes the listed polygons that stand alone (every pair whose boxes overlap is tested in one cell), and
    /// which way each one's corners turn. Returns the listed polygons without area seen along z.
    std::vector<unsigned> NoteLoneTriangles(const DX_Vertex* vertices, const DX_Polygon* polygons,
                                            std::span<const unsigned> indices);
    /// Notes the listed polygons whose corner boxes meet that of none of the `flats`, the listed triangles
    /// without area seen along z (such a triangle stays out of every interior, but may lie along an edge two
    /// lone ones share).
    void NoteClearOfFlat(const DX_Polygon* polygons, std::span<const unsigned> flats);
    /// Notes, for each edge of a polygon that stands alone, the one across it that does too.
    void NoteNeighbours(const DX_Vertex* vertices, const DX_Polygon* polygons,
                        std::span<const unsigned> indices);
    /// Visits the index of each cell that the box x in [xLo, xHi], y in [yLo, yHi] meets (none where it
    /// misses the grid).
    template <class Visit>
    void ForEachCell(double xLo, double xHi, double yLo, double yHi, Visit&& visit) const {
        Block block;
        if (!Span(0, xLo, xHi, block.x0, block.x1) || !Span(1, yLo, yHi, block.y0, block.y1)) return;
        for (int64_t y = block.y0; y <= block.y1; ++y)
            for (int64_t x = block.x0; x <= block.x1; ++x) visit(std::size_t(y * m_columns + x));
    }
    /// The cells [first, last] that lo..hi meets along one axis; false when it misses the grid.
    bool Span(int axis, double lo, double hi, int64_t& first, int64_t& last) const {
        const int64_t count = axis == 0 ? m_columns : m_rows;
        // Also false for a bound that is not a number.
        if (!(hi >= m_origin[axis] && lo <= m_end[axis])) return false;
        first =
            lo <= m_origin[axis] ? 0 : std::min(int64_t((lo - m_origin[axis]) * m_scale[axis]), count - 1);
        last = hi >= m_end[axis] ? count - 1
                                 : std::min(int64_t((hi - m_origin[axis]) * m_scale[axis]), count - 1);
        return true;
    }

    double m_origin[2] = {0.0, 0.0};
    double m_end[2] = {-1.0, -1.0};
    double m_scale[2] = {0.0, 0.0};
    double m_reach = 0.0;
    /// Worked out once: every lookup asks it, and it takes two divisions.
    double m_triangleWidth = 0.0;
    int64_t m_columns = 0, m_rows = 0;
    std::vector<float> m_cellReach;
    std::vector<uint32_t> m_starts;
    std::vector<unsigned> m_entries;
    std::vector<uint8_t> m_alone;        ///< by polygon index
    std::vector<uint8_t> m_clearOfFlat;  ///< by polygon index
    /// By polygon index: nonzero where the corners turn counter-clockwise seen along z.
    std::vector<uint8_t> m_counterClockwise;
    std::vector<uint32_t> m_across;  ///< three a polygon index
};

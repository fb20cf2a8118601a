/*
 * Turns a run of glimmet samples into a triangle mesh. It measures cell and position bounds, maps
 * each cell to its sample and vertex, and builds the glue-map pyramid. It then joins neighbouring
 * cells of one material within reach into triangles and enters those into the super lookup table
 * and the polygon grid. InitFromRun fixes the order: MeasureBounds gives the map origin and size,
 * the texture map must exist before polygons look up cells, and polygon boxes widen the reach.
 * Like the glue levels, the texture map is dense or sparse.
 */
#include "glimmet/TavrinMesh.h"

#include <algorithm>
#include <cmath>

#include "glimmet/TavrinEligibility.h"

using tavrin::TavrinGlimmetSampleData;

void TavrinTextureMap::Init(int32_t width, int32_t height, int32_t sampleCount) {
    m_width = width;
    // 64-bit: two int16 cells at opposite ends make 65,536 x 65,536 cells.
    const int64_t cells = int64_t(width) * int64_t(height);
    // Dense when the cell count is at most the larger of kMaxDenseCells and 16 per sample.
    // Otherwise cells live in a hash map keyed by y x width + x.
    m_dense = cells <= std::max(kMaxDenseCells, int64_t(sampleCount) * 16);
    m_cells.clear();
    m_sparse.clear();
    if (m_dense) m_cells.assign(std::size_t(cells), TextureMapPoint{});
}

TextureMapPoint TavrinTextureMap::GetSparse(int32_t x, int32_t y) const {
    auto found = m_sparse.find(Key(x, y));
    // An absent cell gives a default TextureMapPoint.
    return found != m_sparse.end() ? found->second : TextureMapPoint{};
}

// A later sample in the same cell replaces an earlier one in either form, though both still got a
// vertex in CreateTextureMap.
void TavrinTextureMap::Set(int32_t x, int32_t y, TextureMapPoint point) {
    if (m_dense)
        m_cells[std::size_t(Key(x, y))] = point;
    else
        m_sparse[Key(x, y)] = point;
}

TavrinMesh::~TavrinMesh() = default;

void TavrinMesh::InitFromRun(std::vector<const TavrinGlimmetSampleData*> run, SPBasicSuite* basicSuite) {
    m_basicSuite = basicSuite;
    m_superLUT = std::make_unique<TavrinSuperLUT>(basicSuite);
    m_samples = std::move(run);
    // The first sample's operation decides live-layer paint for the whole run; an empty run is
    // never live-layer paint.
    m_liveLayerPaint = !m_samples.empty() && m_samples[0]->operation == kLiveLayerOperation;
    MeasureBounds();
    m_vertices.reserve(m_samples.size() * 10 / 8);
    CreateTextureMap();
    CreatePolygons();
    MeasureReach();
}

namespace {

// A float such that every double rounding to it or above lies above `bound` (rounding to the nearest float
// keeps order: a double at or below the float g rounds to g or below).
float FloatsAbove(double bound) {
    // The first step makes f at or above bound, and the second makes it strictly above. For
    // example, bound 1.0 gives the float just above 1.0.
    float f = float(bound);
    if (double(f) < bound) f = std::nextafter(f, HUGE_VALF);
    return std::nextafter(f, HUGE_VALF);
}

// The greatest float at or below `bound`: a double that rounds below it lies below `bound`.
float FloatAtOrBelow(double bound) {
    const float f = float(bound);
    // If the conversion rounded up, step back one float.
    return double(f) > bound ? std::nextafter(f, -HUGE_VALF) : f;
}

}  // namespace

void TavrinMesh::MeasureBounds() {
    for (const TavrinGlimmetSampleData* s : m_samples) {
        m_firstColumn = std::min<int32_t>(m_firstColumn, s->cellX);
        m_lastColumn = std::max<int32_t>(m_lastColumn, s->cellX);
        m_firstRow = std::min<int32_t>(m_firstRow, s->cellY);
        m_lastRow = std::max<int32_t>(m_lastRow, s->cellY);
        const float position[3] = {s->refX, s->refY, s->refZ};
        for (int axis = 0; axis < 3; ++axis) {
            // Each axis is widened by the sample's radius, so the bounds cover the spheres and not
            // just the centres.
            m_min[axis] = std::min(m_min[axis], double(position[axis] - s->radius));
            m_max[axis] = std::max(m_max[axis], double(position[axis] + s->radius));
        }
    }
    // From int16 cells: at most 65,536 each way, no overflow in 32 bits.
    m_width = m_samples.empty() ? 0 : m_lastColumn - m_firstColumn + 1;
    // Width and height are inclusive counts; cells -3 to 4 give a width of 8. An empty run gives 0
    // by 0.
    m_height = m_samples.empty() ? 0 : m_lastRow - m_firstRow + 1;
    m_mapEnd[0] = float(m_width), m_mapEnd[1] = float(m_height);
}

void TavrinMesh::MeasureReach() {
    // Reach starts from the sample bounds and grows to hold every polygon box.
    for (int axis = 0; axis < 3; ++axis) m_reachMin[axis] = m_min[axis], m_reachMax[axis] = m_max[axis];
    for (const DX_Polygon& polygon : m_polygons) {
        const gx::math3d::vector& c = polygon.box.center;
        const gx::math3d::vector& r = polygon.box.r;
        const double lo[3] = {c.x - r.x, c.y - r.y, c.z - r.z}, hi[3] = {c.x + r.x, c.y + r.y, c.z + r.z};
        for (int axis = 0; axis < 3; ++axis) {
            m_reachMin[axis] = std::min(m_reachMin[axis], lo[axis]);
            m_reachMax[axis] = std::max(m_reachMax[axis], hi[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        // lo is a float strictly above the reach minimum, and hi is the greatest float at or below
        // the reach maximum.
        m_insideBounds.lo[axis] = FloatsAbove(m_reachMin[axis]);
        m_insideBounds.hi[axis] = FloatAtOrBelow(m_reachMax[axis]);
    }
}

uint32_t TavrinMesh::CreateVertexForSample(const TavrinGlimmetSampleData& sample) {
    DX_Vertex vertex;
    vertex.position = {sample.refX, sample.refY, sample.refZ};
    // w stores the cell relative to the map origin, plus the radius. EnterPolygons and
    // PolygonOfMaterial turn w.x and w.y back into a Cell lookup.
    vertex.w = {double(sample.cellX - m_firstColumn), double(sample.cellY - m_firstRow), sample.radius};
    m_vertices.push_back(vertex);
    return uint32_t(m_vertices.size() - 1);
}

void TavrinMesh::CreateTextureMap() {
    m_map.Init(m_width, m_height, int32_t(m_samples.size()));
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData* s : m_samples) {
        const uint32_t vertex = CreateVertexForSample(*s);
        m_map.Set(s->cellX - m_firstColumn, s->cellY - m_firstRow, {s, vertex});
        m_superLUT->SetSampleWithRad(s, access);
    }
    // A map narrower or shorter than 2 cells gets no pyramid, since its top level would have a
    // side of 0.
    if (m_width < 2 || m_height < 2) return;
    m_glueMaps.top = std::make_unique<MultiLayerGlueMapTop>();
    m_glueMaps.top->Create(*this);
    m_glueMaps.top->GatherMaps(m_glueMaps.levels);
    m_glueMaps.levelCount = int32_t(m_glueMaps.levels.size()) - 1;
}

bool CellsJoin(const TextureMapPoint& a, const TextureMapPoint& b) {
    if (a.sample == nullptr || b.sample == nullptr) return false;
    const TavrinGlimmetSampleData& s = *a.sample;
    const TavrinGlimmetSampleData& t = *b.sample;
    if (!tavrin::MatchObjectID(s.materialId, t.materialId)) return false;
    const double dx = double(s.refX) - t.refX, dy = double(s.refY) - t.refY, dz = double(s.refZ) - t.refZ;
    const double reach = kJoinedCellsRadii * std::max(s.radius, t.radius);
    // Compares squared distances, so no square root is needed. The reach scales with the larger of
    // the two radii.
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

void TavrinMesh::CreateQuadPolygons(int32_t x, int32_t y, std::vector<DX_Polygon>& polygons) {
    const TextureMapPoint p = Cell(x, y), right = Cell(x + 1, y), below = Cell(x, y + 1),
                          diagonal = Cell(x + 1, y + 1);
    // The quad is split along its right-to-below diagonal into triangle A (p, right, below) and
    // triangle B (right, diagonal, below). A triangle is made only when its two edges from the
    // shared corner both join.
    const bool addA = CellsJoin(p, right) && CellsJoin(p, below);
    if (addA)
        polygons.emplace_back(m_vertices.data(), p.vertex, right.vertex, below.vertex);
    else if (p.sample)
        CreatePolygonsDerelict(x, y, polygons, 0x200);
    const bool addB = CellsJoin(right, diagonal) && CellsJoin(right, below);
    if (addB)
        polygons.emplace_back(m_vertices.data(), right.vertex, diagonal.vertex, below.vertex);
    else if (diagonal.sample)
        CreatePolygonsDerelict(x + 1, y + 1, polygons, 0x800);
    // With both triangles made, all four cells are covered. Otherwise each uncovered cell that
    // holds a sample goes to CreatePolygonsDerelict with a mask that depends on which triangles
    // exist.
    if (addA && addB) return;
    if (right.sample) CreatePolygonsDerelict(x + 1, y, polygons, addA ? 32 : addB ? 64 : 96);
    if (below.sample) CreatePolygonsDerelict(x, y + 1, polygons, addA ? 4 : addB ? 2 : 6);
}

void TavrinMesh::CreatePolygons() {
    std::vector<DX_Polygon> polygons;
    if (m_map.IsDense()) {
        for (int32_t y = 0; y + 1 < m_height; ++y) {
            for (int32_t x = 0; x + 1 < m_width; ++x) CreateQuadPolygons(x, y, polygons);
        }
    } else {
        // Only the quads that hold a painted cell, in the same row-by-row order.
        std::vector<int64_t> quads;
        for (const TavrinGlimmetSampleData* s : m_samples) {
            const int32_t cx = s->cellX - m_firstColumn, cy = s->cellY - m_firstRow;
            // A cell belongs to the quads whose top-left corner is one less or equal in each
            // direction, clipped to the map. Cell (5,3) in a 10 x 10 map gives quads (4,2), (5,2),
            // (4,3) and (5,3); cell (0,0) gives only (0,0).
            for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy, m_height - 2); ++y) {
                for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx, m_width - 2); ++x)
                    quads.push_back(int64_t(y) * m_width + x);
            }
        }
        std::sort(quads.begin(), quads.end());
        // Sorted and distinct, the keys give the same row-by-row polygon order as the dense scan.
        quads.erase(std::unique(quads.begin(), quads.end()), quads.end());
        for (int64_t quad : quads)
            CreateQuadPolygons(int32_t(quad % m_width), int32_t(quad / m_width), polygons);
    }
    m_polygons = std::move(polygons);
    EnterPolygons();
}

void TavrinMesh::EnterPolygons() {
    TavrinMeshAccessData access;
    std::vector<unsigned> withoutMaterial;
    for (unsigned i = 0; i < m_polygons.size(); ++i) {
        const DX_Polygon& polygon = m_polygons[i];
        const TavrinGlimmetSampleData* named = nullptr;
        for (uint32_t index : {polygon.a, polygon.b, polygon.c}) {
            const DX_Vertex& v = m_vertices[index];
            // The material comes from the first of the three vertices whose cell holds a sample. A
            // polygon with none is left out of the lookup table.
            named = Cell(int32_t(v.w.x), int32_t(v.w.y)).sample;
            if (named != nullptr) break;
        }
        if (named == nullptr) continue;
        tavrin::CopyMaterialBlock(access.material, *named);
        m_superLUT->SetPolygon(polygon, i, access);
        // Those the search at a point of no material may take: their eligibility is then their box's alone.
        if (access.material.materialId.flag == 0 &&
            PolygonOfMaterial(*this, polygon, access.material.materialId))
            withoutMaterial.push_back(i);
    }
    // The grid receives every polygon, plus the indices of the ID-less ones whose first vertex
    // matches.
    m_polygonGrid.Build(m_vertices.data(), m_polygons.data(), withoutMaterial);
}

void TavrinMesh::getBoundingBox(gx::math3d::vector& center, gx::math3d::vector& halfExtents) const {
    // Computed from the sample bounds alone, not from the wider polygon reach.
    center = {(m_min[0] + m_max[0]) / 2, (m_min[1] + m_max[1]) / 2, (m_min[2] + m_max[2]) / 2};
    halfExtents = {(m_max[0] - m_min[0]) / 2, (m_max[1] - m_min[1]) / 2, (m_max[2] - m_min[2]) / 2};
}

bool TavrinMesh::MayReachWithMargins(const double point[3], double reach) const {
    for (int axis = 0; axis < 3; ++axis) {
        // The samples' bounds were summed in single precision: a generous margin leaves room for rounding.
        const double p = point[axis], margin = reach * 1e-4 + 1e-5 * (1.0 + std::fabs(p));
        // The negated test also rejects a NaN coordinate.
        if (!(p >= m_reachMin[axis] - reach - margin && p <= m_reachMax[axis] + reach + margin)) return false;
    }
    return true;
}

const TavrinGlimmetSampleData* TavrinMesh::GetTopLevelSampleQuant(int32_t column, int32_t row) const {
    return Cell(column, row).sample;
}

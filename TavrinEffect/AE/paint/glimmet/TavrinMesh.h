// The glimmet mesh of one mesh group: the group's samples laid out on their texture-map cells, triangulated
// in reference space (each vertex carries its texture-map position), indexed in a lookup table and reduced
// into a resolution pyramid. Built once by Init, then only read, from any number of threads.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "dxmesh.h"
#include "glimmet/MultiLayerGlueMap.h"
#include "glimmet/TavrinPolygonGrid.h"
#include "glimmet/TavrinSuperLUT.h"

/// One texture-map cell: the sample laid there (null for an empty cell) and that sample's vertex.
struct TextureMapPoint {
    const tavrin::TavrinGlimmetSampleData* sample = nullptr;
    uint32_t vertex = 0;
};

/// The operation of paint that takes its colour from the live layer.
inline constexpr int32_t kLiveLayerOperation = 9;

/// Which fan triangles around a border cell to build (one bit per triangle, centre vertex first).
using TAVRIN_POLYGON_BIT_MASK = uint32_t;

/// The cells of a mesh. A map of at most kMaxDenseCells cells (or 16 per sample) is one array; a sparse
/// group spanning more (samples far apart across the frame) keeps only its painted cells.
class TavrinTextureMap {
  public:
    static constexpr int64_t kMaxDenseCells = int64_t(1) << 23;  // a UHD frame: 3840 x 2160 = 8,294,400

    void Init(int32_t width, int32_t height, int32_t sampleCount);
    bool IsDense() const { return m_dense; }
    /// Inline: every sample read of a render goes through it.
    TextureMapPoint Get(int32_t x, int32_t y) const {
        return m_dense ? m_cells[std::size_t(Key(x, y))] : GetSparse(x, y);
    }
    void Set(int32_t x, int32_t y, TextureMapPoint point);
    /// Cell (x, y) of a dense map, the row below it `Width()` cells on; null for a sparse map.
    const TextureMapPoint* DenseAt(int32_t x, int32_t y) const {
        return m_dense ? &m_cells[std::size_t(Key(x, y))] : nullptr;
    }
    int32_t Width() const { return m_width; }

  private:
    int64_t Key(int32_t x, int32_t y) const { return int64_t(y) * m_width + x; }
    TextureMapPoint GetSparse(int32_t x, int32_t y) const;

    int32_t m_width = 0;
    bool m_dense = true;
    std::vector<TextureMapPoint> m_cells;
    std::unordered_map<int64_t, TextureMapPoint> m_sparse;
};

/// A closest point's read as TavrinMesh::SinkSample takes it: texture-map position (cells from the first
/// column and row), lookup distance, and one cell's size in output pixels.
struct TavrinLaneRead {
    float u, v, distance, scale;
};

/// Four closest points' reads, one lane each (as TavrinLaneRead).
struct TavrinFourLaneReads {
    TavrinPaintLanes u, v, distance, scale;
};

class TavrinMesh final : public DX_Mesh {
  public:
    TavrinMesh() = default;
    ~TavrinMesh() override;
    TavrinMesh(const TavrinMesh&) = delete;
    TavrinMesh& operator=(const TavrinMesh&) = delete;

    /// Builds the mesh from the run of samples of one mesh group that starts at `first`; returns the index
    /// after the run. The dispenser gives SampleCount() and Sample(i) and must outlive the mesh.
    template <class Dispenser>
    unsigned Init(const Dispenser& dispenser, unsigned first, SPBasicSuite* basicSuite) {
        std::vector<const tavrin::TavrinGlimmetSampleData*> run;
        const unsigned count = unsigned(dispenser.SampleCount());
        if (first >= count) return count;
        const int32_t group = dispenser.Sample(int32_t(first))->meshGroup;
        for (unsigned i = first; i < count && dispenser.Sample(int32_t(i))->meshGroup == group; ++i)
            run.push_back(dispenser.Sample(int32_t(i)));
        InitFromRun(std::move(run), basicSuite);
        return first + unsigned(m_samples.size());
    }
    void InitFromRun(std::vector<const tavrin::TavrinGlimmetSampleData*> run, SPBasicSuite* basicSuite);

    /// Appends the paint sample at texture-map position (u, v) (cells from the first column and row) to the
    /// access record's output array, or nothing. `scale` is one cell's size in output pixels.
    void GetSample(float u, float v, float distance, float scale, TavrinMeshAccessData& access) const;
    /// GetSample for a caller whose sink is known: the full-resolution read hands its paint straight to
    /// `sink.Take` (as TavrinSampleSink::Take), inline, with no call through the interface; every other read
    /// (live layer, pyramid levels) goes to the access record's sink, which must be set too. Inline: a
    /// render reads every pixel's paint here.
    template <class Sink>
    void SinkSample(float u, float v, float distance, float scale, TavrinMeshAccessData& access,
                    Sink& sink) const;
    /// The reads of four points where SinkSample would take the full-resolution read between cells for
    /// each (the position inside the map, not on a whole cell, at a scale no pyramid level serves): each
    /// lane's quad, kept in the access record's lane slots, and its fractions, into `reads`. False where
    /// some lane reads otherwise (then SinkSample serves each).
    bool FourQuadReads(const TavrinFourLaneReads& lanes, TavrinMeshAccessData& access,
                       TavrinFourReads& reads) const;
    /// The full-resolution sample at (u, v) for the access record's material, or null. At whole-number
    /// positions the stored sample itself, else a new one from the access record's dispenser.
    const tavrin::TavrinGlimmetSampleData* GetTopLevelSample(float u, float v, float distance,
                                                             TavrinMeshAccessData& access) const;
    void GetSampleFromLiveLayer(float u, float v, float distance, float scale,
                                TavrinMeshAccessData& access) const;
    /// GetSample where the surface is seen smaller than painted (scale < 1) and the mesh has pyramid levels.
    void GetSampleBetweenLevels(float u, float v, float distance, float scale,
                                TavrinMeshAccessData& access) const;
    const tavrin::TavrinGlimmetSampleData* GetTopLevelSampleQuant(int32_t column, int32_t row) const;
    const tavrin::TavrinGlimmetSampleData* GetSample(int32_t column, int32_t row,
                                                     const tavrin::TavrinMaterialID& material) const;

    int32_t getVertexCount() const override { return int32_t(m_samples.size()); }
    int32_t getPolygonCount() const override { return int32_t(m_polygons.size()); }
    const DX_Vertex* getVertices() const override { return m_vertices.data(); }
    const DX_Polygon* getPolygons() const override { return m_polygons.data(); }
    void getBoundingBox(gx::math3d::vector& center, gx::math3d::vector& halfExtents) const override;
    /// False when the point lies farther than `reach` from every sample's sphere and every triangle's box
    /// (with room for rounding): no lookup at the point can then find anything of this mesh. The triangles
    /// count apart: the fans at a border reach past the samples, on vertices extrapolated beyond them.
    bool MayReach(double x, double y, double z, double reach) const {
        // Inside the bounds themselves the margins cannot matter: most render lookups end here (inline).
        const double point[3] = {x, y, z};
        return (reach >= 0.0 && IsInsideBounds(point)) || MayReachWithMargins(point, reach);
    }
    /// The single-precision points whose double-precision originals surely lie inside the reach bounds
    /// (samples and triangles): where float(x), float(y), float(z) lie in it, MayReach(x, y, z, reach)
    /// holds for every reach >= 0.
    const TavrinPathReach& InsideBounds() const { return m_insideBounds; }

    /// Whether the mesh holds paint that takes its colour from the live layer, as its first sample tells
    /// (false for an empty mesh). Told once by Init: every rendered pixel asks it of every mesh.
    bool HoldsLiveLayerPaint() const { return m_liveLayerPaint; }
    int32_t SampleCount() const { return int32_t(m_samples.size()); }
    const tavrin::TavrinGlimmetSampleData* FirstSample() const {
        return m_samples.empty() ? nullptr : m_samples[0];
    }
    const tavrin::TavrinGlimmetSampleData* SampleOfVertex(uint32_t vertex) const { return m_samples[vertex]; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t FirstColumn() const { return m_firstColumn; }
    int32_t FirstRow() const { return m_firstRow; }
    /// Cell (x, y) relative to the first column and row; empty outside the map.
    TextureMapPoint Cell(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
        return m_map.Get(x, y);
    }
    int32_t LevelCount() const { return m_glueMaps.levelCount; }
    const MultiLayerGlueMapSet& GlueMaps() const { return m_glueMaps; }
    TavrinSuperLUT* SuperLUT() const { return m_superLUT.get(); }
    /// The triangles the lookup table holds for no material, by the cells of their boxes.
    const TavrinPolygonGrid& PolygonGrid() const { return m_polygonGrid; }
    int32_t TotalVertexCount() const { return int32_t(m_vertices.size()); }

  private:
    void MeasureBounds();
    /// Whether (u, v) lies in [0, width) x [0, height) of the texture map (not for NaN).
    bool InsideMap(float u, float v) const {
        return u >= 0.0f && v >= 0.0f && u < m_mapEnd[0] && v < m_mapEnd[1];
    }
    /// Widens the reach bounds over every triangle's box and settles InsideBounds (after CreatePolygons).
    void MeasureReach();
    bool IsInsideBounds(const double point[3]) const {
        return point[0] >= m_reachMin[0] && point[0] <= m_reachMax[0] && point[1] >= m_reachMin[1] &&
               point[1] <= m_reachMax[1] && point[2] >= m_reachMin[2] && point[2] <= m_reachMax[2];
    }
    bool MayReachWithMargins(const double point[3], double reach) const;
    void CreateTextureMap();
    void CreatePolygons();
    void CreateQuadPolygons(int32_t x, int32_t y, std::vector<DX_Polygon>& polygons);
    void CreatePolygonsDerelict(int32_t column, int32_t row, std::vector<DX_Polygon>& polygons,
                                TAVRIN_POLYGON_BIT_MASK mask);
    uint32_t CreateVertexForSample(const tavrin::TavrinGlimmetSampleData& sample);
    void EnterPolygons();
    bool GetLevelSample(int32_t level, double x, double y, const tavrin::TavrinMaterialID& material,
                        tavrin::MinimalSampleData& out) const;
    /// The samples of cells (x + dx, y) and, where `down`, (x + dx, y + 1) for the material, null where
    /// empty, of another object or not asked for; (x, y) lies inside the map, and so does any cell asked for.
    void ColumnSamples(int32_t x, int32_t y, int32_t dx, bool down, const tavrin::TavrinMaterialID& material,
                       const tavrin::TavrinGlimmetSampleData* (&column)[2]) const;
    /// GetTopLevelSample for a position known to lie inside the map, without the distance: the mesh's own
    /// sample at a whole-number position, else the blend of the quad's samples written into `blend` (whose
    /// cell and distance stay), or null.
    ///
    /// With a SamplePaint for `blend` (a read for a sink, which takes the paint and the identity alone),
    /// `blend` gets the paint, and what is returned is the sample whose identity it carries: the mesh's own
    /// sample, or the blend's last sample.
    template <class Blend>
    const tavrin::TavrinGlimmetSampleData* TopLevelSample(float u, float v, TavrinMeshAccessData& access,
                                                          Blend& blend) const;
    /// GetSample's full-resolution read at a position known to lie inside the map: to a sink (which takes
    /// the paint and the identity alone, as TavrinSampleSink::Take), or as a produced sample.
    template <class Sink>
    void SinkTopLevelSample(float u, float v, float distance, TavrinMeshAccessData& access, Sink& sink) const;
    void ProduceTopLevelSample(float u, float v, float distance, TavrinMeshAccessData& access) const;
    /// The quad's samples for the access record's material, with which of them are painted, kept in the
    /// record for the next read of the quad.
    const TavrinQuadCache& KeptQuad(int32_t x, int32_t y, bool right, bool down,
                                    TavrinMeshAccessData& access) const;
    /// KeptQuad's read of a quad not kept: keeps it.
    const TavrinQuadCache& KeepQuad(int32_t x, int32_t y, bool right, bool down,
                                    TavrinMeshAccessData& access) const;
    /// Keeps the quad of cells (x, y) with those neighbours for the material in `quad`. Where cells are about
    /// a pixel wide, the quad kept before is mostly the one to the left: where `before` lies just left of it
    /// (LeftOf), its right column is taken as the left one (`before` may be `quad`).
    void FillQuad(int32_t x, int32_t y, bool right, bool down, const tavrin::TavrinMaterialID& material,
                  TavrinQuadCache& quad, const TavrinQuadCache& before) const;
    /// KeptQuad for one lane of four reads: the lane slot that keeps the quad, else one that no earlier lane
    /// took (bits of `taken`), refilled.
    const TavrinQuadCache& LaneQuad(int32_t x, int32_t y, bool right, bool down, TavrinMeshAccessData& access,
                                    unsigned& taken) const;

    SPBasicSuite* m_basicSuite = nullptr;
    std::vector<const tavrin::TavrinGlimmetSampleData*> m_samples;
    bool m_liveLayerPaint = false;
    int32_t m_firstRow = 1000000, m_firstColumn = 1000000, m_lastRow = -1000000, m_lastColumn = -1000000;
    double m_min[3] = {1000000, 1000000, 1000000};
    double m_max[3] = {-1000000, -1000000, -1000000};
    /// The bounds above widened over every triangle's box: where a lookup may find anything.
    double m_reachMin[3] = {1000000, 1000000, 1000000};
    double m_reachMax[3] = {-1000000, -1000000, -1000000};
    TavrinPathReach m_insideBounds;
    int32_t m_width = 0, m_height = 0;
    /// The width and height as floats (exact: at most 65,536), for the bounds test of every rendered pixel.
    float m_mapEnd[2] = {0.0f, 0.0f};
    TavrinTextureMap m_map;
    MultiLayerGlueMapSet m_glueMaps;
    std::vector<DX_Vertex> m_vertices;
    std::vector<DX_Polygon> m_polygons;
    std::unique_ptr<TavrinSuperLUT> m_superLUT;
    TavrinPolygonGrid m_polygonGrid;
};

/// How far apart, in multiples of the larger radius, two neighbouring cells' samples may lie and still be
/// one piece of surface. The grab makes a radius of about one to three steps to the next cell, and takes
/// neighbours up to 10 times farther than the nearest as the same surface (a surface seen at a grazing
/// angle): 16 leaves room beyond that. Cells farther apart lie across a cut of the reference coordinates (a
/// UV seam, where u jumps from 1 to 0, a hundred radii and more): a triangle or a mean between them would put
/// paint on the far side of the object.
inline constexpr double kJoinedCellsRadii = 16.0;

/// True when both cells hold samples of matching material that lie within kJoinedCellsRadii of the larger
/// radius of each other: only such neighbours make triangles and border fans.
bool CellsJoin(const TextureMapPoint& a, const TextureMapPoint& b);

/// Mean of two cells' samples into `out`: false when either cell is empty.
bool InterpolateSamples(tavrin::TavrinGlimmetSampleData& out, const TextureMapPoint& a,
                        const TextureMapPoint& b);
/// The point beyond a, away from b, by the factor t. The radius stays positive.
void ExtrapolateSamples(tavrin::TavrinGlimmetSampleData& out, const tavrin::TavrinGlimmetSampleData& a,
                        const tavrin::TavrinGlimmetSampleData& b, float t);
bool ExtrapolateSamples(tavrin::TavrinGlimmetSampleData& out, const TextureMapPoint& a,
                        const TextureMapPoint& b, float t);
float ExtrapolateClamped(float a, float b, float t);
float ExtrapolateUnclamped(float a, float b, float t);
inline const tavrin::TavrinGlimmetSampleData* GetMatchIDSample(const TextureMapPoint& point,
                                                               const tavrin::TavrinMaterialID& material) {
    return point.sample != nullptr && tavrin::MatchObjectID(point.sample->materialId, material) ? point.sample
                                                                                                : nullptr;
}

inline const tavrin::TavrinGlimmetSampleData* TavrinMesh::GetSample(
    int32_t column, int32_t row, const tavrin::TavrinMaterialID& material) const {
    return GetMatchIDSample(Cell(column, row), material);
}

// Inline: most reads find their quad kept, and the call cost as much as the test.
inline const TavrinQuadCache& TavrinMesh::KeptQuad(int32_t x, int32_t y, bool right, bool down,
                                                   TavrinMeshAccessData& access) const {
    const TavrinQuadCache& quad = access.quad;
    if (quad.Holds(this, x, y, right, down, access.material.materialId)) return quad;
    return KeepQuad(x, y, right, down, access);
}

// Inline: the four-point reads take it at every lane. The slot the lane before took is tried first.
inline const TavrinQuadCache& TavrinMesh::LaneQuad(int32_t x, int32_t y, bool right, bool down,
                                                   TavrinMeshAccessData& access, unsigned& taken) const {
    TavrinQuadSlots& lanes = access.laneQuads;
    constexpr unsigned kLast = TavrinQuadSlots::kSlots - 1;
    for (unsigned k = 0; k < TavrinQuadSlots::kSlots; ++k) {
        const unsigned slot = (lanes.last + k) & kLast;
        if (!lanes.slots[slot].Holds(this, x, y, right, down, access.material.materialId)) continue;
        lanes.last = slot, taken |= 1u << slot;
        return lanes.slots[slot];
    }
    // Four lanes take at most four slots: one is always free of this read's lanes.
    unsigned slot = (lanes.last + 1) & kLast;
    while ((taken & (1u << slot)) != 0) slot = (slot + 1) & kLast;
    FillQuad(x, y, right, down, access.material.materialId, lanes.slots[slot], lanes.slots[lanes.last]);
    lanes.last = slot, taken |= 1u << slot;
    return lanes.slots[slot];
}

// TopLevelSample's tests for each lane, four lanes an operation, then each lane's quad: nothing is kept
// unless all four blend.
inline bool TavrinMesh::FourQuadReads(const TavrinFourLaneReads& lanes, TavrinMeshAccessData& access,
                                      TavrinFourReads& reads) const {
    using Lanes = TavrinPaintLanes;
    using Ints = int32_t __attribute__((vector_size(16)));
    if (m_liveLayerPaint) return false;
    const Lanes u = lanes.u, v = lanes.v;
    Ints usable = (u >= 0.0f) & (v >= 0.0f) & (u < m_mapEnd[0]) & (v < m_mapEnd[1]);
    if (LevelCount() != 0) usable &= lanes.scale >= 1.0f;
    if (!(usable[0] & usable[1] & usable[2] & usable[3])) return false;
    // Inside the map: not negative, and below 65,536, so truncation is the floor and the fractions exact.
    const Ints x = __builtin_convertvector(u, Ints), y = __builtin_convertvector(v, Ints);
    const Lanes fu = u - __builtin_convertvector(x, Lanes), fv = v - __builtin_convertvector(y, Lanes);
    const Ints between = fu + fv > 0.0f;
    if (!(between[0] & between[1] & between[2] & between[3])) return false;
    const Ints right = (fu > 0.0f) & (x < m_width - 1), down = (fv > 0.0f) & (y < m_height - 1);
    std::memcpy(reads.fu, &fu, sizeof reads.fu), std::memcpy(reads.fv, &fv, sizeof reads.fv);
    std::memcpy(reads.distance, &lanes.distance, sizeof reads.distance);
    // Where cells are wider than four pixels, mostly all four read the quad the last read took: tested for
    // the four at once, once the last lane (the farthest from the last read) is seen to lie in its cell.
    const TavrinQuadSlots& slots = access.laneQuads;
    const TavrinQuadCache& last = slots.slots[slots.last];
    if (x[3] == last.x && y[3] == last.y && last.mesh == this &&
        tavrin::MatchObjectID(last.material, access.material.materialId)) {
        const Ints same =
            (x == last.x) & (y == last.y) & (right == -int32_t(last.right)) & (down == -int32_t(last.down));
        if (same[0] & same[1] & same[2] & same[3]) {
            for (const TavrinQuadCache*& quad : reads.quads) quad = &last;
            return true;
        }
    }
    unsigned taken = 0;
    for (int lane = 0; lane < 4; ++lane)
        reads.quads[lane] = &LaneQuad(x[lane], y[lane], right[lane] != 0, down[lane] != 0, access, taken);
    return true;
}

// Inline: its sink form is read at every rendered pixel.
template <class Blend>
inline const tavrin::TavrinGlimmetSampleData* TavrinMesh::TopLevelSample(float u, float v,
                                                                         TavrinMeshAccessData& access,
                                                                         Blend& blend) const {
    constexpr bool kPlace = std::is_same_v<Blend, tavrin::TavrinGlimmetSampleData>;
    const tavrin::TavrinMaterialID& material = access.material.materialId;
    const int32_t x = int32_t(u), y = int32_t(v);
    // u and v are finite and not negative here: truncation is the floor, and both fractions are exact.
    const float fu = u - float(x), fv = v - float(y);
    // Both fractions are 0 exactly when their sum is (neither is negative): one test in place of two. No
    // fraction is NaN or negative, so "not above 0" is "0", without the compare's unordered case.
    if (!(fu + fv > 0.0f)) {
        const tavrin::TavrinGlimmetSampleData* own = GetSample(x, y, material);
        if constexpr (!kPlace)
            if (own != nullptr) blend = tavrin::SamplePaint::Of(*own);
        return own;
    }
    // u < m_width - 1 exactly when its floor x is: whole numbers compare, not floats made of them. A
    // fraction above 0 is one not 0, as above.
    const bool right = fu > 0.0f && x < m_width - 1;
    const bool down = fv > 0.0f && y < m_height - 1;
    const TavrinQuadCache& quad = KeptQuad(x, y, right, down, access);
    if constexpr (kPlace)
        return quad.BlendSample(fu, fv, blend);
    else
        return quad.BlendPaint(fu, fv, blend);
}

template <class Sink>
inline void TavrinMesh::SinkSample(float u, float v, float distance, float scale,
                                   TavrinMeshAccessData& access, Sink& sink) const {
    // GetSample's order of tests, the full-resolution read last: any other read is GetSample's own.
    if (m_liveLayerPaint || !InsideMap(u, v) || (!(scale >= 1.0f) && LevelCount() != 0))
        return GetSample(u, v, distance, scale, access);
    SinkTopLevelSample(u, v, distance, access, sink);
}

// A sink takes the paint and the identity alone: no blended sample is made for it.
template <class Sink>
inline void TavrinMesh::SinkTopLevelSample(float u, float v, float distance, TavrinMeshAccessData& access,
                                           Sink& sink) const {
    tavrin::SamplePaint paint;
    const tavrin::TavrinGlimmetSampleData* model = TopLevelSample(u, v, access, paint);
    if (model != nullptr) sink.Take(*model, paint.colour, paint.strength, distance);
}

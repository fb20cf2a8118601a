// The per-caller record of glimmet lookups. Each render or grab thread owns one and passes it to every
// query, so the shared meshes and tables are only read: the material cache, the output arrays and the
// dispenser of produced samples all live here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "TavrinSamples.h"
#include "dxmesh.h"
#include "dxshapecache.h"
#include "foundation/OX_Exception.h"
#include "foundation/OX_GenericImageBuffer.h"
#include "foundation/OX_MemDispenser.h"
#include "glimmet/TavrinArrays.h"
#include "glimmet/TavrinSampleMath.h"

class TavrinSuperLUT;
class TavrinMesh;
class TavrinMiniLUT;

using TavrinSampleList = TavrinRefArray<const tavrin::TavrinGlimmetSampleData, 3>;
using TavrinPolygonList = TavrinValueArray<unsigned int, 3>;
/// The polygon lists of the nodes on a point's paths, in the order GetPolygonArray joins them.
using TavrinPolygonRuns = std::vector<std::span<const unsigned int>>;

/// The pool that samples produced while rendering come from, with the count taken since the last reset.
struct TavrinSampleDispenserHolder {
    /// 80,000-byte magazines: 1,000 produced samples each.
    static constexpr int32_t kMagazineBytes = 80000;

    explicit TavrinSampleDispenserHolder(SPBasicSuite* basicSuite = nullptr)
        : dispenser(basicSuite, kMagazineBytes) {}

    /// A fresh 80-byte sample, a copy of `model` when given, else zeroed. Inline: each rendered pixel
    /// takes one.
    tavrin::TavrinGlimmetSampleData* NewSample(const tavrin::TavrinGlimmetSampleData* model = nullptr) {
        void* place = dispenser.GetMem(int32_t(sizeof(tavrin::TavrinGlimmetSampleData)));
        if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
        // A copy is made in place: zeroing the record first would only be written over.
        auto* sample = model != nullptr ? new (place) tavrin::TavrinGlimmetSampleData(*model)
                                        : new (place) tavrin::TavrinGlimmetSampleData();
        ++sampleCount;
        return sample;
    }
    /// Drops every sample taken; the memory stays for the next ones.
    void Rewind() {
        dispenser.Rewind();
        sampleCount = 0;
    }

    OX_MemDispenser dispenser;
    int32_t sampleCount = 0;
};

/// The last per-material lookup: valid for the one top table the caller is working on.
struct TavrinLUTCache {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    bool valid = false;
    TavrinSuperLUT* lut = nullptr;
};

/// Four floats worked on at once.
using TavrinPaintLanes = float __attribute__((vector_size(16)));

/// The texture-map quad of the last bilinear top-level read and its four samples for the material (as
/// TavrinMesh::FillQuad reads them): a pixel's neighbour mostly reads the same quad. Valid while the mesh
/// is unchanged, as kept candidate lists are.
struct TavrinQuadCache {
    const TavrinMesh* mesh = nullptr;  ///< null: nothing kept
    int32_t x = 0;
    int32_t y = 0;
    bool right = false;
    bool down = false;
    tavrin::TavrinMaterialID material;
    const tavrin::TavrinGlimmetSampleData* samples[4] = {};
    uint32_t painted = 0;  ///< bit i: samples[i] is there and of non-zero strength
    /// What a blend adds of sample i at weight w: w x colour[i] (red, green, blue, alpha) and w x strength[i]
    /// (its strength, then 1 for the weight itself); all 0 for a sample not painted, which then adds 0.
    TavrinPaintLanes colour[4] = {};
    TavrinPaintLanes strength[4] = {};
    const tavrin::TavrinGlimmetSampleData* lastPainted = nullptr;  ///< the last of them painted, or null

    /// Whether the quad kept is that of cells (x, y) on `mesh` with those neighbours, for the material.
    bool Holds(const TavrinMesh* onMesh, int32_t atX, int32_t atY, bool hasRight, bool hasDown,
               const tavrin::TavrinMaterialID& forMaterial) const {
        // Materials that match each other match the same samples.
        return mesh == onMesh && x == atX && y == atY && right == hasRight && down == hasDown &&
               tavrin::MatchObjectID(material, forMaterial);
    }
    /// Whether this quad, of `onMesh` for a material matching `forMaterial`, lies just left of the quad at
    /// (atX, atY) with `hasDown` and has read its right column: that quad's left one.
    bool LeftOf(const TavrinMesh* onMesh, int32_t atX, int32_t atY, bool hasDown,
                const tavrin::TavrinMaterialID& forMaterial) const {
        return mesh == onMesh && right && x + 1 == atX && y == atY && down == hasDown &&
               tavrin::MatchObjectID(material, forMaterial);
    }
    /// Sets which samples are painted and the blend's lanes from the samples.
    void KeepPaint() {
        painted = 0, lastPainted = nullptr;
        for (int i = 0; i < 4; ++i) KeepPaintOf(i);
    }
    /// Takes the right column of `left` (LeftOf this quad; it may be this quad) as the left column: its
    /// samples, their lanes and which are painted. The right column's samples are then kept with
    /// KeepPaintOf.
    void TakeLeftColumn(const TavrinQuadCache& left);
    /// KeepPaint's part of sample i, after that of the samples before it.
    void KeepPaintOf(int i);
    /// The sums of a blend at fractions (fu, fv): each sample's colour and strength lanes at its bilinear
    /// weight, added in order (strengthSum[1] is the sum of the painted samples' weights).
    void BlendSums(float fu, float fv, TavrinPaintLanes& colourSum, TavrinPaintLanes& strengthSum) const;
    /// The blend of the painted samples at fractions (fu, fv) of the quad, each weighted bilinearly, into
    /// `paint`: the colour over the sum of weights, the strength not divided (it fades where neighbours are
    /// missing or unpainted). Returns the last painted sample, whose identity the blend carries, or null
    /// where the weights sum to 0. Inline: the render's every bilinear read takes it.
    const tavrin::TavrinGlimmetSampleData* BlendPaint(float fu, float fv, tavrin::SamplePaint& paint) const;
    /// The same blend as a whole sample, into `blend` (whose cell and distance stay): the position, radius
    /// and colour over the sum of weights, the strength not divided, the identity of the last painted
    /// sample. Returns `&blend`, or null where the weights sum to 0.
    const tavrin::TavrinGlimmetSampleData* BlendSample(float fu, float fv,
                                                       tavrin::TavrinGlimmetSampleData& blend) const;
};

// Inline, and each sample taken the same way, painted or not: where cells are smaller than pixels a quad is
// kept anew at about every second pixel.
inline void TavrinQuadCache::KeepPaintOf(int i) {
    static constexpr tavrin::TavrinGlimmetSampleData kNothing{};
    const tavrin::TavrinGlimmetSampleData* s = samples[i];
    const bool isPainted = s != nullptr && s->strength != 0.0f;
    const tavrin::TavrinGlimmetSampleData& paint = isPainted ? *s : kNothing;
    std::memcpy(&colour[i], &paint.red, sizeof colour[i]);
    strength[i] = TavrinPaintLanes{paint.strength, isPainted ? 1.0f : 0.0f, 0.0f, 0.0f};
    painted |= uint32_t(isPainted) << i;
    lastPainted = isPainted ? s : lastPainted;
}

// Samples 2 and 3 are read before 0 and 1 are written: `left` may be this quad.
inline void TavrinQuadCache::TakeLeftColumn(const TavrinQuadCache& left) {
    samples[0] = left.samples[2], samples[1] = left.samples[3];
    colour[0] = left.colour[2], colour[1] = left.colour[3];
    strength[0] = left.strength[2], strength[1] = left.strength[3];
    painted = left.painted >> 2;
    lastPainted = (painted & 2u) != 0 ? samples[1] : (painted & 1u) != 0 ? samples[0] : nullptr;
}

// The samples added in order, as a loop over the painted ones would add them: every sum starts at +0, so a
// sample not painted, adding +0, changes nothing (no sum is ever -0). All four weights are made at once.
inline void TavrinQuadCache::BlendSums(float fu, float fv, TavrinPaintLanes& colourSum,
                                       TavrinPaintLanes& strengthSum) const {
    using Lanes = TavrinPaintLanes;
    const float gu = 1 - fu, gv = 1 - fv;
    const Lanes weights = Lanes{gu, gu, fu, fu} * Lanes{gv, fv, gv, fv};
    colourSum = Lanes{}, strengthSum = Lanes{};
    for (int i = 0; i < 4; ++i) {
        const Lanes w = {weights[i], weights[i], weights[i], weights[i]};
        colourSum += w * colour[i];
        strengthSum += w * strength[i];
    }
}

inline const tavrin::TavrinGlimmetSampleData* TavrinQuadCache::BlendPaint(float fu, float fv,
                                                                          tavrin::SamplePaint& paint) const {
    using Lanes = TavrinPaintLanes;
    Lanes colourSum, strengthSum;
    BlendSums(fu, fv, colourSum, strengthSum);
    const float total = strengthSum[1];
    if (total == 0.0f) return nullptr;
    const Lanes scaled = colourSum * (1.0f / total);
    std::memcpy(paint.colour, &scaled, sizeof paint.colour);
    paint.strength = strengthSum[0];
    return lastPainted;
}

/// Quads kept for full-resolution reads four points at a time: each lane's read takes the slot of its quad,
/// so that the four quads stand side by side while the four blends are made. Valid as TavrinQuadCache is.
struct TavrinQuadSlots {
    static constexpr unsigned kSlots = 4;
    TavrinQuadCache slots[kSlots];
    unsigned last = 0;  ///< the slot the last read took: a lane mostly reads the quad of the lane before
};

/// The full-resolution reads of four points, each between cells of one mesh: lane i blends quads[i] at
/// fractions (fu[i], fv[i]) and hands the blend over at lookup distance distance[i].
struct TavrinFourReads {
    const TavrinQuadCache* quads[4];
    float fu[4], fv[4], distance[4];
};

/// Hands each lane's blend of four reads to `sink` as SinkSample hands a full-resolution read over, lane
/// by lane after `sink.Lane(lane)`.
template <class Sink>
inline void TakeReadsLaneByLane(const TavrinFourReads& reads, Sink& sink) {
    for (int lane = 0; lane < 4; ++lane) {
        tavrin::SamplePaint paint;
        const tavrin::TavrinGlimmetSampleData* model =
            reads.quads[lane]->BlendPaint(reads.fu[lane], reads.fv[lane], paint);
        if (model == nullptr) continue;
        sink.Lane(lane);
        sink.Take(*model, paint.colour, paint.strength, reads.distance[lane]);
    }
}

/// Room for the proximity fallback's pass over the samples near a point, kept between pixels.
struct TavrinProximityScratch {
    std::vector<const tavrin::TavrinGlimmetSampleData*> inOrder;
    std::vector<const tavrin::TavrinGlimmetSampleData*> sorted;
    std::vector<char> taken;
};

/// The last nodes holding polygons on a point's path through a mesh's table and through the current
/// material's table (null where none): they decide the list of candidate polygons at the point.
struct TavrinPolygonPath {
    const TavrinMiniLUT* own = nullptr;
    const TavrinMiniLUT* material = nullptr;
    bool operator==(const TavrinPolygonPath&) const = default;
};

/// A point in double precision rounded to single precision, as the reach tests read it.
struct TavrinReachPoint {
    TavrinReachPoint(double x, double y, double z);
#if defined(__SSE2__)
    __m128 lanes;  ///< x, y, z, 0
#else
    float xyz[3];
#endif
};

/// The points (in single precision) whose walks through the lookup tables make the same turns as one
/// point's walks, but for last turns that lead to no polygons either way: x in [lo[0], hi[0]) and likewise
/// for y and z. Every such point has that point's path.
struct TavrinPathReach {
    /// A fourth entry each, never tested, so that the three axes are tested at once (Holds of a point).
    float lo[4] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    float hi[4] = {HUGE_VALF, HUGE_VALF, HUGE_VALF, HUGE_VALF};

    bool Holds(float x, float y, float z) const {
        return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2];
    }
    /// Holds(float(x), float(y), float(z)) of a point in double precision: every rendered pixel asks it.
    bool Holds(const TavrinReachPoint& point) const;
    /// Narrows to the points that another reach holds as well.
    void Narrow(const TavrinPathReach& other) {
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = lo[axis] > other.lo[axis] ? lo[axis] : other.lo[axis];
            hi[axis] = hi[axis] < other.hi[axis] ? hi[axis] : other.hi[axis];
        }
    }
    /// Narrows to the side of a node's centre that the point takes (the side ChildIndex picks).
    void Turn(int axis, float point, float centre) {
        if (point >= centre)
            lo[axis] = lo[axis] > centre ? lo[axis] : centre;
        else
            hi[axis] = hi[axis] < centre ? hi[axis] : centre;
    }
};

#if defined(__SSE2__)
inline TavrinReachPoint::TavrinReachPoint(double x, double y, double z)
    : lanes(_mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(y, x)), _mm_cvtpd_ps(_mm_set_sd(z)))) {}

// lo <= p and p < hi are false where p is NaN, as x >= lo and x < hi are; the fourth lane is left out.
inline bool TavrinPathReach::Holds(const TavrinReachPoint& point) const {
    const __m128 inside =
        _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(lo), point.lanes), _mm_cmplt_ps(point.lanes, _mm_loadu_ps(hi)));
    return (_mm_movemask_ps(inside) & 7) == 7;
}
#else
inline TavrinReachPoint::TavrinReachPoint(double x, double y, double z) : xyz{float(x), float(y), float(z)} {}

inline bool TavrinPathReach::Holds(const TavrinReachPoint& point) const {
    return Holds(point.xyz[0], point.xyz[1], point.xyz[2]);
}
#endif

/// The last walk through one lookup table towards a point, kept so that the next walk (mostly a
/// neighbouring point's) starts below the deepest node whose turns it shares. Valid while the table is
/// unchanged, as kept candidate lists are.
struct TavrinWalkMemo {
    /// A node of the walk, the reach after its turn, and the runs and last polygon node so far.
    struct Step {
        const TavrinMiniLUT* node;
        TavrinPathReach reach;
        std::size_t runs;
        const TavrinMiniLUT* last;
    };
    const TavrinMiniLUT* root = nullptr;  ///< the table walked
    std::vector<Step> steps;
    TavrinPolygonRuns runs;  ///< the walk's polygon lists, in path order
    TavrinPathReach reach;   ///< the points whose walk makes the same turns
};

/// The candidate triangles of the last polygon lookup, reused while the next query's path is the same:
/// neighbouring pixels mostly share it, and gathering 50-100 candidates is most of a lookup's cost.
struct TavrinCandidateCache {
    const TavrinMesh* mesh = nullptr;  ///< null: nothing kept
    TavrinPolygonPath path;
    const TavrinSuperLUT* materialTable = nullptr;  ///< the material's table the path went through
    TavrinPathReach reach;                          ///< points known to share the path without a walk
    /// The reach's points inside the mesh's bounds (TavrinMesh::InsideBounds), or none for a list without
    /// candidates or of a material's table: a lookup there searches the list with no further test.
    TavrinPathReach insideBounds;
    /// The list that served the first point beyond this one's reach, last time: a row mostly crosses the
    /// lists of the row above in the same order. Any kept list, its reach still true of its path.
    TavrinCandidateCache* next = nullptr;
    DX_CandidateBoxes boxes;
};

/// Candidate lists kept by path, so that a record kept across rows meets the lists of the row above again:
/// where cells are small a list serves a few pixels of a row but spans more than one row.
struct TavrinCandidateLists {
    /// Lists kept at most. A new list replaces the one gathered longest ago: a row's lists are met again
    /// on the next rows and then no more (a 1080p row over 10^6 samples asks for about 600), whereas a list
    /// filed by its path's hash alone would be lost to any later path of its slot.
    static constexpr std::size_t kLists = 1024;
    TavrinCandidateCache* current = nullptr;  ///< the last list used, or null
    uint64_t gathered = 0;                    ///< lists gathered so far
    /// The triangle shapes every list's searches worked out, kept across lists: a list gathered anew mostly
    /// evaluates the triangles its predecessor did. Like the lists, it takes a mesh at one address to stay
    /// unchanged while the record lives (Clear it for a mesh changed in place).
    DX_ShapeCache shapes;
    /// The triangle that won the last search over a mesh's grid, and that mesh: the next point mostly lies
    /// on it or beside it.
    const TavrinMesh* gridMesh = nullptr;
    unsigned gridWinner = ~0u;
    /// The last triangle found on a mesh (of the last few meshes searched), of a point with no material,
    /// when no other reaches into it: most next points lie deep inside it and need no search. Null when
    /// there is none for the mesh's polygons.
    DX_LoneTriangle* LoneOf(const DX_Polygon* polygons) {
        for (DX_LoneTriangle& lone : m_lones)
            if (lone.Of(polygons)) return &lone;
        return nullptr;
    }
    /// The mesh's own, else the one kept longest ago, to keep the mesh's next triangle in.
    DX_LoneTriangle& LoneToKeep(const DX_Polygon* polygons) {
        if (DX_LoneTriangle* own = LoneOf(polygons)) return *own;
        m_nextLone = (m_nextLone + 1) % kLones;
        return m_lones[m_nextLone];
    }
    /// How far apart, in x plus y, the last two distinct points searched lay (not a number before two).
    double step = NAN;

    /// Notes a point searched, for `step`: the same point again (the next mesh's search) changes nothing.
    void NoteQuery(double x, double y) { NoteQueries(&x, &y, 1); }
    /// NoteQuery of points (x[i], y[i]), i from 0 to count - 1, in turn. Each point is noted from the one
    /// before it, so the last point that differs from the one before settles `step`: worked out from the
    /// last, that is mostly the last point alone. Always inline: NoteQuery's one point then folds to one
    /// test, as the lookups of four points note a point at every four.
    [[gnu::always_inline]] void NoteQueries(const double* x, const double* y, int count) {
        if (count <= 0) return;
        for (int i = count - 1; i >= 0; --i) {
            const double fromX = i > 0 ? x[i - 1] : m_stepFrom[0], fromY = i > 0 ? y[i - 1] : m_stepFrom[1];
            if (x[i] == fromX && y[i] == fromY) continue;
            step = std::fabs(x[i] - fromX) + std::fabs(y[i] - fromY);
            break;
        }
        m_stepFrom[0] = x[count - 1], m_stepFrom[1] = y[count - 1];
    }

    /// The kept list of a mesh's path; when there is none, the list to replace by it (one not kept yet,
    /// or the oldest), filed under that path with its mesh cleared until the caller fills it.
    TavrinCandidateCache& Slot(const TavrinMesh* mesh, const TavrinPolygonPath& path);
    /// `next`, the list that followed `last`, becomes the current one, starting from `last`'s winner.
    TavrinCandidateCache& FollowOn(const TavrinCandidateCache& last, TavrinCandidateCache& next) {
        current = &next;
        next.boxes.StartFrom(last.boxes.LastWinnerIndex());
        return next;
    }

  private:
    /// Chains of the lists filed under each bucket of path hashes: twice as many buckets as lists keep
    /// the chains short.
    static constexpr int kBucketBits = 11;
    static constexpr int32_t kNone = -1;
    static std::size_t BucketOf(const TavrinMesh* mesh, const TavrinPolygonPath& path);
    double m_stepFrom[2] = {NAN, NAN};
    /// A mesh's lone triangle each for a few meshes: a pixel searches each mesh in turn.
    static constexpr std::size_t kLones = 4;
    DX_LoneTriangle m_lones[kLones];
    std::size_t m_nextLone = 0;
    TavrinCandidateCache& Replace(std::size_t bucket);
    void Unfile(int32_t list);

    std::vector<std::unique_ptr<TavrinCandidateCache>> m_lists;  ///< made as needed, up to kLists
    std::vector<int32_t> m_heads;                                ///< per bucket, its first list or kNone
    std::vector<int32_t> m_next;                                 ///< per list, the next in its chain
    std::vector<std::size_t> m_bucket;                           ///< per list, the bucket it is filed under
    std::size_t m_oldest = 0;  ///< the list gathered longest ago, once all kLists are made
};

using TavrinSampleListRefs = OX_Vector<const TavrinSampleList*>;

/// Takes the samples a lookup produces, in order, in place of the output array: each is `model` with the
/// given colour (red, green, blue, alpha), strength and lookup distance. A render composites each at once,
/// so that no produced sample is built in, copied to and read back from the dispenser. The model carries
/// the sample's identity (operation, material block, mesh group) alone: for a blend it is the blended sample
/// the identity comes from, whose place (position, radius) and paint are not the blend's.
class TavrinSampleSink {
  public:
    virtual void Take(const tavrin::TavrinGlimmetSampleData& model, const float colour[4], float strength,
                      float distance) = 0;

  protected:
    ~TavrinSampleSink() = default;
};

struct TavrinMeshAccessData {
    TavrinSampleList firstSamples;
    TavrinSampleList secondSamples;
    TavrinSampleList outputSamples;              ///< the combined result; produced samples are appended here
    TavrinSampleList* currentSamples = nullptr;  ///< the result of the last query, or null
    TavrinSampleSink* sink = nullptr;            ///< when set, produced samples go here, not to outputSamples
    TavrinSampleDispenserHolder* dispenserHolder = nullptr;
    OX_VectorExtra<void*, 100> visitedNodes;
    tavrin::TavrinMaterialBlock material;  ///< the material the caller asks about
    TavrinLUTCache lutCache;
    TavrinQuadCache quad;
    TavrinQuadSlots laneQuads;  ///< the quads of reads four points at a time
    double x = 0.0;             ///< the query point in reference space
    double y = 0.0;
    double z = 0.0;
    TavrinMesh* currentMesh = nullptr;
    float searchRadius = 0.0f;    ///< reference-space distance to the neighbouring output pixel
    float textureAABoost = 0.0f;  ///< in [-1, 1]
    TavrinPolygonList polygonIndices;
    TavrinPolygonRuns polygonRuns;    ///< TavrinSuperLUT::PolygonRuns of a path through two tables
    TavrinWalkMemo walks[2];          ///< through a mesh's own table and its material's table
    TavrinCandidateLists candidates;  ///< valid for the meshes of one supermesh
    OX_GenericImageBuffer liveLayer;  ///< width 0 when there is no live layer
    float liveScaleX = 1.0f;          ///< live-layer pixels per layer pixel
    float liveScaleY = 1.0f;
    TavrinSampleListRefs cubeLists;  ///< scratch of the proximity fallback
    TavrinProximityScratch proximity;
};

/// Appends a produced sample to the access record's output array.
inline void AppendOutputSample(TavrinMeshAccessData& access, const tavrin::TavrinGlimmetSampleData* sample) {
    access.outputSamples.Append(sample);
}

/// Hands over a produced sample, `model` with the given colour (red, green, blue, alpha), strength and
/// distance: to the access record's sink when it has one, else as a new sample from the dispenser appended
/// to the output array. Inline: every lookup that finds paint ends here.
inline void ProduceSample(TavrinMeshAccessData& access, const tavrin::TavrinGlimmetSampleData& model,
                          const float colour[4], float strength, float distance) {
    if (access.sink != nullptr) return access.sink->Take(model, colour, strength, distance);
    // Copied first: colour may lie in the model.
    tavrin::TavrinGlimmetSampleData* out = access.dispenserHolder->NewSample(&model);
    out->red = colour[0], out->green = colour[1], out->blue = colour[2], out->alpha = colour[3];
    out->strength = strength;
    out->distance = distance;
    AppendOutputSample(access, out);
}

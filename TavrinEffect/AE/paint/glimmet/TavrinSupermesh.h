// The meshes of one glimmet paint, one per run of a mesh group, and the gathering of the paint samples
// that belong at an output pixel: through the closest point on each mesh's surface, or, where no surface
// is near enough, by averaging the samples nearby.
#pragma once

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "glimmet/TavrinEligibility.h"
#include "glimmet/TavrinMesh.h"
#include "glimmet/dxbatch.h"

/// Four query points of a row handed to the lookup together, of a row that asks for no material: the
/// search's four points themselves, so that they reach it as they stand, and each one's search radius.
struct TavrinFourPoints : DX_FourPoints {
    static constexpr int kLanes = 4;
    TavrinFourPoints() : DX_FourPoints{} {}
    /// Makes lane `lane`'s point the access record's.
    void PlaceLane(int lane, TavrinMeshAccessData& access) const {
        access.x = x[lane], access.y = y[lane], access.z = z[lane];
    }
    float searchRadius[kLanes] = {};
};

class TavrinSupermesh {
  public:
    /// One mesh per run of consecutive samples of one mesh group (sort with TavrinSampleIndexSortFunction
    /// first; a group in two runs makes two meshes). The dispenser must outlive the supermesh.
    template <class Dispenser>
    void Init(const Dispenser& dispenser, SPBasicSuite* basicSuite) {
        m_meshes.clear();
        for (unsigned i = 0; i < unsigned(dispenser.SampleCount());) {
            auto mesh = std::make_unique<TavrinMesh>();
            i = mesh->Init(dispenser, i, basicSuite);
            m_meshes.push_back(std::move(mesh));
        }
    }

    /// Fills the access record's output array with the samples at its query point, one per mesh found,
    /// and makes it the current array.
    void GetSamplesArray(TavrinMeshAccessData& access) const;
    /// The lookup alone: hands the samples at the access record's query point over as ProduceSample does
    /// (to its sink when it has one), in the order GetSamplesArray lists them. Inline, with the read of the
    /// last list: a render calls it at every pixel, and its frame is then set up once for a row.
    void ProduceSamples(TavrinMeshAccessData& access) const;
    /// ProduceSamples with each mesh's full-resolution paint handed straight to `sink.Take` (as
    /// TavrinMesh::SinkSample), the rest to the access record's sink, which must be set too.
    template <class Sink>
    void ProduceSamples(TavrinMeshAccessData& access, Sink& sink) const;
    /// ProduceSamples(access, sink) at each of four points: lane i's samples go to the sink after
    /// `sink.Lane(i)` names the lane (to its Take, or through the access record's sink, which must be set),
    /// in the order ProduceSamples hands them over. The lanes take their turns mesh by mesh. The access
    /// record must ask for no material; its point and search radius are left at some lane's.
    template <class Sink>
    void ProduceSamplesFour(TavrinMeshAccessData& access, const TavrinFourPoints& points, Sink& sink) const;
    void GetSamplesArrayByProximity(TavrinMeshAccessData& access) const;

    int32_t MeshCount() const { return int32_t(m_meshes.size()); }
    const TavrinMesh& Mesh(int32_t i) const { return *m_meshes[std::size_t(i)]; }
    /// Steps across edges at most from the last lone triangle found: the next point mostly lies in it or
    /// one beside it, and the search serves the rest.
    static constexpr int kMostLoneSteps = 2;

  private:
    /// The lookup to `sink` as SinkSample gives it, or as GetSample gives it for a Sink of void.
    template <class Sink>
    void ProduceSamplesTo(TavrinMeshAccessData& access, Sink* sink) const;
    /// The closest point's paint of one mesh, likewise.
    template <class Sink>
    bool SampleMesh(TavrinMesh& mesh, TavrinMeshAccessData& access, Sink* sink) const;
    /// The closest point on one mesh (the access record's current mesh) to the access record's point, into
    /// `found`; false when the mesh has none within reach.
    static bool FindClosest(const TavrinMesh& mesh, TavrinMeshAccessData& access, DX_ClosestUV& found);
    /// FindClosest past the lone triangles, for a point they were asked of already (its query noted).
    static bool Searched(const TavrinMesh& mesh, TavrinMeshAccessData& access, DX_ClosestUV& found);
    /// Whether the grid serves the point better than a list gathered for its path: where triangles span few
    /// steps between the points searched, a list would serve only a few of them.
    static bool GridServesBetter(const TavrinMesh& mesh, const TavrinMeshAccessData& access);
    /// FindClosest over the mesh's grid, for a point with no material; unsure where the grid cannot tell.
    static DX_CellAnswer FindInGrid(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                    DX_ClosestUV& found);
    /// Keeps the lone triangle across `edge` of the kept one (an edge as DX_LoneTriangle::Answers names
    /// it); false, keeping it, where there is none.
    static bool StepAcross(const TavrinMesh& mesh, DX_LoneTriangle& lone, int edge);
    /// Whether the last lone triangle found, or one a few steps across its edges toward P, answers P (with
    /// no material) on its own; that triangle is kept.
    static bool AnsweredNearLone(const TavrinMesh& mesh, TavrinCandidateLists& lists,
                                 const gx::math3d::vector& P, DX_ClosestUV& found);
    /// Where the last lone triangle found on the mesh answers some of four points with no material, those
    /// lanes, and the others looked up in turn, into `hits` (the bits of the points found): true. Where the
    /// mesh's triangles are narrow to the four points, AnsweredApartNearLone's lanes instead: true. False,
    /// `hits` left alone, where no lone triangle is kept or the kept one answers none.
    static bool AnsweredFourNearLone(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                     const TavrinFourPoints& points, DX_ClosestUV (&found)[4],
                                     unsigned& hits);
    /// Every lane of four points with no material, where they often lie on two triangles or more: each one
    /// walked to from the last one's triangle (from the kept `lone` first), the triangles measured together,
    /// a lane the walk cannot reach or its triangle cannot answer searched. The bits of the points found.
    static unsigned AnsweredApartNearLone(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                          const TavrinFourPoints& points, DX_LoneTriangle& lone,
                                          DX_ClosestUV (&found)[4]);
    /// Keeps polygon `winner` of the mesh, found for a point with no material, as the triangle the next
    /// points first try, when no other reaches into it.
    static void KeepIfAlone(const TavrinMesh& mesh, unsigned winner, TavrinCandidateLists& lists);
    /// FindClosest for four points, as four calls in lane order would leave the record (each lane's list and
    /// seed as the lane before it left them): bit i of the result set where lane i found its closest point,
    /// into found[i]. The record's point is left at some lane's.
    static unsigned FindClosestFour(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                    const TavrinFourPoints& points, DX_ClosestUV (&found)[4]);
    /// The read of a closest point found for a query of that search radius.
    static TavrinLaneRead ReadAt(const DX_ClosestUV& found, float searchRadius,
                                 const TavrinMeshAccessData& access);
    /// ReadAt of four lanes, four lanes an operation.
    static void ReadsAt(const DX_ClosestUV (&found)[4], const TavrinFourPoints& points,
                        const TavrinMeshAccessData& access, TavrinFourLaneReads& reads);
    /// The paint of one mesh at a closest point found for a query of that search radius, to `sink` as
    /// SampleMesh gives it.
    template <class Sink>
    static void SinkClosest(const TavrinMesh& mesh, TavrinMeshAccessData& access, const DX_ClosestUV& found,
                            float searchRadius, Sink* sink);
    /// Where each of four lanes found a closest point on the mesh and takes its full-resolution read between
    /// cells: the four reads to `sink.TakeFour` when the sink has one, else lane by lane. False, with nothing
    /// handed over, where some lane reads otherwise.
    template <class Sink>
    static bool SinkFourReads(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                              const DX_ClosestUV (&found)[4], const TavrinFourPoints& points, Sink& sink);
    /// The last list, or the one that followed it before, when the point lies inside both its reach and the
    /// mesh's bounds, with no material asked for: most rendered pixels. The mesh may then reach the point,
    /// and the list serves it as it stands.
    static TavrinCandidateCache* KeptListInsideBounds(const TavrinMesh& mesh, TavrinMeshAccessData& access);
    /// The candidate list at the point when the mesh may reach it and the list is not empty, else null.
    /// Out of line: only the pixels KeptListInsideBounds leaves come here.
    static TavrinCandidateCache* ReachedCandidates(const TavrinMesh& mesh, TavrinMeshAccessData& access);
    /// FindClosestFour for four points of the object asked for (lane 0's point placed), whose lists come
    /// from the object's own table: at once where the list lane 0 reaches is the one each other lane's
    /// lookup would keep as it stands, else lane 0 over that list and the other lanes in turn.
    static unsigned FindClosestFourOfObject(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                            const TavrinFourPoints& points, DX_ClosestUV (&found)[4]);
    void AverageNearbySamples(TavrinMesh& mesh, float r, TavrinMeshAccessData& access) const;

    std::vector<std::unique_ptr<TavrinMesh>> m_meshes;
};

bool PolygonEligibilityPreGatherCheck(unsigned polygonIndex, void* userData);
double Distance3DUnrooted(double x1, double y1, double z1, double x2, double y2, double z2);
/// The scale of a texture-map cell after the texture anti-aliasing boost b in [-1, 1]. Inline: every
/// rendered pixel's read takes it.
inline double ApplyTextureAABoost(double scale, float boost) {
    // No boost, the default, first: one test where the rest take three.
    if (boost == 0.0f) return scale;
    if (boost <= -1.0f) return 1.0;
    if (boost > 0.0f) return (1.0 - boost) * scale + boost * (scale * 0.5);
    if (boost < 0.0f) return scale * (boost + 1.0) - boost;
    return scale;
}

inline TavrinCandidateCache* TavrinSupermesh::KeptListInsideBounds(const TavrinMesh& mesh,
                                                                   TavrinMeshAccessData& access) {
    TavrinCandidateCache* last = access.candidates.current;
    if (last == nullptr || access.material.materialId.flag != 0) return nullptr;
    const TavrinReachPoint point(access.x, access.y, access.z);
    if (last->mesh == &mesh && last->insideBounds.Holds(point)) return last;
    TavrinCandidateCache* next = last->next;
    if (next == nullptr || next->mesh != &mesh || !next->insideBounds.Holds(point)) return nullptr;
    return &access.candidates.FollowOn(*last, *next);
}

inline bool TavrinSupermesh::GridServesBetter(const TavrinMesh& mesh, const TavrinMeshAccessData& access) {
    // Steps between points a triangle must span for a list to pay.
    constexpr double kListSteps = 8.0;
    const TavrinPolygonGrid& grid = mesh.PolygonGrid();
    return !grid.Empty() && grid.TriangleWidth() < kListSteps * access.candidates.step;
}

inline bool TavrinSupermesh::FindClosest(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                         DX_ClosestUV& found) {
    TavrinCandidateLists& lists = access.candidates;
    lists.NoteQuery(access.x, access.y);
    const bool noMaterial = access.material.materialId.flag == 0;
    if (noMaterial && AnsweredNearLone(mesh, lists, {access.x, access.y, access.z}, found)) return true;
    return Searched(mesh, access, found);
}

inline bool TavrinSupermesh::Searched(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                      DX_ClosestUV& found) {
    TavrinCandidateLists& lists = access.candidates;
    const bool noMaterial = access.material.materialId.flag == 0;
    const gx::math3d::vector P{access.x, access.y, access.z};
    TavrinCandidateCache* kept = KeptListInsideBounds(mesh, access);
    if (kept == nullptr && noMaterial && GridServesBetter(mesh, access)) {
        const DX_CellAnswer answer = FindInGrid(mesh, access, found);
        if (answer != DX_CellAnswer::kUnsure) return answer == DX_CellAnswer::kFound;
    }
    // The material cache may hold another mesh's table: cleared as ReachedCandidates clears it.
    if (kept != nullptr) access.lutCache.valid = false;
    TavrinCandidateCache* list = kept != nullptr ? kept : ReachedCandidates(mesh, access);
    if (list == nullptr ||
        !getClosestUVCoordinates(&access, mesh.getVertices(), P, found, list->boxes, lists.shapes))
        return false;
    if (noMaterial) KeepIfAlone(mesh, list->boxes.LastWinnerIndex(), lists);
    return true;
}

inline void TavrinSupermesh::KeepIfAlone(const TavrinMesh& mesh, unsigned winner,
                                         TavrinCandidateLists& lists) {
    if (mesh.PolygonGrid().StandsAlone(winner))
        lists.LoneToKeep(mesh.getPolygons()).Keep(mesh.getVertices(), mesh.getPolygons(), winner);
}

inline unsigned TavrinSupermesh::FindClosestFour(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                                 const TavrinFourPoints& points, DX_ClosestUV (&found)[4]) {
    points.PlaceLane(0, access);
    unsigned hits = 0;
    if (access.material.materialId.flag == 0 && AnsweredFourNearLone(mesh, access, points, found, hits))
        return hits;
    TavrinCandidateCache* kept = KeptListInsideBounds(mesh, access);
    const auto holds = [&](int lane) {
        return kept->insideBounds.Holds(TavrinReachPoint(points.x[lane], points.y[lane], points.z[lane]));
    };
    // The list every lane would keep in turn: searched for the four at once.
    if (kept != nullptr && holds(1) && holds(2) && holds(3)) {
        access.candidates.NoteQuery(points.x[3], points.y[3]);
        access.lutCache.valid = false;
        return getClosestUVCoordinatesFour(&access, mesh.getVertices(), points, found, kept->boxes,
                                           access.candidates.shapes);
    }
    if (access.material.materialId.flag != 0) return FindClosestFourOfObject(mesh, access, points, found);
    for (int lane = 0; lane < TavrinFourPoints::kLanes; ++lane) {
        points.PlaceLane(lane, access);
        hits |= unsigned(FindClosest(mesh, access, found[lane])) << lane;
    }
    return hits;
}

inline TavrinLaneRead TavrinSupermesh::ReadAt(const DX_ClosestUV& found, float searchRadius,
                                              const TavrinMeshAccessData& access) {
    const double scale = searchRadius != 0.0f ? found.weightedRadius / searchRadius : 1.0;
    return {float(found.u), float(found.v), float(found.distance),
            float(ApplyTextureAABoost(scale, access.textureAABoost))};
}

// The conversions round as ReadAt's, lane for lane. Without a boost (the default) the cell scale is the
// quotient itself (made double and back, exactly); a boost is applied lane by lane.
inline void TavrinSupermesh::ReadsAt(const DX_ClosestUV (&found)[4], const TavrinFourPoints& points,
                                     const TavrinMeshAccessData& access, TavrinFourLaneReads& reads) {
    using Lanes = TavrinPaintLanes;
    using Doubles = double __attribute__((vector_size(32)));
    const Doubles u = {found[0].u, found[1].u, found[2].u, found[3].u};
    const Doubles v = {found[0].v, found[1].v, found[2].v, found[3].v};
    const Doubles distance = {found[0].distance, found[1].distance, found[2].distance, found[3].distance};
    reads.u = __builtin_convertvector(u, Lanes), reads.v = __builtin_convertvector(v, Lanes);
    reads.distance = __builtin_convertvector(distance, Lanes);
    if (access.textureAABoost != 0.0f) {
        const auto scale = [&](int lane) {
            return ReadAt(found[lane], points.searchRadius[lane], access).scale;
        };
        reads.scale = Lanes{scale(0), scale(1), scale(2), scale(3)};
        return;
    }
    Lanes radius;
    std::memcpy(&radius, points.searchRadius, sizeof radius);
    const Lanes weighted = {found[0].weightedRadius, found[1].weightedRadius, found[2].weightedRadius,
                            found[3].weightedRadius};
    reads.scale = radius != 0.0f ? weighted / radius : Lanes{} + 1.0f;
}

template <class Sink>
inline void TavrinSupermesh::SinkClosest(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                         const DX_ClosestUV& found, float searchRadius, Sink* sink) {
    const TavrinLaneRead read = ReadAt(found, searchRadius, access);
    if constexpr (std::is_void_v<Sink>)
        mesh.GetSample(read.u, read.v, read.distance, read.scale, access);
    else
        mesh.SinkSample(read.u, read.v, read.distance, read.scale, access, *sink);
}

template <class Sink>
inline bool TavrinSupermesh::SinkFourReads(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                           const DX_ClosestUV (&found)[4], const TavrinFourPoints& points,
                                           Sink& sink) {
    TavrinFourLaneReads lanes;
    ReadsAt(found, points, access, lanes);
    TavrinFourReads reads;
    if (!mesh.FourQuadReads(lanes, access, reads)) return false;
    if constexpr (requires { sink.TakeFour(reads); })
        sink.TakeFour(reads);
    else
        TakeReadsLaneByLane(reads, sink);
    return true;
}

template <class Sink>
inline bool TavrinSupermesh::SampleMesh(TavrinMesh& mesh, TavrinMeshAccessData& access, Sink* sink) const {
    DX_ClosestUV found;
    if (!FindClosest(mesh, access, found)) return false;
    SinkClosest(mesh, access, found, access.searchRadius, sink);
    return true;
}

template <class Sink>
inline void TavrinSupermesh::ProduceSamplesTo(TavrinMeshAccessData& access, Sink* sink) const {
    bool anyFound = false;
    for (const std::unique_ptr<TavrinMesh>& mesh : m_meshes) {
        access.currentMesh = mesh.get();
        if (mesh->HoldsLiveLayerPaint() && access.liveLayer.Width() == 0) continue;
        anyFound = SampleMesh(*mesh, access, sink) || anyFound;
    }
    if (!anyFound && access.textureAABoost > -1.0f) GetSamplesArrayByProximity(access);
}

inline void TavrinSupermesh::ProduceSamples(TavrinMeshAccessData& access) const {
    ProduceSamplesTo<void>(access, nullptr);
}

template <class Sink>
inline void TavrinSupermesh::ProduceSamples(TavrinMeshAccessData& access, Sink& sink) const {
    ProduceSamplesTo(access, &sink);
}

template <class Sink>
inline void TavrinSupermesh::ProduceSamplesFour(TavrinMeshAccessData& access, const TavrinFourPoints& points,
                                                Sink& sink) const {
    constexpr int kLanes = TavrinFourPoints::kLanes;
    unsigned anyFound = 0;
    for (const std::unique_ptr<TavrinMesh>& mesh : m_meshes) {
        access.currentMesh = mesh.get();
        if (mesh->HoldsLiveLayerPaint() && access.liveLayer.Width() == 0) continue;
        DX_ClosestUV found[kLanes];
        const unsigned hits = FindClosestFour(*mesh, access, points, found);
        anyFound |= hits;
        // Mostly all four lanes read the mesh's paint between cells: those reads are handed over together.
        if (hits == (1u << kLanes) - 1 && SinkFourReads(*mesh, access, found, points, sink)) continue;
        for (int lane = 0; lane < kLanes; ++lane) {
            if ((hits & (1u << lane)) == 0) continue;
            sink.Lane(lane);
            SinkClosest(*mesh, access, found[lane], points.searchRadius[lane], &sink);
        }
    }
    if (access.textureAABoost <= -1.0f) return;
    for (int lane = 0; lane < kLanes; ++lane) {
        if ((anyFound & (1u << lane)) != 0) continue;
        points.PlaceLane(lane, access);
        access.searchRadius = points.searchRadius[lane];
        sink.Lane(lane);
        GetSamplesArrayByProximity(access);
    }
}

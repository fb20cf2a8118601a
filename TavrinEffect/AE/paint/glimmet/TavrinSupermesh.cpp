#include "glimmet/TavrinSupermesh.h"

#include <algorithm>
#include <bit>
#include <cmath>

using tavrin::TavrinGlimmetSampleData;

namespace {

struct ProximitySums {
    const TavrinGlimmetSampleData* first = nullptr;
    float colour[4] = {};
    float colourWeight = 0.0f;
    float weight = 0.0f;
    float strength = 0.0f;
};

void AddLiveLayerColour(const TavrinGlimmetSampleData& s, float w, const TavrinMeshAccessData& access,
                        ProximitySums& sums) {
    const OX_GenericImageBuffer& image = access.liveLayer;
    const int x = int(float(s.cellX) * access.liveScaleX), y = int(float(s.cellY) * access.liveScaleY);
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
    const PF_PixelFloat& p = *image.GetPixelAddress(x, y);
    if (p.alpha == 0.0f) return;
    const float rgba[4] = {p.red, p.green, p.blue, p.alpha};
    for (int i = 0; i < 4; ++i) sums.colour[i] += w * rgba[i];
    sums.colourWeight += w;
}

// The samples of the cube query in list order, each once: a sample is stored in every node its cube
// touches, and would otherwise weigh several times.
const std::vector<const TavrinGlimmetSampleData*>& UniqueInListOrder(TavrinMeshAccessData& access) {
    TavrinProximityScratch& scratch = access.proximity;
    scratch.inOrder.clear();
    for (const TavrinSampleList* list : access.cubeLists)
        scratch.inOrder.insert(scratch.inOrder.end(), list->begin(), list->end());
    scratch.sorted = scratch.inOrder;
    std::sort(scratch.sorted.begin(), scratch.sorted.end());
    scratch.sorted.erase(std::unique(scratch.sorted.begin(), scratch.sorted.end()), scratch.sorted.end());
    scratch.taken.assign(scratch.sorted.size(), 0);
    std::size_t kept = 0;
    for (const TavrinGlimmetSampleData* s : scratch.inOrder) {
        const std::size_t at = std::size_t(std::lower_bound(scratch.sorted.begin(), scratch.sorted.end(), s) -
                                           scratch.sorted.begin());
        if (scratch.taken[at]) continue;
        scratch.taken[at] = 1;
        scratch.inOrder[kept++] = s;
    }
    scratch.inOrder.resize(kept);
    return scratch.inOrder;
}

// The points whose path this is mostly lie in its last polygon nodes' cubes: the list keeps apart the
// candidates near there, the cubes widened by a thirty-second of their side on each side so that the search
// window of most points lies inside too (measured: wider costs more near boxes, none at all costs fallbacks).
DX_Region NearPath(const TavrinPolygonPath& path) {
    DX_Region region{{-HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL}};
    for (const TavrinMiniLUT* node : {path.own, path.material}) {
        if (node == nullptr) continue;
        const double reach = 1.0625 * double(node->HalfSize());
        const double centre[2] = {node->CenterX(), node->CenterY()};
        for (int axis = 0; axis < 2; ++axis) {
            region.lo[axis] = std::max(region.lo[axis], centre[axis] - reach);
            region.hi[axis] = std::min(region.hi[axis], centre[axis] + reach);
        }
    }
    return region;
}

// A list's reach and table for the points after the walk, and where those points need no other test.
void Settle(TavrinCandidateCache& cache, const TavrinMesh& mesh, const TavrinSuperLUT* materialTable,
            const TavrinPathReach& reach) {
    cache.materialTable = materialTable, cache.reach = reach;
    cache.insideBounds = {{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}};
    if (materialTable != nullptr || cache.boxes.Count() == 0) return;
    cache.insideBounds = reach;
    cache.insideBounds.Narrow(mesh.InsideBounds());
}

// The candidate triangles at the query point: the last list while the point stays where its walk's turns
// hold, else the kept list of the point's path, gathered anew only when no list of that path is kept.
TavrinCandidateCache& Candidates(const TavrinMesh& mesh, TavrinMeshAccessData& access) {
    const float x = float(access.x), y = float(access.y), z = float(access.z);
    TavrinCandidateLists& lists = access.candidates;
    TavrinCandidateCache* last = lists.current;
    const TavrinSuperLUT* materialTable = mesh.SuperLUT()->MaterialTable(access);
    if (last != nullptr && last->mesh == &mesh && last->materialTable == materialTable &&
        last->reach.Holds(x, y, z))
        return *last;
    // The list that followed the last one before: its reach tells its path without a walk.
    TavrinCandidateCache* next = last != nullptr ? last->next : nullptr;
    if (next != nullptr && next->mesh == &mesh && next->materialTable == materialTable &&
        next->reach.Holds(x, y, z))
        return lists.FollowOn(*last, *next);
    TavrinPathReach reach;
    const TavrinPolygonPath path = mesh.SuperLUT()->GetPolygonPath(x, y, z, access, reach);
    TavrinCandidateCache& cache = lists.Slot(&mesh, path);
    lists.current = &cache;
    if (last != nullptr) last->next = &cache;
    if (cache.mesh == &mesh && cache.path == path) {
        if (last != nullptr && last != &cache) cache.boxes.StartFrom(last->boxes.LastWinnerIndex());
        Settle(cache, mesh, materialTable, reach);
        return cache;
    }
    // The new list starts from the last winner, wherever it won.
    if (last != nullptr && last != &cache) cache.boxes.FollowWinner(last->boxes.LastWinnerIndex());
    cache.boxes.Assign(mesh.getPolygons(), unsigned(mesh.getPolygonCount()),
                       TavrinSuperLUT::PolygonRuns(path, access), NearPath(path));
    cache.mesh = &mesh;
    cache.path = path;
    ++lists.gathered;
    Settle(cache, mesh, materialTable, reach);
    return cache;
}

}  // namespace

double Distance3DUnrooted(double x1, double y1, double z1, double x2, double y2, double z2) {
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2);
}

bool PolygonEligibilityPreGatherCheck(unsigned, void*) {
    return true;
}

// Apart from the rendered pixel's read, which inlines the call: kept out of line there.
[[gnu::noinline]] TavrinCandidateCache* TavrinSupermesh::ReachedCandidates(const TavrinMesh& mesh,
                                                                           TavrinMeshAccessData& access) {
    if (!mesh.MayReach(access.x, access.y, access.z, 0.0)) return nullptr;
    access.lutCache.valid = false;
    TavrinCandidateCache& candidates = Candidates(mesh, access);
    return candidates.boxes.Count() != 0 ? &candidates : nullptr;
}

unsigned TavrinSupermesh::FindClosestFourOfObject(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                                  const TavrinFourPoints& points, DX_ClosestUV (&found)[4]) {
    TavrinCandidateCache* list = ReachedCandidates(mesh, access);
    // Lane k's own lookup meets this list as the last one, of its mesh and the same object's table, and
    // keeps it where the mesh may reach the lane's point and the point lies in the list's reach (Candidates).
    const auto keeps = [&](int lane) {
        const double x = points.x[lane], y = points.y[lane], z = points.z[lane];
        return mesh.MayReach(x, y, z, 0.0) && list->reach.Holds(float(x), float(y), float(z));
    };
    if (list != nullptr && keeps(1) && keeps(2) && keeps(3))
        return getClosestUVCoordinatesFour(&access, mesh.getVertices(), points, found, list->boxes,
                                           access.candidates.shapes);
    // Lane 0's list is found: searched for lane 0 alone; the other lanes look up in turn.
    unsigned hits = 0;
    if (list != nullptr)
        hits = unsigned(getClosestUVCoordinates(&access, mesh.getVertices(), {access.x, access.y, access.z},
                                                found[0], list->boxes, access.candidates.shapes));
    for (int lane = 1; lane < TavrinFourPoints::kLanes; ++lane) {
        points.PlaceLane(lane, access);
        hits |= unsigned(FindClosest(mesh, access, found[lane])) << lane;
    }
    return hits;
}

DX_CellAnswer TavrinSupermesh::FindInGrid(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                          DX_ClosestUV& found) {
    // The square about the point that a search may have to measure: at most this many cells, else the
    // lookup table's list serves better.
    constexpr int64_t kMostCells = 9;
    const TavrinPolygonGrid& grid = mesh.PolygonGrid();
    const gx::math3d::vector P{access.x, access.y, access.z};
    DX_CellSearch search(mesh.getVertices(), mesh.getPolygons(), P, access.candidates.shapes);
    TavrinCandidateLists& lists = access.candidates;
    const TavrinPolygonGrid::Block own = grid.Around(P.x, P.y, 0.0);
    const bool inGrid = own.Count() == 1;
    // Where no triangle's box meets the point's cell, none holds the point; else a triangle that holds it
    // lies within the cell's reach.
    const double reach = inGrid ? grid.ReachAt(own.x0, own.y0) : grid.Reach();
    if (reach < 0.0) return DX_CellAnswer::kNone;
    const bool hinted = lists.gridMesh == &mesh && lists.gridWinner < unsigned(mesh.getPolygonCount());
    if (hinted && !search.StartFrom(lists.gridWinner)) return DX_CellAnswer::kUnsure;
    const auto answer = [&] {
        const DX_CellAnswer answer = search.Answer(found);
        if (answer == DX_CellAnswer::kFound) {
            lists.gridMesh = &mesh, lists.gridWinner = search.Winner();
            KeepIfAlone(mesh, search.Winner(), lists);
        }
        return answer;
    };
    if (inGrid) {
        const std::span<const unsigned> cell = grid.Cell(own.x0, own.y0);
        if (!search.Seed(cell)) return DX_CellAnswer::kUnsure;
        // Mostly P lies well inside the triangle it started from, which no other one reaches into: no other
        // can then be as near.
        if (grid.StandsAlone(search.Winner()) && search.DeepInsideWinner()) return answer();
        if (!search.Measure(cell)) return DX_CellAnswer::kUnsure;
    }
    const TavrinPolygonGrid::Block around = grid.Around(P.x, P.y, search.Reach(reach));
    const int64_t cells = around.Count();
    if (cells > kMostCells) return DX_CellAnswer::kUnsure;
    // Mostly the point's own cell alone, measured already: the square about the point holds its cell.
    if (!inGrid || cells > 1)
        for (int64_t y = around.y0; y <= around.y1; ++y)
            for (int64_t x = around.x0; x <= around.x1; ++x) {
                if (inGrid && x == own.x0 && y == own.y0) continue;
                if (!search.Measure(grid.Cell(x, y))) return DX_CellAnswer::kUnsure;
            }
    return answer();
}

bool TavrinSupermesh::StepAcross(const TavrinMesh& mesh, DX_LoneTriangle& lone, int edge) {
    if (edge == DX_LoneTriangle::kCannot || edge == DX_LoneTriangle::kAnswered) return false;
    const unsigned next = mesh.PolygonGrid().Across(lone.Index(), edge);
    if (next == ~0u) return false;
    lone.Keep(mesh.getVertices(), mesh.getPolygons(), next);
    return true;
}

bool TavrinSupermesh::AnsweredNearLone(const TavrinMesh& mesh, TavrinCandidateLists& lists,
                                       const gx::math3d::vector& P, DX_ClosestUV& found) {
    const DX_Vertex* vertices = mesh.getVertices();
    const DX_Polygon* polygons = mesh.getPolygons();
    DX_LoneTriangle* lone = lists.LoneOf(polygons);
    if (lone == nullptr) return false;
    for (int step = 0;; ++step) {
        const int answer = lone->Answers(vertices, polygons, P, found);
        if (answer == DX_LoneTriangle::kAnswered) return true;
        if (step == kMostLoneSteps || !StepAcross(mesh, *lone, answer)) return false;
    }
}

bool TavrinSupermesh::AnsweredFourNearLone(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                           const TavrinFourPoints& points, DX_ClosestUV (&found)[4],
                                           unsigned& hits) {
    constexpr unsigned kAllLanes = (1u << TavrinFourPoints::kLanes) - 1;
    TavrinCandidateLists& lists = access.candidates;
    const DX_Vertex* vertices = mesh.getVertices();
    const DX_Polygon* polygons = mesh.getPolygons();
    DX_LoneTriangle* lone = lists.LoneOf(polygons);
    if (lone == nullptr) return false;
    // Where a triangle is not much wider than the four points' span, they often lie on two or more: each
    // lane is then walked to and measured in a triangle of its own. Below about 3.5 spans that costs less
    // than measuring the kept triangle at all four and stepping on (counted in the render's instructions:
    // 3% more at 3.8 spans, 1.5% fewer at 3.0 and 9% fewer at 2.1).
    constexpr double kSpansAcrossApart = 3.5;
    const double span = std::fabs(points.x[3] - points.x[0]) + std::fabs(points.y[3] - points.y[0]);
    if (!(mesh.PolygonGrid().TriangleWidth() > kSpansAcrossApart * span)) {
        hits = AnsweredApartNearLone(mesh, access, points, *lone, found);
        return true;
    }
    // The lanes the kept triangle answers, then those the triangles across its edges toward the first lane
    // left answer: four points mostly lie on one or two triangles.
    unsigned answered = 0;
    for (int step = 0;; ++step) {
        answered |= lone->AnswersFour(vertices, polygons, points, kAllLanes & ~answered, found);
        if (answered == kAllLanes || step == kMostLoneSteps) break;
        const int lane = std::countr_zero(kAllLanes & ~answered);
        if (!StepAcross(mesh, *lone, lone->EdgeToward(points.Point(lane)))) break;
    }
    if (answered == 0) return false;
    lists.NoteQuery(points.x[3], points.y[3]);
    hits = answered;
    for (int lane = 0; lane < TavrinFourPoints::kLanes; ++lane) {
        if ((answered >> lane) & 1u) continue;
        points.PlaceLane(lane, access);
        hits |= unsigned(FindClosest(mesh, access, found[lane])) << lane;
    }
    return true;
}

unsigned TavrinSupermesh::AnsweredApartNearLone(const TavrinMesh& mesh, TavrinMeshAccessData& access,
                                                const TavrinFourPoints& points, DX_LoneTriangle& lone,
                                                DX_ClosestUV (&found)[4]) {
    TavrinCandidateLists& lists = access.candidates;
    const DX_Vertex* vertices = mesh.getVertices();
    const DX_Polygon* polygons = mesh.getPolygons();
    // Each lane walked to from the last one's triangle; a lane the walk cannot reach searched at once, so
    // that the next one starts from the triangle found for it (kept where it stands alone).
    DX_LanesApart apart;
    unsigned hits = 0;
    const auto search = [&](int lane) {
        points.PlaceLane(lane, access);
        hits |= unsigned(Searched(mesh, access, found[lane])) << lane;
    };
    // Each point noted, in turn, before a search that reads the steps between them.
    int noted = 0;
    const auto noteUpTo = [&](int lane) {
        lists.NoteQueries(points.x + noted, points.y + noted, lane + 1 - noted);
        noted = std::max(noted, lane + 1);
    };
    const DX_LoneWalk walk = mesh.PolygonGrid().LoneWalk(vertices, polygons, kMostLoneSteps);
    for (int lane = 0; lane < TavrinFourPoints::kLanes; ++lane) {
        lane = lone.Walk(walk, points, lane, TavrinFourPoints::kLanes, apart);
        if (lane == TavrinFourPoints::kLanes) break;
        // A point on the edge between two triangles (a row of pixels along a row of samples) lies surely
        // inside neither: the pair answers it.
        if (lone.AnswersBeside(walk, points.Point(lane), found[lane])) {
            hits |= 1u << lane;
            continue;
        }
        noteUpTo(lane);
        search(lane);
    }
    noteUpTo(TavrinFourPoints::kLanes - 1);
    // The lanes located, measured together; the search serves those their triangles do not answer.
    const unsigned answered = DX_AnswerApart(vertices, polygons, apart, points, found);
    for (int lane = 0; lane < TavrinFourPoints::kLanes; ++lane)
        if ((apart.held & ~answered) >> lane & 1u) search(lane);
    return hits | answered;
}

void TavrinSupermesh::GetSamplesArray(TavrinMeshAccessData& access) const {
    ResetArray(access.firstSamples);
    ResetArray(access.secondSamples);
    ResetArray(access.outputSamples);
    access.currentSamples = &access.outputSamples;
    access.dispenserHolder->sampleCount = 0;
    ProduceSamples(access);
}

void TavrinSupermesh::GetSamplesArrayByProximity(TavrinMeshAccessData& access) const {
    const float R = (access.textureAABoost + 1.0f) * access.searchRadius;
    for (const std::unique_ptr<TavrinMesh>& mesh : m_meshes) {
        if (mesh->SampleCount() == 0) continue;
        access.lutCache.valid = false;
        access.currentMesh = mesh.get();
        const bool live = mesh->HoldsLiveLayerPaint();
        if (live && access.liveLayer.Width() == 0) continue;
        const float r = live ? R / access.liveScaleX : R;
        if (!mesh->MayReach(access.x, access.y, access.z, r)) continue;
        AverageNearbySamples(*mesh, r, access);
    }
}

void TavrinSupermesh::AverageNearbySamples(TavrinMesh& mesh, float r, TavrinMeshAccessData& access) const {
    const float px = float(access.x), py = float(access.y), pz = float(access.z);
    ResetArray(access.cubeLists);
    mesh.SuperLUT()->GetSamplesCube(px, py, pz, r, access.cubeLists, access);
    const bool live = mesh.HoldsLiveLayerPaint();
    ProximitySums sums;
    for (const TavrinGlimmetSampleData* at : UniqueInListOrder(access)) {
        const TavrinGlimmetSampleData& s = *at;
        const float d2 = float(Distance3DUnrooted(px, py, pz, s.refX, s.refY, s.refZ));
        if (!(d2 < r * r)) continue;
        if (sums.first == nullptr) sums.first = &s;
        const float w = 1.0f - std::sqrt(d2) / r;
        if (live) {
            AddLiveLayerColour(s, w, access, sums);
        } else if (s.strength != 0.0f) {
            for (int i = 0; i < 4; ++i) sums.colour[i] += w * (&s.red)[i];
            sums.colourWeight += w;
        }
        sums.weight += w;
        sums.strength += w * w * s.strength;
    }
    if (sums.first == nullptr || sums.weight == 0.0f) return;
    // The first hit's sample with the averaged colour and strength.
    const float divisor = sums.colourWeight != 0.0f ? sums.colourWeight : 1.0f;
    float colour[4];
    for (int i = 0; i < 4; ++i) colour[i] = sums.colour[i] / divisor;
    ProduceSample(access, *sums.first, colour, sums.strength / sums.weight, 0.0f);
}

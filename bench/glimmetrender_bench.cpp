// The glimmet render of a 1920 x 1080 frame (stages 1 to 3 over a UV pass that shows a painted surface
// everywhere) with 10^4, 10^5 and 10^6 samples, against a plain bilinear remap of a texture through the same
// UV pass, the least any UV-driven paint can cost. Both run on one thread. Prints, per sample count,
// "ratio glimmet-1080p-<n> uv-remap <remap time / glimmet time>" (goal: at least 0.2), the candidate lists a
// frame gathers, and how many times the time of 10^4 samples that of 10^6 takes. The same stages over
// the same frame with no paint to find show what the stages cost before any lookup, and the arithmetic of two
// triangles a pixel alone what the per-pixel work costs at the least, over the paint of each count: pixel by
// pixel, and in vector form (the region method four pixels at once; all of it four pixels at once where the
// CPU has AVX2, with one cell for the four or each lane its own), each checked to give the same bytes. Per
// count, "floor glimmet-1080p-<n> remaps <x>" says how many remaps the stages and the fastest floor take
// together: what a render of ten remaps (ratio 0.1) leaves for the search is ten less that. The floor knows
// each pixel's cell from the regular square; "ratio locate-1080p-<n> uv-remap" times finding each pixel's
// triangle as the render's walk finds it, and "floor-located glimmet-1080p-<n> remaps" adds that to the
// floor's remaps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "GlimmetFloor.h"
#include "GlimmetStages.h"
#include "GlimmetSupermeshLookup.h"
#include "foundation/CpuFeatures.h"
#include "glimmet/TavrinSupermesh.h"
#include "glimmet/dxbatch.h"

namespace {

using tavrin::TavrinGlimmetSampleData;

constexpr int kWidth = 1920, kHeight = 1080;

double Height(double u, double v) {
    return 0.5 + 0.05 * std::sin(6.0 * u) * std::cos(5.0 * v);
}

// A painted square of cells on a wavy surface, the samples in mesh order.
struct Painted {
    std::vector<TavrinGlimmetSampleData> samples;
    int side = 0;
    int32_t SampleCount() const { return int32_t(samples.size()); }
    const TavrinGlimmetSampleData* Sample(int32_t i) const { return &samples[std::size_t(i)]; }

    explicit Painted(int64_t count) : side(int(std::sqrt(double(count)))) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                TavrinGlimmetSampleData s;
                s.red = float(x) / float(side), s.green = 0.5f, s.alpha = s.strength = 1.0f, s.operation = 1;
                s.cellX = int16_t(x - 16000), s.cellY = int16_t(y - 16000);
                const double u = (x + 0.5) / side, v = (y + 0.5) / side;
                s.refX = float(u), s.refY = float(v), s.refZ = float(Height(u, v));
                s.radius = 1.5f / float(side), s.radiusSquared = s.radius * s.radius;
                s.meshGroup = 1;
                samples.push_back(s);
            }
    }
};

// The painted square of a count of samples made into the render's meshes.
struct PaintedMesh {
    Painted painted;
    TavrinSupermesh supermesh;
    explicit PaintedMesh(int64_t count) : painted(count) { supermesh.Init(painted, nullptr); }
};

struct Frame {
    std::vector<PF_PixelFloat> uv, source, second, output;
    std::vector<tavrin::GlimmetPixelRecord> records;
    // Empty while a floor is timed; one a pixel where its choices are checked.
    std::vector<GlimmetFloorNearest> nearest;
    std::vector<uint64_t> results;  ///< the rows' result bits, as the effect keeps them
    static constexpr int kResultWords = (kWidth + 63) / 64;
    Frame()
        : uv(std::size_t(kWidth) * kHeight),
          source(uv.size(), PF_PixelFloat{1, 0.2f, 0.2f, 0.2f}),
          second(uv.size()),
          output(uv.size()),
          records(uv.size()),
          results(std::size_t(kResultWords) * kHeight) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
                uv[std::size_t(y) * kWidth + x] = {1.0f, float(u), float(v), float(Height(u, v))};
            }
    }
    const PF_PixelFloat* Row(const std::vector<PF_PixelFloat>& image, int y) const {
        return y >= 0 && y < kHeight ? &image[std::size_t(y) * kWidth] : nullptr;
    }
};

// Returns how many candidate lists the lookups gathered: what grows with the paint where cells are small.
uint64_t RenderGlimmet(Frame& f, const TavrinSupermesh& supermesh) {
    // One lookup record, sample pool and set of kept pass rows (and coverage rows for stage 3) for the frame,
    // as each render thread keeps one across its rows.
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    access.dispenserHolder = &holder;
    tavrin::GlimmetPassRows passRows;
    for (int y = 0; y < kHeight; ++y) {
        tavrin::GlimmetStage1Row row;
        row.passRows = &passRows;
        row.source = f.Row(f.source, y), row.depth = 3;
        row.destination = &f.second[std::size_t(y) * kWidth], row.takeResults = true;
        for (int i = 0; i < 3; ++i) row.uv[i] = f.Row(f.uv, y - 1 + i);
        row.records = &f.records[std::size_t(y) * kWidth];
        row.results = &f.results[std::size_t(y) * Frame::kResultWords];
        row.width = kWidth;
        holder.Rewind();
        tavrin::GlimmetRowLookup lookup(supermesh, access, row.id[1] != nullptr);
        tavrin::GlimmetStage1RowRender(row, lookup);
    }
    tavrin::GlimmetCoverageRows coverage;
    for (int y = 0; y < kHeight; ++y) {
        tavrin::GlimmetStage3Row row;
        row.coverageRows = &coverage;
        for (int i = 0; i < 3; ++i)
            row.rows[i] = f.Row(f.second, y - 1 + i), row.edges[i] = f.Row(f.uv, y - 1 + i);
        row.records = &f.records[std::size_t(y) * kWidth];
        row.results = &f.results[std::size_t(y) * Frame::kResultWords];
        row.background = f.Row(f.source, y), row.output = &f.output[std::size_t(y) * kWidth];
        row.depth = 3, row.width = kWidth, row.interior = y > 0 && y < kHeight - 1, row.edgeAntiAliasing = 3;
        tavrin::GlimmetStage3RowRender(row);
    }
    return access.candidates.gathered;
}

// A bilinear lookup of a texture at each pixel's UV: the floor of any UV-driven paint.
void RemapBilinear(Frame& f, const std::vector<PF_PixelFloat>& texture) {
    for (std::size_t i = 0; i < f.uv.size(); ++i) {
        const float tx = f.uv[i].red * (kWidth - 1), ty = f.uv[i].green * (kHeight - 1);
        const int x0 = std::clamp(int(tx), 0, kWidth - 2), y0 = std::clamp(int(ty), 0, kHeight - 2);
        const float ax = tx - float(x0), ay = ty - float(y0);
        const PF_PixelFloat* p = &texture[std::size_t(y0) * kWidth + x0];
        const auto mix = [&](float PF_PixelFloat::*c) {
            const float top = p[0].*c + (p[1].*c - p[0].*c) * ax;
            const float bottom = p[kWidth].*c + (p[kWidth + 1].*c - p[kWidth].*c) * ax;
            return top + (bottom - top) * ay;
        };
        f.output[i] = {mix(&PF_PixelFloat::alpha), mix(&PF_PixelFloat::red), mix(&PF_PixelFloat::green),
                       mix(&PF_PixelFloat::blue)};
    }
}

// The two triangles of every cell of the painted square, worked out once (as the render keeps the shapes of
// the triangles it measures): what the region method needs of a triangle apart from the point, and the
// radii of its corners.
std::vector<DX_PolygonShape> CellShapes(const Painted& painted) {
    const int side = painted.side;
    const auto at = [&](int x, int y) -> const TavrinGlimmetSampleData& {
        return painted.samples[std::size_t(y) * side + x];
    };
    const auto shapeOf = [&](const TavrinGlimmetSampleData* const(&corners)[3]) {
        DX_PolygonShape shape;
        gx::math3d::vector triangle[3];
        for (int k = 0; k < 3; ++k)
            triangle[k] = {corners[k]->refX, corners[k]->refY, corners[k]->refZ},
            shape.radius[k] = corners[k]->radius;
        shape.triangle = gx::math3d::ShapeOf(triangle);
        return shape;
    };
    std::vector<DX_PolygonShape> shapes;
    shapes.reserve(side > 1 ? 2 * std::size_t(side - 1) * std::size_t(side - 1) : 0);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const TavrinGlimmetSampleData* const a[3] = {&at(x, y), &at(x + 1, y), &at(x, y + 1)};
            const TavrinGlimmetSampleData* const b[3] = {&at(x + 1, y), &at(x + 1, y + 1), &at(x, y + 1)};
            shapes.push_back(shapeOf(a));
            shapes.push_back(shapeOf(b));
        }
    return shapes;
}

// The closest point of one triangle of a pixel's cell and its weights of corners 1 and 2.
struct ClosestOnTriangle {
    gx::math3d::vector q;
    double s = 0.0, t = 0.0;
};

// The floor's scene: the frame, the painted square and its cells' triangles.
GlimmetFloorScene FloorScene(Frame& f, const Painted& painted, const std::vector<DX_PolygonShape>& shapes) {
    return {f.uv.data(),  f.source.data(), f.output.data(), painted.samples.data(),
            painted.side, shapes.data(),   1.0f / kWidth,   f.nearest.empty() ? nullptr : f.nearest.data()};
}

// The arithmetic the render must do at a painted pixel once the closest points of the two triangles of its
// cell are known: their barycentric weights recomputed, V and W, the normalised distance sqrt(V) / W, the
// scale, the bilinear blend of the cell's four samples and the composite over the source.
void FinishFloorPixel(const GlimmetFloorScene& scene, std::size_t i, const GlimmetFloorPixel& pixel,
                      const ClosestOnTriangle (&closest)[2]) {
    using gx::math3d::vector;
    const int cx = pixel.cx, cy = pixel.cy;
    const auto sample = [&](int x, int y) -> const TavrinGlimmetSampleData& {
        return GlimmetFloorSample(scene, x, y);
    };
    const TavrinGlimmetSampleData* corners[2][3] = {
        {&sample(cx, cy), &sample(cx + 1, cy), &sample(cx, cy + 1)},
        {&sample(cx + 1, cy), &sample(cx + 1, cy + 1), &sample(cx, cy + 1)}};
    const double cells[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};
    float bestV = HUGE_VALF, bestW = 0;
    double u = 0, v = 0;
    for (int k = 0; k < 2; ++k) {
        const gx::math3d::TriangleShape& shape = GlimmetFloorShape(scene, cx, cy, k).triangle;
        const vector& q = closest[k].q;
        const vector d = q - shape.origin;
        const double de1 = d.dot(shape.e0), de2 = d.dot(shape.e1);
        const double s = (shape.c * de1 - shape.b * de2) / shape.det,
                     t = (shape.a * de2 - shape.b * de1) / shape.det;
        if (!(s >= 0 && t >= 0 && 1 - s - t >= 0)) continue;
        const float W = float((1 - s - t) * corners[k][0]->radius + s * corners[k][1]->radius +
                              t * corners[k][2]->radius);
        const vector gap = q - pixel.P;
        const float V = float(gap.dot(gap));
        if (V > W * W || !(V < bestV)) continue;
        bestV = V, bestW = W;
        u = (1 - s - t) * cells[k][0][0] + s * cells[k][1][0] + t * cells[k][2][0];
        v = (1 - s - t) * cells[k][0][1] + s * cells[k][1][1] + t * cells[k][2][1];
    }
    if (scene.nearest != nullptr) scene.nearest[i] = {bestV, bestW, u, v};
    if (bestW == 0) return;
    const float distance = std::sqrt(bestV) / bestW;
    const float scale = bestW / scene.searchRadius;
    const float fu = float(u), fv = float(v), gu = 1 - fu, gv = 1 - fv;
    const TavrinGlimmetSampleData* quad[4] = {&sample(cx, cy), &sample(cx, cy + 1), &sample(cx + 1, cy),
                                              &sample(cx + 1, cy + 1)};
    const float weights[4] = {gu * gv, gu * fv, fu * gv, fu * fv};
    float colour[4] = {}, strength = 0, total = 0;
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 4; ++c) colour[c] += weights[k] * (&quad[k]->red)[c];
        strength += weights[k] * quad[k]->strength, total += weights[k];
    }
    const float w = (1 - distance) * strength * (scale >= 1.0f ? 1.0f : scale), alpha = colour[3] / total;
    const PF_PixelFloat& base = scene.source[i];
    const float over = alpha * w, under = 1 - over;
    scene.output[i] = {
        std::min(base.alpha, over + base.alpha * under), colour[0] / total * over + base.red * under,
        colour[1] / total * over + base.green * under, colour[2] / total * over + base.blue * under};
}

// One pixel of the floor, the closest point of each triangle worked out for it alone.
void OnePixelOfTheFloor(const GlimmetFloorScene& scene, std::size_t i) {
    const GlimmetFloorPixel pixel = GlimmetFloorPixelAt(scene, i);
    ClosestOnTriangle closest[2];
    for (int k = 0; k < 2; ++k)
        gx::math3d::ClosestPointOnShape(GlimmetFloorShape(scene, pixel.cx, pixel.cy, k).triangle, pixel.P,
                                        closest[k].q, closest[k].s, closest[k].t);
    FinishFloorPixel(scene, i, pixel, closest);
}

// The arithmetic the render must do at a painted pixel and nothing else, as the floor of its cost: the
// closest point on each of the two triangles of the pixel's cell (the region method, on shapes worked out
// once), then FinishFloorPixel. No lookup, list or stage.
void TwoTrianglesAPixel(Frame& f, const Painted& painted, const std::vector<DX_PolygonShape>& shapes) {
    const GlimmetFloorScene scene = FloorScene(f, painted, shapes);
    for (std::size_t i = 0; i < f.uv.size(); ++i) OnePixelOfTheFloor(scene, i);
}

// The same floor with the region method worked out for four neighbouring pixels at once where they share a
// cell (the widest build the CPU runs), pixel by pixel elsewhere: the same bytes as the scalar floor.
void TwoTrianglesAPixelFourAtOnce(Frame& f, const Painted& painted,
                                  const std::vector<DX_PolygonShape>& shapes) {
    static_assert(kWidth % 4 == 0, "groups of four never straddle rows");
    const GlimmetFloorScene scene = FloorScene(f, painted, shapes);
    for (std::size_t i = 0; i < f.uv.size(); i += 4) {
        GlimmetFloorPixel pixels[4];
        DX_FourPoints points;
        bool oneCell = true;
        for (int lane = 0; lane < 4; ++lane) {
            pixels[lane] = GlimmetFloorPixelAt(scene, i + std::size_t(lane));
            points.x[lane] = pixels[lane].P.x, points.y[lane] = pixels[lane].P.y,
            points.z[lane] = pixels[lane].P.z;
            oneCell = oneCell && pixels[lane].cx == pixels[0].cx && pixels[lane].cy == pixels[0].cy;
        }
        if (!oneCell) {
            for (int lane = 0; lane < 4; ++lane) OnePixelOfTheFloor(scene, i + std::size_t(lane));
            continue;
        }
        DX_FourEvaluations four[2];
        for (int k = 0; k < 2; ++k)
            DX_EvaluateFour(GlimmetFloorShape(scene, pixels[0].cx, pixels[0].cy, k), points, four[k]);
        for (int lane = 0; lane < 4; ++lane) {
            ClosestOnTriangle closest[2];
            for (int k = 0; k < 2; ++k)
                closest[k] = {
                    {four[k].qx[lane], four[k].qy[lane], four[k].qz[lane]}, four[k].s[lane], four[k].t[lane]};
            FinishFloorPixel(scene, i + std::size_t(lane), pixels[lane], closest);
        }
    }
}

// The same floor with all of its arithmetic four pixels at once in AVX2 lanes, the lanes taking their cells'
// triangles as `lanes` says, where the CPU has AVX2 (pixel by pixel where the one-cell form meets four
// pixels across cells): the same bytes as the scalar floor. Without AVX2, the four-at-once form.
template <GlimmetFloorLanes lanes>
void TwoTrianglesAPixelInLanesOf(Frame& f, const Painted& painted,
                                 const std::vector<DX_PolygonShape>& shapes) {
#if TAVRIN_FLOOR_AVX2
    if (CpuRunsAvx2()) {
        const GlimmetFloorScene scene = FloorScene(f, painted, shapes);
        for (std::size_t i = 0; i < f.uv.size(); i += 4)
            if (!GlimmetFloorFourPixelsAvx2(scene, i, lanes))
                for (int lane = 0; lane < 4; ++lane) OnePixelOfTheFloor(scene, i + std::size_t(lane));
        return;
    }
#endif
    TwoTrianglesAPixelFourAtOnce(f, painted, shapes);
}

// The forms of the floor: the benchmark's name for each, the stem of its ratio lines, and the form.
using FloorForm = void (*)(Frame&, const Painted&, const std::vector<DX_PolygonShape>&);
struct FloorFormRow {
    const char* benchmark;
    const char* ratio;
    FloorForm form;
};
constexpr FloorFormRow kFloorForms[] = {
    {"PixelByPixel", "two-triangles", TwoTrianglesAPixel},
    {"FourAtOnce", "two-triangles-four-at-once", TwoTrianglesAPixelFourAtOnce},
    // Four pixels of one cell in lanes; pixel by pixel across cells, as where cells are small.
    {"InLanes", "two-triangles-in-lanes", TwoTrianglesAPixelInLanesOf<GlimmetFloorLanes::kOneCell>},
    // Each lane its own cell: the shapes read from the table, or worked out from the samples, which are
    // fewer bytes than the shapes where there are many cells.
    {"CellPerLane", "two-triangles-cell-per-lane",
     TwoTrianglesAPixelInLanesOf<GlimmetFloorLanes::kCellPerLane>},
    {"WorkedOutPerLane", "two-triangles-worked-out-per-lane",
     TwoTrianglesAPixelInLanesOf<GlimmetFloorLanes::kCellPerLaneWorkedOut>}};
// The forms timed before the floor was timed at every count keep their lines of the 10^4 frame.
constexpr std::size_t kFormsOfTheFirstFloor = 3;

// FNV-1a over the bytes of a vector: a change in the render shows as another hash.
template <class T>
uint64_t HashBytes(const std::vector<T>& data, uint64_t hash = 14695981039346656037ull) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (std::size_t i = 0; i < data.size() * sizeof(T); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

double BestSeconds(const std::function<void()>& run, int times) {
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void GlimmetRender1080p(benchmark::State& state) {
    const PaintedMesh paint(state.range(0));
    auto frame = std::make_unique<Frame>();
    for (auto _ : state) RenderGlimmet(*frame, paint.supermesh);
    int64_t hit = 0;
    for (const auto& r : frame->records) hit += r.hit;
    if (hit < int64_t(frame->records.size()) * 9 / 10)
        state.SkipWithError("pixels on the surface were missed");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void GlimmetStagesWithoutPaint1080p(benchmark::State& state) {
    const PaintedMesh nothing(0);
    auto frame = std::make_unique<Frame>();
    for (auto _ : state) RenderGlimmet(*frame, nothing.supermesh);
    if (std::any_of(frame->records.begin(), frame->records.end(), [](const auto& r) { return r.hit != 0; }))
        state.SkipWithError("a pixel was painted without paint");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The painted square of a sample count with its cells' triangles (about 270 MB at 10^6 samples), worked out
// once for every row of the floor at that count and for the ratios.
struct FloorPaint {
    Painted painted;
    std::vector<DX_PolygonShape> shapes;
    explicit FloorPaint(int64_t n) : FloorPaint(Painted(n)) {}
    explicit FloorPaint(Painted square) : painted(std::move(square)), shapes(CellShapes(painted)) {}
};

// The painted square of n samples with every sample moved by up to a fifth of a cell in each direction and
// its radius scaled by 0.5 to 2 (seeded): the frame's points then meet every region of the triangles, the
// nearer triangle is sometimes the one beyond the hypotenuse, and the corners' radii differ, all of which
// the regular square never shows.
Painted Jittered(int64_t n, uint32_t seed) {
    Painted square(n);
    std::mt19937 random(seed);
    const float cell = 1.0f / float(square.side);
    std::uniform_real_distribution<float> shift(-0.2f * cell, 0.2f * cell), scale(0.5f, 2.0f);
    for (TavrinGlimmetSampleData& s : square.samples) {
        s.refX += shift(random), s.refY += shift(random), s.refZ += shift(random);
        s.radius *= scale(random), s.radiusSquared = s.radius * s.radius;
    }
    return square;
}

class FloorPaints {
  public:
    const FloorPaint& Of(int64_t n) {
        std::unique_ptr<FloorPaint>& paint = m_paints[n];
        if (!paint) paint = std::make_unique<FloorPaint>(n);
        return *paint;
    }
    void Forget(int64_t n) { m_paints.erase(n); }

  private:
    std::map<int64_t, std::unique_ptr<FloorPaint>> m_paints;
};

// The floor of the render's per-pixel work in one of its forms, over the frame and samples of the render
// with n samples.
void TwoTrianglesAPixel1080p(benchmark::State& state, FloorForm floor, const FloorPaint& paint) {
    auto frame = std::make_unique<Frame>();
    for (auto _ : state) floor(*frame, paint.painted, paint.shapes);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void UVRemap1080p(benchmark::State& state) {
    auto frame = std::make_unique<Frame>();
    const std::vector<PF_PixelFloat> texture = frame->uv;
    for (auto _ : state) RemapBilinear(*frame, texture);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

constexpr int64_t kSampleCounts[] = {10000, 100000, 1000000};
// The command-line option that runs the check of the floor's forms alone (a test runs it).
constexpr char kCheckFloorForms[] = "--check-floor-forms";

// The floor's rows, count after count, so that each count's triangles are worked out once; the rows of 10^4
// keep the names they had when the floor was timed at that count alone.
void RegisterFloorRows(FloorPaints& paints) {
    for (int64_t n : kSampleCounts)
        for (const FloorFormRow& row : kFloorForms) {
            std::string name = "TwoTrianglesAPixel1080p/";
            name += row.benchmark;
            if (n != kSampleCounts[0]) name += '/', name += std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), [&paints, n,
                                                        form = row.form](benchmark::State& state) {
                TwoTrianglesAPixel1080p(state, form, paints.Of(n));
            })->Unit(benchmark::kMillisecond);
        }
}

// Whether the run's filter picks the render of n samples, read as the library reads it: a regular
// expression searched for in the benchmark's name, a leading '-' picking what it does not match.
bool FilterPicks(const std::string& filter, int64_t n) {
    if (filter.empty() || filter == "all") return true;
    const bool negative = filter.front() == '-';
    const std::regex pattern(negative ? filter.substr(1) : filter);
    return std::regex_search("GlimmetRender1080p/" + std::to_string(n), pattern) != negative;
}

// What a form of the floor writes: its output, and what it chose at each pixel (a run of its own, untimed).
struct FloorResult {
    std::vector<PF_PixelFloat> output;
    std::vector<GlimmetFloorNearest> nearest;
};

FloorResult RunFloor(Frame& frame, const FloorPaint& paint, FloorForm form) {
    // Cleared: a pixel the floor leaves out keeps what was there.
    std::fill(frame.output.begin(), frame.output.end(), PF_PixelFloat{});
    frame.nearest.assign(frame.output.size(), GlimmetFloorNearest{});
    form(frame, paint.painted, paint.shapes);
    FloorResult result{frame.output, std::move(frame.nearest)};
    frame.nearest.clear();
    return result;
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Whether every form of the floor writes the scalar floor's bytes over the frame and paint of n samples and
// chooses as it does at every pixel; the first that does not is said on stderr.
bool FloorFormsAgree(Frame& frame, const FloorPaint& paint, int64_t n) {
    FloorResult scalarFloor;
    for (const FloorFormRow& row : kFloorForms) {
        FloorResult result = RunFloor(frame, paint, row.form);
        if (scalarFloor.output.empty()) {
            scalarFloor = std::move(result);
        } else if (!SameBytes(result.output, scalarFloor.output) ||
                   !SameBytes(result.nearest, scalarFloor.nearest)) {
            std::fprintf(stderr, "the floor %s-1080p-%lld differs from the floor pixel by pixel\n", row.ratio,
                         static_cast<long long>(n));
            return false;
        }
    }
    return true;
}

// Every form of the floor over the frame and paint of n samples, best of three each, in the forms' order;
// nothing where the forms do not agree.
std::optional<std::vector<double>> TimeFloors(Frame& frame, const FloorPaint& paint, int64_t n) {
    std::vector<double> seconds;
    for (const FloorFormRow& row : kFloorForms)
        seconds.push_back(BestSeconds([&] { row.form(frame, paint.painted, paint.shapes); }, 3));
    if (!FloorFormsAgree(frame, paint, n)) return std::nullopt;
    return seconds;
}

// The check a test runs (no timing): the forms agree over jittered paint where four pixels mostly share a
// cell (10^4) and where they mostly do not (10^5; 10^6 adds time, not cases). 0 when they do.
int CheckFloorFormsOverJitteredPaint() {
    auto frame = std::make_unique<Frame>();
    for (int64_t n : {10000, 100000})
        if (!FloorFormsAgree(*frame, FloorPaint(Jittered(n, uint32_t(n))), n)) return 1;
    std::printf("the floor's forms agree over jittered paint of 10^4 and 10^5 samples\n");
    return 0;
}

// Whether lone polygon `index` of the mesh holds P seen along z, its edges included (a pixel on an edge two
// triangles share lies surely inside neither).
bool HoldsAlongZ(const TavrinMesh& mesh, unsigned index, const gx::math3d::vector& P) {
    if (index == ~0u || !mesh.PolygonGrid().StandsAlone(index)) return false;
    const DX_Polygon& p = mesh.getPolygons()[index];
    const DX_Vertex* v = mesh.getVertices();
    const gx::math3d::EdgesAlongZ edges(v[p.a].position, v[p.b].position, v[p.c].position);
    double depth[3];
    edges.Place(P, depth);
    bool holds = true;
    for (int k = 0; k < 3; ++k) holds &= depth[k] >= -1e-9 * edges.Lines().length2[k];
    return holds;
}

// A lone triangle that holds P (HoldsAlongZ): the one across the edge of the kept triangle that P lies just
// beyond, else one of P's grid cell; ~0u where none does.
unsigned LoneTriangleHolding(const TavrinMesh& mesh, DX_LoneTriangle* kept, const gx::math3d::vector& P) {
    const TavrinPolygonGrid& grid = mesh.PolygonGrid();
    if (kept != nullptr) {
        const int edge = kept->EdgeToward(P);
        if (edge != DX_LoneTriangle::kCannot && HoldsAlongZ(mesh, grid.Across(kept->Index(), edge), P))
            return grid.Across(kept->Index(), edge);
    }
    const TavrinPolygonGrid::Block cell = grid.Around(P.x, P.y, 0.0);
    if (cell.Count() != 1) return ~0u;
    for (const unsigned index : grid.Cell(cell.x0, cell.y0))
        if (HoldsAlongZ(mesh, index, P)) return index;
    return ~0u;
}

// Finds each pixel's triangle as the render's walk does where triangles are about a pixel wide: four
// pixels at a time, each walked to from the last one's triangle (at most as many edges across as the
// render steps); a pixel the walk does not reach takes the triangle of its grid cell that holds it. What a
// render that finds each pixel's triangle so adds to the floor, which knows each pixel's cell from the
// regular square. Returns the pixels located.
int64_t LocateEachPixel(const Frame& f, const TavrinMesh& mesh) {
    const DX_LoneWalk walk =
        mesh.PolygonGrid().LoneWalk(mesh.getVertices(), mesh.getPolygons(), TavrinSupermesh::kMostLoneSteps);
    DX_LoneTriangle lone;
    bool kept = false;
    int64_t located = 0;
    for (std::size_t i = 0; i < f.uv.size(); i += 4) {
        DX_FourPoints points;
        for (int lane = 0; lane < 4; ++lane) {
            const PF_PixelFloat& p = f.uv[i + std::size_t(lane)];
            points.x[lane] = p.red, points.y[lane] = p.green, points.z[lane] = p.blue;
        }
        DX_LanesApart apart;
        for (int lane = 0; lane < 4; ++lane) {
            lane = lone.Walk(walk, points, lane, 4, apart);
            if (lane == 4) break;
            const unsigned holding = LoneTriangleHolding(mesh, kept ? &lone : nullptr, points.Point(lane));
            if (holding == ~0u) continue;
            lone.Keep(mesh.getVertices(), mesh.getPolygons(), holding);
            kept = true, ++located;
        }
        located += std::popcount(apart.held);
    }
    return located;
}

double StagesWithoutPaintSeconds(Frame& frame) {
    const PaintedMesh nothing(0);
    return BestSeconds([&] { RenderGlimmet(frame, nothing.supermesh); }, 3);
}

}  // namespace

BENCHMARK(GlimmetRender1080p)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(GlimmetStagesWithoutPaint1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(UVRemap1080p)->Unit(benchmark::kMillisecond);

// The floor's rows are registered in main, after these.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kCheckFloorForms) == 0) return CheckFloorFormsOverJitteredPaint();
    benchmark::Initialize(&argc, argv);
    FloorPaints paints;
    RegisterFloorRows(paints);
    benchmark::RunSpecifiedBenchmarks();
    // The ratios of the sizes the filter picks, both sides timed in this run (best of three).
    std::vector<int64_t> sizes;
    for (int64_t n : kSampleCounts)
        if (FilterPicks(benchmark::GetBenchmarkFilter(), n)) sizes.push_back(n);
    if (sizes.empty()) {
        benchmark::Shutdown();
        return 0;
    }
    auto frame = std::make_unique<Frame>();
    const std::vector<PF_PixelFloat> texture = frame->uv;
    const double remap = BestSeconds([&] { RemapBilinear(*frame, texture); }, 3);
    const int64_t first = kSampleCounts[0];
    const std::optional<std::vector<double>> firstFloors = TimeFloors(*frame, paints.Of(first), first);
    if (!firstFloors) return 1;
    for (std::size_t k = 0; k < kFormsOfTheFirstFloor; ++k)
        std::printf("ratio %s-1080p uv-remap %.3f\n", kFloorForms[k].ratio, remap / (*firstFloors)[k]);
    const double stages = StagesWithoutPaintSeconds(*frame);
    std::printf("ratio stages-without-paint-1080p uv-remap %.3f\n", remap / stages);
    std::vector<double> times;
    for (int64_t n : sizes) {
        const std::optional<std::vector<double>> floors =
            n == first ? firstFloors : TimeFloors(*frame, paints.Of(n), n);
        paints.Forget(n);
        if (!floors) return 1;
        for (std::size_t k = 0; k < floors->size(); ++k)
            std::printf("ratio %s-1080p-%lld uv-remap %.3f\n", kFloorForms[k].ratio,
                        static_cast<long long>(n), remap / (*floors)[k]);
        // What the goal of ten remaps leaves for the search: the stages and the fastest floor, in remaps.
        const double floorSeconds = stages + *std::min_element(floors->begin(), floors->end());
        std::printf("floor glimmet-1080p-%lld remaps %.2f\n", static_cast<long long>(n),
                    floorSeconds / remap);
        const PaintedMesh paint(n);
        // Each pixel's triangle found, as the floor leaves out: with the stages and the fastest floor, the
        // least a render that walks to each pixel's triangle does.
        int64_t located = 0;
        const double locate =
            BestSeconds([&] { located = LocateEachPixel(*frame, paint.supermesh.Mesh(0)); }, 3);
        if (located < int64_t(frame->uv.size()) * 9 / 10) {
            std::fprintf(stderr, "the walk located %lld pixels of %zu\n", static_cast<long long>(located),
                         frame->uv.size());
            return 1;
        }
        std::printf("ratio locate-1080p-%lld uv-remap %.3f\n", static_cast<long long>(n), remap / locate);
        std::printf("floor-located glimmet-1080p-%lld remaps %.2f\n", static_cast<long long>(n),
                    (floorSeconds + locate) / remap);
        uint64_t lists = 0;
        const double ours = BestSeconds([&] { lists = RenderGlimmet(*frame, paint.supermesh); }, 3);
        times.push_back(ours);
        std::printf("ratio glimmet-1080p-%lld uv-remap %.3f\n", static_cast<long long>(n), remap / ours);
        std::printf("lists glimmet-1080p-%lld %llu\n", static_cast<long long>(n),
                    static_cast<unsigned long long>(lists));
        // Speed work must leave these unchanged.
        std::printf("hash glimmet-1080p-%lld %016llx\n", static_cast<long long>(n),
                    static_cast<unsigned long long>(HashBytes(frame->output, HashBytes(frame->records))));
    }
    // The goal: the most paint costs at most 1.5 times the least.
    if (sizes.size() == 3)
        std::printf("growth glimmet-1080p-1000000 glimmet-1080p-10000 %.2f\n", times[2] / times[0]);
    benchmark::Shutdown();
    return 0;
}

// Stamping alone, against libmypaint in the same run: the same dabs (count, places, radius, hardness and
// opacity) drawn on one thread by our stamping (RenderStamp, the round-tip lane) and by libmypaint's
// draw_dab on its fixed tiled surface (the dabs queued between begin_atomic and end_atomic, which draws
// them). Before timing, the two rasters' footprints are compared (alpha above 1/255, allowing a one-pixel
// rim where the two anti-aliasings round apart). Prints `ratio dabs/r<radius> libmypaint <ours ÷ theirs in
// dabs per second>` and `coverage dabs/r<radius> ours <pixels> libmypaint <pixels> apart <pixels>
// same|differs`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleOptions.h"
#include "brush/StrokeReplay.h"

extern "C" {
#include <mypaint-fixed-tiled-surface.h>
// libmypaint may draw a tile set on OpenMP threads; both sides are timed on one thread.
void omp_set_num_threads(int) __attribute__((weak));
}

namespace {

constexpr int kCanvas = 512;
constexpr int kDabs = 400;
constexpr float kHardness = 0.8f;
constexpr float kOpacity = 0.5f;
constexpr float kCovered = 1.0f / 255.0f;

// The dabs' centres: a loose spiral over the canvas, never on whole pixels only.
std::vector<std::pair<float, float>> DabCentres() {
    std::vector<std::pair<float, float>> centres;
    for (int k = 0; k < kDabs; ++k) {
        const float t = float(k) / kDabs;
        centres.push_back({kCanvas * (0.5f + 0.4f * t * std::cos(18.0f * t)) + 0.3f,
                           kCanvas * (0.5f + 0.4f * t * std::sin(18.0f * t)) + 0.7f});
    }
    return centres;
}

class OurDabs {
  public:
    explicit OurDabs(float radius) : m_radius(radius), m_raster(kCanvas, kCanvas) {
        TavrinRenderBrushInfo::Request request;
        request.size = std::max(radius, 2.0f);
        request.hardness = kHardness;
        request.fill = BrushColor{0.1f, 0.2f, 0.7f, 1};
        m_stamp = &m_maker.CreateBrush(request);
        m_tip = m_maker.AsRoundTip();
        m_mipmap.emplace(m_stamp->View());
    }
    void Draw(const std::vector<std::pair<float, float>>& centres) {
        const float scale = m_radius / (m_stamp->Width() * 0.5f);
        for (auto [x, y] : centres)
            RenderStamp({m_stamp, &*m_mipmap, &m_raster, x, y, m_radius, 0, scale, scale, kOpacity,
                         m_tip ? &*m_tip : nullptr},
                        nullptr);
    }
    float Alpha(int x, int y) const { return m_raster.At(x, y).alpha; }

  private:
    float m_radius;
    TavrinRenderBrushInfo m_maker;
    const TextureInfo* m_stamp = nullptr;
    std::optional<RoundTip> m_tip;
    std::optional<OX_Mipmap> m_mipmap;
    TextureInfo m_raster;
};

class TheirDabs {
  public:
    TheirDabs() : m_fixed(mypaint_fixed_tiled_surface_new(kCanvas, kCanvas)) {
        m_surface = mypaint_fixed_tiled_surface_interface(m_fixed);
        Clear();
    }
    ~TheirDabs() { mypaint_surface_unref(m_surface); }
    TheirDabs(const TheirDabs&) = delete;
    TheirDabs& operator=(const TheirDabs&) = delete;

    void Draw(const std::vector<std::pair<float, float>>& centres, float radius) {
        mypaint_surface_begin_atomic(m_surface);
        for (auto [x, y] : centres)
            mypaint_surface_draw_dab(m_surface, x, y, radius, 0.1f, 0.2f, 0.7f, kOpacity, kHardness, 1.0f,
                                     1.0f, 0.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(m_surface, &roi);
    }
    // The dabs' alpha here: the surface holds premultiplied 16-bit RGBA with 1 << 15 as full, cleared to
    // transparent before the first dab.
    float Alpha(int x, int y) {
        float alpha = 0.0f;
        WithTile(x / MYPAINT_TILE_SIZE, y / MYPAINT_TILE_SIZE, true, [&](uint16_t* tile) {
            const int at = ((y % MYPAINT_TILE_SIZE) * MYPAINT_TILE_SIZE + x % MYPAINT_TILE_SIZE) * 4;
            alpha = tile[at + 3] / float(1 << 15);
        });
        return alpha;
    }

  private:
    // A fresh fixed surface holds 0xffff in every channel (twice full, not a colour); coverage read from it
    // would count only where dabs piled past half, so it starts transparent, as our raster does.
    void Clear() {
        for (int ty = 0; ty * MYPAINT_TILE_SIZE < kCanvas; ++ty)
            for (int tx = 0; tx * MYPAINT_TILE_SIZE < kCanvas; ++tx)
                WithTile(tx, ty, false, [](uint16_t* tile) {
                    std::fill_n(tile, MYPAINT_TILE_SIZE * MYPAINT_TILE_SIZE * 4, uint16_t(0));
                });
    }
    template <class Use>
    void WithTile(int tx, int ty, bool readOnly, Use use) {
        auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(m_surface);
        MyPaintTileRequest request;
        mypaint_tile_request_init(&request, 0, tx, ty, readOnly ? TRUE : FALSE);
        mypaint_tiled_surface_tile_request_start(tiled, &request);
        if (request.buffer != nullptr) use(request.buffer);
        mypaint_tiled_surface_tile_request_end(tiled, &request);
    }

    MyPaintFixedTiledSurface* m_fixed;
    MyPaintSurface* m_surface;
};

struct Coverage {
    long ours = 0, theirs = 0, apart = 0;  ///< pixels covered by each, and covered by one only off the rim
};

// Pixels covered by one raster only, not counting those with a covered neighbour in the other raster.
Coverage CompareCoverage(const OurDabs& ours, TheirDabs& theirs) {
    std::vector<uint8_t> a(size_t(kCanvas) * kCanvas), b(a.size());
    for (int y = 0; y < kCanvas; ++y)
        for (int x = 0; x < kCanvas; ++x) {
            a[size_t(y) * kCanvas + x] = ours.Alpha(x, y) > kCovered;
            b[size_t(y) * kCanvas + x] = theirs.Alpha(x, y) > kCovered;
        }
    const auto nearby = [](const std::vector<uint8_t>& m, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < kCanvas && v < kCanvas && m[size_t(v) * kCanvas + u]) return true;
            }
        return false;
    };
    Coverage c;
    for (int y = 0; y < kCanvas; ++y)
        for (int x = 0; x < kCanvas; ++x) {
            const size_t k = size_t(y) * kCanvas + x;
            c.ours += a[k], c.theirs += b[k];
            if (a[k] != b[k] && !nearby(a[k] ? b : a, x, y)) ++c.apart;
        }
    return c;
}

std::map<int, Coverage>& Coverages() {
    static std::map<int, Coverage> coverages;
    return coverages;
}

void SetCounters(benchmark::State& state, const Coverage& c) {
    state.counters["dabs_per_s"] =
        benchmark::Counter(double(kDabs) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["covered"] = double(c.ours);
    state.counters["covered_peer"] = double(c.theirs);
}

void BM_OurDabs(benchmark::State& state) {
    const float radius = float(state.range(0));
    const auto centres = DabCentres();
    OurDabs ours(radius);
    TheirDabs theirs;
    ours.Draw(centres), theirs.Draw(centres, radius);
    const Coverage c = CompareCoverage(ours, theirs);
    Coverages()[int(radius)] = c;
    // Timed either way: the coverage line after the table says whether the two drew the same footprint.
    if (c.apart != 0) state.SetLabel("coverage differs");
    for (auto _ : state) ours.Draw(centres);
    SetCounters(state, c);
}

void BM_MyPaintDabs(benchmark::State& state) {
    const float radius = float(state.range(0));
    const auto centres = DabCentres();
    TheirDabs theirs;
    for (auto _ : state) theirs.Draw(centres, radius);
    SetCounters(state, Coverage{});
}

constexpr int kRadii[] = {4, 16, 64};

void Radii(benchmark::internal::Benchmark* b) {
    for (int r : kRadii) b->Arg(r);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
}
BENCHMARK(BM_OurDabs)->Apply(Radii);
BENCHMARK(BM_MyPaintDabs)->Apply(Radii);

// The best of each row's repetitions: on a shared machine the slower ones measure other programs.
class BestTimeReporter : public benchmark::ConsoleReporter {
  public:
    BestTimeReporter() : ConsoleReporter(ConsoleOptions()) {}
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            if (!best.count(name) || seconds < best[name]) best[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (omp_set_num_threads != nullptr) omp_set_num_threads(1);
    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int r : kRadii) {
        const auto ours = reporter.best.find("BM_OurDabs/" + std::to_string(r));
        const auto theirs = reporter.best.find("BM_MyPaintDabs/" + std::to_string(r));
        if (ours != reporter.best.end() && theirs != reporter.best.end() && ours->second > 0)
            std::printf("ratio dabs/r%d libmypaint %.2f\n", r, theirs->second / ours->second);
        if (const auto c = Coverages().find(r); c != Coverages().end())
            std::printf("coverage dabs/r%d ours %ld libmypaint %ld apart %ld%s\n", r, c->second.ours,
                        c->second.theirs, c->second.apart, c->second.apart == 0 ? " same" : " differs");
    }
    benchmark::Shutdown();
    return 0;
}

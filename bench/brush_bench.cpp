// Stroke engine throughput. The 30-second pen recording is replayed through our engine and, in the same
// run, through libmypaint with a round brush of the same radius, hardness and dab spacing; dabs per second
// of both and their ratio are reported. Each engine's figure is its best replay of the run: on a shared
// machine the slower replays measure the other programs, not the engine. Single stamps are timed at four
// radii on the calling thread and on the kept pool, and the pool's set-up cost per pass is measured against a
// kept pool.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleOptions.h"
#include "brush/StrokeReplay.h"

extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
}

namespace {

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 768;
constexpr float kHardness = 0.8f;
constexpr float kDabsPerRadius = 2.0f;  // a dab every half radius in both engines

using Clock = std::chrono::steady_clock;

const std::vector<OX_PointerSampleData>& Recording() {
    static std::vector<OX_PointerSampleData> samples = [] {
        std::vector<OX_PointerSampleData> s;
        std::string error;
        if (!LoadPenRecording(std::string(DAUBRIX_FIXTURES_DIR) + "/strokes/painting30sec.dat", s, error))
            s.clear();
        return s;
    }();
    return samples;
}

StrokeRasterizeBrushParams RoundBrush(float radius) {
    StrokeRasterizeBrushParams p;
    p.radius = radius;
    p.hardness = kHardness;
    p.hardnessRadius = kHardness * radius;
    // Our step is radius x spacing x 0.05: spacing 10 puts a dab every half radius.
    p.spacing = 20.0f / kDabsPerRadius;
    p.colorR = 0.1f;
    p.colorG = 0.2f;
    p.colorB = 0.7f;
    return p;
}

struct Timed {
    double seconds = 0;
    long long dabs = 0;
    double cpuSeconds = 0;  ///< processor time of the whole process (all threads) during the replay
};

double CpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

Timed ReplayOurs(float radius) {
    TextureInfo raster(kCanvasWidth, kCanvasHeight);
    StrokeRasterizationHandler handler;
    handler.SetBrushParameters(RoundBrush(radius));
    handler.SetBuffers(&raster);
    long long dabs = 0;
    handler.SetStampObserver([&dabs](const StampPlacement&) { ++dabs; });
    TavrinStrokeRenderData renderData;
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    ReplayStroke(handler, Recording(), renderData);
    return {std::chrono::duration<double>(Clock::now() - start).count(), dabs, CpuSeconds() - cpu};
}

// Counts the dabs libmypaint draws by wrapping its surface's dab function.
struct CountingSurface {
    MyPaintFixedTiledSurface* fixed = nullptr;
    MyPaintSurfaceDrawDabFunction draw = nullptr;
    static long long dabs;
    static MyPaintSurfaceDrawDabFunction original;
    static int Count(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b,
                     float opaque, float hardness, float eraser, float aspect, float angle, float lockAlpha,
                     float colorize) {
        ++dabs;
        return original(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha,
                        colorize);
    }
};
long long CountingSurface::dabs = 0;
MyPaintSurfaceDrawDabFunction CountingSurface::original = nullptr;

Timed ReplayMyPaint(float radius) {
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kCanvasWidth, kCanvasHeight);
    MyPaintSurface* surface = reinterpret_cast<MyPaintSurface*>(mypaint_fixed_tiled_surface_interface(fixed));
    CountingSurface::original = surface->draw_dab;
    surface->draw_dab = CountingSurface::Count;
    CountingSurface::dabs = 0;
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, kHardness);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, kDabsPerRadius);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.6f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.8f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.7f);
    const std::vector<OX_PointerSampleData>& samples = Recording();
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    double previous = samples.empty() ? 0.0 : double(samples.front().time);
    mypaint_brush_new_stroke(brush);
    for (const OX_PointerSampleData& s : samples) {
        mypaint_surface_begin_atomic(surface);
        mypaint_brush_stroke_to(brush, surface, s.x, s.y, s.pressure, 0, 0, double(s.time) - previous);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        previous = double(s.time);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = CpuSeconds() - cpu;
    mypaint_brush_unref(brush);
    surface->draw_dab = CountingSurface::original;
    mypaint_surface_unref(surface);
    return {seconds, CountingSurface::dabs, cpuSeconds};
}

// Ours over libmypaint by radius, in real time and in processor time, printed after the table.
struct ReplayRatio {
    double real = 0, cpu = 0;
};
std::map<int, ReplayRatio>& ReplayRatios() {
    static std::map<int, ReplayRatio> ratios;
    return ratios;
}

double Rate(const Timed& t) {
    return t.seconds > 0 ? double(t.dabs) / t.seconds : 0.0;
}
double CpuRate(const Timed& t) {
    return t.cpuSeconds > 0 ? double(t.dabs) / t.cpuSeconds : 0.0;
}

void BM_ReplayAgainstMyPaint(benchmark::State& state) {
    if (Recording().empty()) {
        state.SkipWithError("pen recording painting30sec.dat not found");
        return;
    }
    const float radius = float(state.range(0));
    double oursRate = 0, theirRate = 0, oursCpu = 0, theirCpu = 0;
    Timed ours, theirs;
    for (auto _ : state) {
        ours = ReplayOurs(radius);
        theirs = ReplayMyPaint(radius);
        oursRate = std::max(oursRate, Rate(ours));
        theirRate = std::max(theirRate, Rate(theirs));
        oursCpu = std::max(oursCpu, CpuRate(ours));
        theirCpu = std::max(theirCpu, CpuRate(theirs));
        state.SetIterationTime(ours.seconds + theirs.seconds);
    }
    state.counters["ours_dabs_per_s"] = oursRate;
    state.counters["mypaint_dabs_per_s"] = theirRate;
    state.counters["ours_over_mypaint"] = oursRate / theirRate;
    state.counters["ours_dabs"] = double(ours.dabs);
    state.counters["mypaint_dabs"] = double(theirs.dabs);
    ReplayRatios()[int(state.range(0))] = {oursRate / theirRate, oursCpu / theirCpu};
}
BENCHMARK(BM_ReplayAgainstMyPaint)
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// One stamp of the given radius (in tenths of a pixel), over and over at one place.
void SingleStamp(benchmark::State& state, bool pool) {
    const float radius = float(state.range(0)) / 10.0f;
    TavrinRenderBrushInfo maker;
    TavrinRenderBrushInfo::Request request;
    request.size = std::max(radius, 2.0f);
    request.hardness = kHardness;
    request.fill = BrushColor{0.1f, 0.2f, 0.7f, 1};
    const TextureInfo& stamp = maker.CreateBrush(request);
    const std::optional<RoundTip> tip = maker.AsRoundTip();
    OX_Mipmap mipmap(stamp.View());
    const int side = std::max(64, int(2 * radius) + 8);
    TextureInfo raster(side, side);
    OX_Multithread workers(true, true);
    const RowDriver rows = PoolRowDriver(workers);
    const float scale = radius / (stamp.Width() * 0.5f);
    const StampRender job{&stamp, &mipmap, &raster, side * 0.5f, side * 0.5f, radius,
                          30,     scale,   scale,   0.01f,       &*tip};
    for (auto _ : state) benchmark::DoNotOptimize(RenderStamp(job, pool ? &rows : nullptr));
    state.counters["stamps_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StampSingleThread(benchmark::State& state) {
    SingleStamp(state, false);
}
void BM_StampPool(benchmark::State& state) {
    SingleStamp(state, true);
}
BENCHMARK(BM_StampSingleThread)
    ->Arg(4)
    ->Arg(30)
    ->Arg(500)
    ->Arg(5000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StampPool)->Arg(4)->Arg(30)->Arg(500)->Arg(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void EmptyRow(void*, int, int, int) {}

// What a pass paid when it made its own pool: create the workers, run one pass, join them.
void BM_PoolMadePerPass(benchmark::State& state) {
    for (auto _ : state) {
        OX_Multithread pool(true, true);
        pool.SetTask(100, EmptyRow, nullptr);
    }
}
// The same pass on the kept pool.
void BM_PoolKept(benchmark::State& state) {
    OX_Multithread pool(true, true);
    for (auto _ : state) pool.SetTask(100, EmptyRow, nullptr);
}
BENCHMARK(BM_PoolMadePerPass)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolKept)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps the pool runs' real time so the set-up cost per pass can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(ConsoleOptions()) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Microseconds(const std::string& name) const {
        const auto found = m_nanoseconds.find(name);
        return found == m_nanoseconds.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_nanoseconds;
};

void PrintSummary(const RecordingReporter& reporter) {
    const double made = reporter.Microseconds("BM_PoolMadePerPass/real_time");
    const double kept = reporter.Microseconds("BM_PoolKept/real_time");
    if (made > 0 && kept > 0) std::printf("pool set-up cost per pass: %.1f us\n", made - kept);
    for (const auto& [radius, ratio] : ReplayRatios()) {
        std::printf("ratio replay-dabs/r%d libmypaint %.2f\n", radius, ratio.real);
        std::printf("ratio replay-dabs-cpu/r%d libmypaint %.2f\n", radius, ratio.cpu);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}

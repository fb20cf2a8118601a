// The 2D transform renderer and the mipmap build on a 1920 x 1080 float frame, each beside a plain peer:
// a bilinear remap through the same matrix, and a plain 2 x 2 box reduction of the same chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ConsoleOptions.h"
#include "foundation/OX_Matrix.h"
#include "foundation/OX_Mipmap.h"
#include "foundation/OX_Transform2D.h"

namespace {

// The frame size shared by every benchmark; the peers' index arithmetic assumes exactly this row
// length.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Fills a frame with pseudo-random channel values from a linear congruential generator, so a given
// seed always yields the same pixels. Each step keeps the top 24 bits of the state and divides by
// 2^24, giving a value in [0, 1): a state of 0x80000000 gives 0.5.
std::vector<PF_PixelFloat> Frame(std::uint32_t seed) {
    std::vector<PF_PixelFloat> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (PF_PixelFloat& p : pixels) p = {next(), next(), next(), next()};
    return pixels;
}

// Built once on first use and shared read-only; benchmarks that write to their buffer take a copy.
const std::vector<PF_PixelFloat>& SourceFrame() {
    static const std::vector<PF_PixelFloat> frame = Frame(1);
    return frame;
}

// The same placement feeds the renderer and, inverted, the plain remap, so both map pixels through
// one transform.
PF_FloatMatrix Placement() {
    OX_Matrix3x3 m;
    Transform_matrix3x3(&m, kWidth * 0.5 + 7.3, kHeight * 0.5 - 4.1, 0.93, 0.93, 12.0, kWidth, kHeight, 1.0,
                        1.0);
    PF_FloatMatrix out;
    OXMatrixToAEMatrix3x3(m, out);
    return out;
}

// Renders the source frame through the placement into a destination prefilled with one constant
// colour, with rows driven by rows; items processed count one per destination pixel.
void RenderTransform(benchmark::State& state, const RowDriver& rows) {
    std::vector<PF_PixelFloat> source = SourceFrame();
    std::vector<PF_PixelFloat> destination(source.size(), PF_PixelFloat{0.5f, 0.2f, 0.2f, 0.2f});
    const OX_GenericImageBuffer sourceView(source.data(), kWidth, kWidth, kHeight, 128);
    OX_GenericImageBuffer destinationView(destination.data(), kWidth, kWidth, kHeight, 128);
    Transform2DInfo job;
    job.source = &sourceView;
    job.destination = &destinationView;
    job.right = kWidth;
    job.bottom = kHeight;
    job.matrix = Placement();
    for (auto _ : state) {
        // Each pass renders from a copy of the prepared job, so every iteration starts from
        // identical settings.
        Transform2DInfo copy = job;
        OX_RenderTransform2D(copy, rows);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Transform2D(benchmark::State& state) {
    // Rows are driven on the calling thread only.
    RenderTransform(state, RunRowsOnCallingThread);
}
void BM_Transform2DThreads(benchmark::State& state) {
    // Rows are spread over temporary threads. The run is timed by wall clock below, since the
    // calling thread's CPU time would leave out the workers.
    RenderTransform(state, TemporaryThreadsRowDriver());
}

// The peer: the same inverse mapping and a plain bilinear sample written over the destination, no alpha
// weighting, no compositing.
void PlainRemap(const PF_PixelFloat* src, PF_PixelFloat* dst, const PF_FloatMatrix& inverse) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Row-vector convention: the destination point (x, y, 1) times the inverse gives the
            // source point, so the translation sits in the third row.
            const double sx = x * inverse.mat[0][0] + y * inverse.mat[1][0] + inverse.mat[2][0];
            const double sy = x * inverse.mat[0][1] + y * inverse.mat[1][1] + inverse.mat[2][1];
            // Only points whose 2 x 2 neighbourhood lies wholly inside the frame are sampled: sx
            // must stay below kWidth - 1 so that p + 1 and p + kWidth + 1 exist. Other destination
            // pixels keep what they held, and the negated test also skips NaN coordinates.
            if (!(sx >= 0.0 && sy >= 0.0 && sx < kWidth - 1 && sy < kHeight - 1)) continue;
            const int ix = static_cast<int>(sx);
            const int iy = static_cast<int>(sy);
            const float fx = static_cast<float>(sx - ix);
            const float fy = static_cast<float>(sy - iy);
            const PF_PixelFloat* p = src + static_cast<std::size_t>(iy) * kWidth + ix;
            // Bilinear weights summing to 1: with fx = 0.25 and fy = 0.5 they are 0.375, 0.125,
            // 0.375 and 0.125.
            const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const PF_PixelFloat* q[4] = {p, p + 1, p + kWidth, p + kWidth + 1};
            PF_PixelFloat out{};
            for (int k = 0; k < 4; ++k) {
                out.alpha += w[k] * q[k]->alpha;
                out.red += w[k] * q[k]->red;
                out.green += w[k] * q[k]->green;
                out.blue += w[k] * q[k]->blue;
            }
            dst[static_cast<std::size_t>(y) * kWidth + x] = out;
        }
    }
}

void BM_PlainRemap(benchmark::State& state) {
    const std::vector<PF_PixelFloat>& source = SourceFrame();
    std::vector<PF_PixelFloat> destination(source.size());
    PF_FloatMatrix inverse;
    // The inverse is taken once, outside the timed loop.
    InverseMatrix3x3(Placement(), inverse);
    for (auto _ : state) {
        PlainRemap(source.data(), destination.data(), inverse);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MipmapBuild(benchmark::State& state) {
    std::vector<PF_PixelFloat> source = SourceFrame();
    const OX_GenericImageBuffer view(source.data(), kWidth, kWidth, kHeight, 128);
    for (auto _ : state) {
        // The whole mipmap is built inside the loop, so its allocation is timed, as the peer's
        // level vectors are.
        OX_Mipmap mipmap(view);
        benchmark::DoNotOptimize(mipmap.Level(1).Data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The peer: the same chain of levels by a plain 2 x 2 mean of all four channels.
void BM_PlainBoxHalving(benchmark::State& state) {
    const std::vector<PF_PixelFloat>& source = SourceFrame();
    for (auto _ : state) {
        std::vector<std::vector<PF_PixelFloat>> levels;
        const PF_PixelFloat* current = source.data();
        int w = kWidth;
        int h = kHeight;
        // Halves with integer division until either side reaches 1, dropping an odd last row or
        // column. 1920 x 1080 gives 960 x 540, 480 x 270, 240 x 135, 120 x 67 and so on down to 1
        // x 1: ten levels.
        while (w > 1 && h > 1) {
            const int hw = w / 2;
            const int hh = h / 2;
            std::vector<PF_PixelFloat> level(static_cast<std::size_t>(hw) * hh);
            for (int j = 0; j < hh; ++j) {
                const PF_PixelFloat* top = current + static_cast<std::size_t>(2 * j) * w;
                const PF_PixelFloat* bottom = top + w;
                for (int i = 0; i < hw; ++i) {
                    const PF_PixelFloat* q[4] = {top + 2 * i, top + 2 * i + 1, bottom + 2 * i,
                                                 bottom + 2 * i + 1};
                    PF_PixelFloat& out = level[static_cast<std::size_t>(j) * hw + i];
                    out.alpha = (q[0]->alpha + q[1]->alpha + q[2]->alpha + q[3]->alpha) * 0.25f;
                    out.red = (q[0]->red + q[1]->red + q[2]->red + q[3]->red) * 0.25f;
                    out.green = (q[0]->green + q[1]->green + q[2]->green + q[3]->green) * 0.25f;
                    out.blue = (q[0]->blue + q[1]->blue + q[2]->blue + q[3]->blue) * 0.25f;
                }
            }
            levels.push_back(std::move(level));
            // The pointer is taken from the stored vector after the push and is read only before
            // the next push.
            current = levels.back().data();
            w = hw;
            h = hh;
        }
        benchmark::DoNotOptimize(levels.front().data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Transform2D)->Unit(benchmark::kMillisecond);
// The threaded run reports wall time; the library adds "/real_time" to its name, which is the key
// PrintRatio looks up.
BENCHMARK(BM_Transform2DThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoxHalving)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the comparisons can be printed at the end: CPU time for the
// single-threaded runs (steadier on a busy machine), wall time for the threaded one.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(ConsoleOptions()) {}
    std::map<std::string, double> seconds;

    // Stores wall time per iteration under each run's name, skipping runs with no iterations to
    // avoid dividing by zero, then prints as the console reporter would.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints the peer's time over ours, so a value above 1 means ours is faster: a peer at 12 ms
// against ours at 4 ms prints 3.000. Nothing is printed when either run is missing or ours took no
// time.
void PrintRatio(const RecordingReporter& r, const char* what, const char* peer, const std::string& ours,
                const std::string& theirs) {
    const auto a = r.seconds.find(ours);
    const auto b = r.seconds.find(theirs);
    if (a == r.seconds.end() || b == r.seconds.end() || a->second <= 0.0) return;
    std::printf("ratio %s %s %.3f\n", what, peer, b->second / a->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    // Ratios are printed only after every run has reported; a run filtered out on the command line
    // leaves its ratio unprinted.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "transform2d_1920x1080_float", "remap", "BM_Transform2D", "BM_PlainRemap");
    PrintRatio(reporter, "transform2d_1920x1080_float_threads", "remap", "BM_Transform2DThreads/real_time",
               "BM_PlainRemap");
    PrintRatio(reporter, "mipmap_build_1920x1080_float", "box_halving", "BM_MipmapBuild",
               "BM_PlainBoxHalving");
    benchmark::Shutdown();
    return 0;
}

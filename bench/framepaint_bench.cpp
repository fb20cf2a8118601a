// The frame-paint pass over a fully painted 1920 x 1080 and 3840 x 2160 frame, float and 8-bit, on one
// thread and on all threads, beside a plain memcpy of the same frame bytes as the memory-bandwidth floor.
// Prints the ratio to the floor (ours / memcpy throughput; below 1 means slower than a copy) and the
// thread scaling (1-thread time / all-threads time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FramePaintGridSetup.h"
#include "foundation/OX_Multithread.h"

namespace {

using tavrin::TavrinFrameSampleData;

int AllThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 8 : int(n);
}

// One painted sample per pixel, row by row as grabs write them; grid built once.
struct PaintedFrame {
    int width, height, depth;
    std::vector<unsigned char> pixels;
    std::vector<TavrinFrameSampleData> samples;
    tavrin::FramePaintGridInfo grid;
    OXLD_CrossMemHandler memory;

    PaintedFrame(int w, int h, int d) : width(w), height(h), depth(d) {
        pixels.assign(size_t(w) * h * PixelBytes(), 0x80);
        samples.reserve(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                samples.push_back(
                    {x / float(w), y / float(h), 0.5f, 0.8f, int16_t(x), int16_t(y), 1, 0, 0.3f, 0.6f, 0.1f});
        tavrin::FramePaintSetupDataForRender({w, h, nullptr}, grid, w, h, 0, 0, 1, 1);
        grid.framePaintSamples = samples;
        OX_Multithread pool(true, true, AllThreads());
        tavrin::FramePaintSetupGrid(memory, grid, ParallelRowsDriver(pool), AllThreads());
    }
    ~PaintedFrame() { tavrin::FramePaintSetdownGrid(memory, grid); }
    int PixelBytes() const { return depth == 1 ? 4 : 16; }
    size_t Bytes() const { return pixels.size(); }
    tavrin::FramePaintPass Pass() {
        tavrin::FramePaintPass pass;
        pass.target = {pixels.data(), int64_t(width) * PixelBytes(), width, height, 0, 0, depth};
        pass.grid = &grid;
        return pass;
    }
};

void BM_FramePaint(benchmark::State& state) {
    const int threads = state.range(3) == 0 ? AllThreads() : int(state.range(3));
    PaintedFrame frame(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    OX_Multithread pool(true, true, threads);
    const tavrin::FramePaintPass pass = frame.Pass();
    for (auto _ : state) {
        ParallelRows(pool, threads, [&](const RowPassCall& c) {
            return PF_Err(tavrin::RenderFramePaint(pass, c.index, c.count));
        });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.Bytes()));
}

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * (state.range(2) == 1 ? 4 : 16);
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Sizes(benchmark::internal::Benchmark* b, bool threads) {
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}})
        for (int depth : {1, 3}) {
            if (!threads) {
                b->Args({w, h, depth});
                continue;
            }
            for (int t : {1, 0}) b->Args({w, h, depth, t});
        }
}

BENCHMARK(BM_FramePaint)
    ->Apply([](auto* b) { Sizes(b, true); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_Memcpy)->Apply([](auto* b) { Sizes(b, false); }) -> Unit(benchmark::kMillisecond)
    -> UseRealTime();

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatio(const RecordingReporter& r, const std::string& what, const char* peer,
                const std::string& ours, const std::string& theirs) {
    const auto a = r.seconds.find(ours), b = r.seconds.find(theirs);
    if (a == r.seconds.end() || b == r.seconds.end() || a->second <= 0.0) return;
    std::printf("ratio %s %s %.3f\n", what.c_str(), peer, b->second / a->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}})
        for (int depth : {1, 3}) {
            const std::string size =
                std::to_string(w) + "/" + std::to_string(h) + "/" + std::to_string(depth);
            const std::string name = "framepaint_" + std::to_string(w) + "x" + std::to_string(h) +
                                     (depth == 1 ? "_8bit" : "_float");
            const std::string floor = "BM_Memcpy/" + size + "/real_time";
            const std::string one = "BM_FramePaint/" + size + "/1/real_time",
                              all = "BM_FramePaint/" + size + "/0/real_time";
            PrintRatio(reporter, name + "_1thread", "memcpy", one, floor);
            PrintRatio(reporter, name + "_allthreads", "memcpy", all, floor);
            PrintRatio(reporter, name + "_allthreads", "1thread", all, one);
        }
    benchmark::Shutdown();
    return 0;
}

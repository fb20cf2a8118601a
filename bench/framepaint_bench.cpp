// A whole frame-paint render (fill grid, background copy, the frame-paint and fill passes) of frame paint
// over a fill, 1920 x 1080 and 3840 x 2160, float and 8-bit, with 5 % and 60 % of the frame painted, on
// all threads through the headless host's iterate suite, beside an all-threads copy of as many frame
// bytes in the same run (over frames that outgrow the caches). Prints
// `ratio framepaint-render-<size>-<depth>-<share> memcpy-mt <copy ÷ render>` and, for the kernel alone,
// the batched kernel against the one-pixel kernel. Every render's output is checked against the
// one-pixel kernel first (the same bytes; float within 1e-7), so a fast wrong kernel cannot pass. The
// frames hold ordinary pixel values (no subnormal floats).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleOptions.h"
#include "FramePaintGridSetup.h"
#include "TavrinRenderJob.h"
#include "aehost/AeHost.h"
#include "foundation/OX_Multithread.h"

namespace {

using tavrin::TavrinFillSampleData;
using tavrin::TavrinFrameSampleData;

int AllThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 8 : int(n);
}

aehost::AeHost& Host() {
    static aehost::AeHost host;
    return host;
}

OX_Multithread& Pool() {
    static OX_Multithread pool(true, true, AllThreads());
    return pool;
}

// Copies `bytes` bytes on all threads, one slice per thread.
void CopyOnAllThreads(void* to, const void* from, size_t bytes) {
    const int slices = AllThreads();
    ParallelRows(Pool(), slices, [&](const RowPassCall& c) {
        const size_t first = bytes * size_t(c.index) / size_t(slices);
        const size_t end = bytes * size_t(c.index + 1) / size_t(slices);
        std::memcpy(static_cast<char*>(to) + first, static_cast<const char*>(from) + first, end - first);
        return PF_Err(PF_Err_NONE);
    });
}

// The host's whole-world copy on all threads, as the host's own copy runs (the headless host's copy is a
// plain scaling loop on one thread, which would measure the stand-in rather than the render).
PF_Err CopyWorldOnAllThreads(PF_ProgPtr, PF_EffectWorld* from, PF_EffectWorld* to, PF_Rect*, PF_Rect*) {
    if (from->rowbytes != to->rowbytes || from->height != to->height) return PF_Err_BAD_CALLBACK_PARAM;
    CopyOnAllThreads(to->data, from->data, size_t(from->rowbytes) * size_t(from->height));
    return PF_Err_NONE;
}

AEGP_WorldType WorldType(int depth) {
    return depth == 1 ? AEGP_WorldType_8 : AEGP_WorldType_32;
}

// One frame: its background of ordinary values, the frame paint over `share` percent of each row and a
// fill over as much, shifted so that part lies under the paint and part beside it.
struct PaintedFrame {
    int width, height, depth, share;
    PF_EffectWorld* background;
    PF_EffectWorld* output;
    std::vector<TavrinFrameSampleData> paint;
    std::vector<TavrinFillSampleData> fill;

    PaintedFrame(int w, int h, int d, int s) : width(w), height(h), depth(d), share(s) {
        aehost::Worlds& worlds = Host().GetWorlds();
        background = worlds.NewHostWorld(WorldType(d), w, h, true);
        output = worlds.NewHostWorld(WorldType(d), w, h, true);
        FillBackground();
        const int run = std::max(1, w * share / 100);
        for (int y = 0; y < h; ++y) {
            const int start = (y * 37) % std::max(1, w - run);
            for (int x = start; x < start + run; ++x)
                paint.push_back({0.2f + 0.5f * x / w, 0.6f, 0.3f + 0.4f * y / h, 0.9f, int16_t(x), int16_t(y),
                                 1, 0, 0.3f, 0.6f, 0.1f});
            const int fillStart = std::min(start + run / 2, w - run);
            for (int x = fillStart; x < fillStart + run; ++x) {
                TavrinFillSampleData g;
                g.x = int16_t(x), g.y = int16_t(y);
                g.weight = 0.8f, g.alpha = 0.7f, g.red = 0.1f, g.green = 0.5f * y / h, g.blue = 0.9f;
                fill.push_back(g);
            }
        }
    }
    ~PaintedFrame() {
        Host().GetWorlds().ReleaseWorld(background);
        Host().GetWorlds().ReleaseWorld(output);
    }
    PaintedFrame(const PaintedFrame&) = delete;
    PaintedFrame& operator=(const PaintedFrame&) = delete;

    size_t Bytes() const { return size_t(output->rowbytes) * size_t(height); }

    void FillBackground() {
        for (int y = 0; y < height; ++y) {
            char* row = static_cast<char*>(background->data) + size_t(background->rowbytes) * y;
            for (int x = 0; x < width; ++x) {
                if (depth == 1) {
                    reinterpret_cast<PF_Pixel*>(row)[x] = {255, A_u_char(64 + x % 128),
                                                           A_u_char(64 + y % 128), 150};
                } else {
                    reinterpret_cast<PF_PixelFloat*>(row)[x] = {1.0f, 0.25f + 0.5f * x / width, 0.5f,
                                                                0.25f + 0.5f * y / height};
                }
            }
        }
    }
};

// The frame of the last arguments, kept for the row's repetitions and the rows after it with the same
// frame: building one takes longer than the row itself. One frame at a time (a 4K one is several hundred
// megabytes).
PaintedFrame& FrameFor(int w, int h, int d, int share) {
    Host();  // built first, so that it outlives the kept frame
    static std::unique_ptr<PaintedFrame> kept;
    if (kept == nullptr || kept->width != w || kept->height != h || kept->depth != d ||
        kept->share != share) {
        kept.reset();
        kept = std::make_unique<PaintedFrame>(w, h, d, share);
    }
    return *kept;
}

// The render as the smart render runs it: the job over the host's in-data and iterate suite.
struct RenderCall {
    PaintedFrame& frame;
    tavrin::FillGridCache cache{Host().Basic()};
    PF_UtilCallbacks utils{};
    PF_InData in{};
    TavrinRenderJob job;

    explicit RenderCall(PaintedFrame& f) : frame(f) {
        utils = *Host().Utils();
        utils.copy = CopyWorldOnAllThreads;
        in.pica_basicP = Host().Basic();
        in.utils = &utils;
        in.inter = Host().Abort().Callbacks();
        in.width = f.width, in.height = f.height;
        in.downsample_x = in.downsample_y = {1, 1};
        job.in_data = &in;
        job.depth = f.depth;
        job.output = f.output;
        job.background = job.source = f.background;
        job.paint = job.framePaint = job.fill = true;
        job.framePaintSamples = f.paint;
        job.fillSamples = f.fill;
        job.gridContext = {f.width, f.height, nullptr};
        job.fillGridCache = &cache;
    }
    PF_Err Run() {
        tavrin::FramePaintGridInfo grid;
        TavrinRenderOutcome outcome;
        return RunTavrinRenderJob(job, grid, outcome);
    }
};

// The same frame by the one-pixel kernel on one thread, from a fresh grid.
std::vector<unsigned char> PlainRender(PaintedFrame& frame) {
    std::vector<unsigned char> out(frame.Bytes());
    std::memcpy(out.data(), frame.background->data, out.size());
    tavrin::FramePaintGridInfo grid;
    tavrin::FramePaintSetupDataForRender({frame.width, frame.height, nullptr}, grid, frame.width,
                                         frame.height, 0, 0, 1, 1);
    grid.framePaintSamples = frame.paint;
    grid.fillSamples = frame.fill;
    OXLD_CrossMemHandler memory;
    const RowPassDriver serial = [](int count, const RowPassFunction& item) {
        return SerialRows(count, item);
    };
    tavrin::FrameFillSetupGrid(memory, grid, serial, 1);
    tavrin::FramePaintPass pass;
    pass.target = {out.data(), frame.output->rowbytes, frame.width, frame.height, 0, 0, frame.depth};
    pass.grid = &grid;
    tavrin::RenderFramePaintPlain(pass, 0, 1);
    tavrin::RenderFrameFill(pass, 0, 1);
    tavrin::FrameFillSetdownGrid(memory, grid);
    return out;
}

bool SameAsPlain(PaintedFrame& frame) {
    const std::vector<unsigned char> plain = PlainRender(frame);
    const auto* got = static_cast<const unsigned char*>(frame.output->data);
    if (frame.depth == 1) return std::memcmp(plain.data(), got, plain.size()) == 0;
    const auto* a = reinterpret_cast<const float*>(plain.data());
    const auto* b = reinterpret_cast<const float*>(got);
    for (size_t k = 0; k < plain.size() / sizeof(float); ++k)
        if (!(std::fabs(a[k] - b[k]) <= 1e-7f)) return false;
    return true;
}

void BM_FramePaintRender(benchmark::State& state) {
    Host().Iterate().SetThreadCount(AllThreads());
    PaintedFrame& frame =
        FrameFor(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
    RenderCall call(frame);
    if (call.Run() != PF_Err_NONE || !SameAsPlain(frame)) {
        state.SkipWithError("the render differs from the one-pixel kernel");
        return;
    }
    for (auto _ : state) {
        call.Run();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.Bytes()));
}

// Copies rotate over pairs of frames that together outgrow the processor's caches, so that every copy
// reads and writes memory as a render's record walk does; one pair of an 8-bit 1080p frame would stay in
// the cache and make the floor several times faster than memory.
constexpr size_t kCopyFloorBytes = size_t(256) << 20;

void BM_MemcpyAllThreads(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * (state.range(2) == 1 ? 4 : 16);
    const size_t pairs = std::max<size_t>(1, (kCopyFloorBytes + 2 * bytes - 1) / (2 * bytes));
    std::vector<std::vector<unsigned char>> from(pairs, std::vector<unsigned char>(bytes, 1));
    std::vector<std::vector<unsigned char>> to(pairs, std::vector<unsigned char>(bytes, 2));
    size_t next = 0;
    for (auto _ : state) {
        CopyOnAllThreads(to[next].data(), from[next].data(), bytes);
        benchmark::ClobberMemory();
        next = (next + 1) % pairs;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The kernel passes alone over a painted frame on one thread: the frame-paint pass batched (0) or one
// pixel at a time (1), or the one walk over the paint and its fill (2; its samples count both lists), also
// starting the output from the background itself (3), as a render does.
void BM_FramePaintKernel(benchmark::State& state) {
    PaintedFrame& frame = FrameFor(int(state.range(0)), int(state.range(1)), int(state.range(2)), 60);
    const bool oneWalk = state.range(3) >= 2;
    tavrin::FramePaintGridInfo grid;
    tavrin::FramePaintSetupDataForRender({frame.width, frame.height, nullptr}, grid, frame.width,
                                         frame.height, 0, 0, 1, 1);
    grid.framePaintSamples = frame.paint;
    if (oneWalk) grid.fillSamples = frame.fill;
    tavrin::FramePaintPass pass;
    pass.target = {frame.output->data, frame.output->rowbytes, frame.width, frame.height, 0, 0, frame.depth};
    pass.grid = &grid;
    // Polled as in a render, which always hands the kernel its abort flag.
    const std::atomic<bool> notAborted{false};
    pass.abort = &notAborted;
    if (state.range(3) == 3)
        pass.background = frame.background->data, pass.backgroundRowBytes = frame.background->rowbytes;
    const auto kernel = state.range(3) == 0 ? tavrin::RenderFramePaint : tavrin::RenderFramePaintPlain;
    const tavrin::MergedChunks chunks = tavrin::SplitMergedChunks(grid, 1);
    std::atomic<bool> outOfOrder{false};
    std::memcpy(frame.output->data, frame.background->data, frame.Bytes());
    for (auto _ : state) {
        if (oneWalk) {
            tavrin::RenderFramePaintMerged(pass, chunks, 0, outOfOrder);
        } else {
            kernel(pass, 0, 1);
        }
        benchmark::ClobberMemory();
    }
    const double samples = double(frame.paint.size()) + (oneWalk ? double(frame.fill.size()) : 0.0);
    state.counters["ns_per_sample"] = benchmark::Counter(
        samples * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr std::pair<int, int> kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr int kDepths[] = {3, 1};
constexpr int kShares[] = {5, 60};

void RenderArgs(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : kSizes)
        for (int depth : kDepths)
            for (int share : kShares) b->Args({w, h, depth, share});
}
void CopyArgs(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : kSizes)
        for (int depth : kDepths) b->Args({w, h, depth});
}
void KernelArgs(benchmark::internal::Benchmark* b) {
    for (int depth : kDepths)
        for (int kernel : {0, 1, 2, 3}) b->Args({1920, 1080, depth, kernel});
}

// Each row runs until its time is stable: several repetitions, the median reported.
void Stable(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FramePaintRender)->Apply(RenderArgs)->Apply(Stable);
BENCHMARK(BM_MemcpyAllThreads)->Apply(CopyArgs)->Apply(Stable);
BENCHMARK(BM_FramePaintKernel)->Apply(KernelArgs)->Apply(Stable);

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(ConsoleOptions()) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0 && run.aggregate_name == "median")
                seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// The median time of the row whose name starts with `prefix` (its arguments, then its settings).
const double* Median(const RecordingReporter& r, const std::string& prefix) {
    const auto found = r.seconds.lower_bound(prefix);
    if (found == r.seconds.end() || found->first.compare(0, prefix.size(), prefix) != 0) return nullptr;
    return &found->second;
}

void PrintRatio(const RecordingReporter& r, const std::string& what, const char* peer,
                const std::string& ours, const std::string& theirs) {
    const double *a = Median(r, ours + "/"), *b = Median(r, theirs + "/");
    if (a == nullptr || b == nullptr || *a <= 0.0) return;
    std::printf("ratio %s %s %.3f\n", what.c_str(), peer, *b / *a);
}

std::string DepthName(int depth) {
    return depth == 1 ? "8bit" : "float";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto [w, h] : kSizes)
        for (int depth : kDepths) {
            const std::string args =
                std::to_string(w) + "/" + std::to_string(h) + "/" + std::to_string(depth);
            const std::string copy = "BM_MemcpyAllThreads/" + args;
            for (int share : kShares)
                PrintRatio(reporter,
                           "framepaint-render-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                               DepthName(depth) + "-" + std::to_string(share),
                           "memcpy-mt", "BM_FramePaintRender/" + args + "/" + std::to_string(share), copy);
        }
    for (int depth : kDepths) {
        const std::string args = "BM_FramePaintKernel/1920/1080/" + std::to_string(depth) + "/";
        PrintRatio(reporter, "framepaint-kernel-1920x1080-" + DepthName(depth), "plain", args + "0",
                   args + "1");
    }
    benchmark::Shutdown();
    return 0;
}

// The glimmet render's working memory for a 1920 x 1080 frame (the pixel records and the float stage
// image, 99 MB, in the headless host's memory): a fresh set for each render, as renders took it before,
// against the set the instance keeps between renders. Each render writes the whole set once, as the
// stages do, so fresh pages are faulted in. One thread. Prints
// "ratio glimmet-scratch-1080p-kept fresh <fresh time / kept time>".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "aehost/AeHost.h"
#include "shell/GlimmetScratch.h"

namespace {

constexpr A_long kWidth = 1920, kHeight = 1080;

aehost::AeHost& Host() {
    static aehost::AeHost host;
    return host;
}

// Every byte a render's stages write: each record started over, the image row by row.
void WriteAsTheStagesDo(GlimmetScratch& scratch) {
    tavrin::GlimmetPixelRecord* records = scratch.Records();
    for (int64_t i = 0; i < int64_t(kWidth) * kHeight; ++i) records[i].hit = records[i].stage2Written = 0;
    const PF_LayerDef image = scratch.Second(kWidth, kHeight);
    std::memset(image.data, 0, size_t(image.rowbytes) * size_t(image.height));
    benchmark::ClobberMemory();
}

void FreshRender() {
    GlimmetScratch scratch(Host().Basic(), kWidth, kHeight);
    WriteAsTheStagesDo(scratch);
}

void KeptRender(GlimmetScratchCache& cache) {
    std::unique_ptr<GlimmetScratch> scratch = cache.Take(Host().Basic(), kWidth, kHeight);
    WriteAsTheStagesDo(*scratch);
    cache.Keep(std::move(scratch));
}

void GlimmetScratchFresh1080p(benchmark::State& state) {
    for (auto _ : state) FreshRender();
}

void GlimmetScratchKept1080p(benchmark::State& state) {
    GlimmetScratchCache cache;
    KeptRender(cache);  // the instance's first render fills the cache
    for (auto _ : state) KeptRender(cache);
}

template <class Run>
double Seconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BENCHMARK(GlimmetScratchFresh1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(GlimmetScratchKept1080p)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Both sides timed in this run (the best of three fresh and of five kept renders); the kept side after
    // one render has filled the cache.
    GlimmetScratchCache cache;
    KeptRender(cache);
    const auto kept = [&cache] { return Seconds([&cache] { KeptRender(cache); }); };
    const auto fresh = [] { return Seconds(FreshRender); };
    std::printf("ratio glimmet-scratch-1080p-kept fresh %.2f\n",
                std::min({fresh(), fresh(), fresh()}) / std::min({kept(), kept(), kept(), kept(), kept()}));
    return 0;
}

// Stroke smoothing per sample: the tangent points of a middle sample and the 100-chord length of
// the curve between two samples, both computed once per pointer sample of a stroke.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/Spline2D.h"

namespace {

std::vector<OX_PointF> Wave(int count) {
    std::vector<OX_PointF> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i] = {i * 3.0f, 40.0f * std::sin(i * 0.1f)};
    }
    return samples;
}

void BM_TangentsPerSample(benchmark::State& state) {
    const std::vector<OX_PointF> samples = Wave(1024);
    for (auto _ : state) {
        for (size_t k = 1; k + 1 < samples.size(); ++k) {
            OX_PointF in;
            OX_PointF out;
            CalcTangentsForMiddlePoint(samples[k - 1], samples[k], samples[k + 1], 1.0f / 3.0f, in, out);
            benchmark::DoNotOptimize(in);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size() - 2));
}

void BM_SegmentLength(benchmark::State& state) {
    const std::vector<OX_PointF> samples = Wave(1024);
    for (auto _ : state) {
        for (size_t k = 0; k + 1 < samples.size(); ++k) {
            Spline2D curve(samples[k], {samples[k].x + 1, samples[k].y},
                           {samples[k + 1].x - 1, samples[k + 1].y}, samples[k + 1]);
            benchmark::DoNotOptimize(curve.GetLength());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size() - 1));
}

BENCHMARK(BM_TangentsPerSample);
BENCHMARK(BM_SegmentLength);

}  // namespace

BENCHMARK_MAIN();

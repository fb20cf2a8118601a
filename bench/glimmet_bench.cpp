// The glimmet engine at 10^4, 10^5 and 10^6 samples: building the lookup table and a mesh, and querying
// them. The samples are a painted square of cells on a wavy surface; each benchmark reports how its time
// grows with the sample count (Google Benchmark's fitted complexity), which must stay near n log n.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "glimmet/TavrinSupermesh.h"

namespace {

using tavrin::TavrinGlimmetSampleData;

// The painted square handed to TavrinSupermesh::Init, which reads it through SampleCount and
// Sample; side is the square's edge in cells, so the sample count is side squared.
struct Painted {
    std::vector<TavrinGlimmetSampleData> samples;
    int side = 0;

    int32_t SampleCount() const { return int32_t(samples.size()); }
    const TavrinGlimmetSampleData* Sample(int32_t i) const { return &samples[std::size_t(i)]; }

    static double Height(double u, double v) { return 0.5 + 0.05 * std::sin(6.0 * u) * std::cos(5.0 * v); }

    // side is the square root rounded down: 10^5 asks for 316 by 316, so 99856 samples, and
    // SetComplexityN receives that count, not the range argument.
    explicit Painted(int64_t count) : side(int(std::sqrt(double(count)))) {
        samples.reserve(std::size_t(side) * std::size_t(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                TavrinGlimmetSampleData s;
                s.red = float(x) / float(side);
                s.alpha = s.strength = 1.0f;
                // Shifted by -16000 so that every cell index of the largest square (0 to 999) fits
                // in int16_t as -16000 to -15001.
                s.cellX = int16_t(x - 16000);
                s.cellY = int16_t(y - 16000);
                // Cell centres in (0, 1): with side 100, x = 0 gives u = 0.005.
                const double u = (x + 0.5) / side, v = (y + 0.5) / side;
                s.refX = float(u), s.refY = float(v), s.refZ = float(Height(u, v));
                // Neighbouring samples are 1/side apart, so a radius of 1.5 cells makes their
                // discs overlap: side 100 gives radius 0.015 and radiusSquared 0.000225.
                s.radius = 1.5f / float(side);
                s.radiusSquared = s.radius * s.radius;
                samples.push_back(s);
            }
        }
    }

    // Query points on the surface between the cells.
    std::vector<std::array<double, 3>> Queries(int count) const {
        // A fixed seed gives every size and every run the same query points; the range 0.05 to
        // 0.95 keeps them off the square's border.
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> at(0.05, 0.95);
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i < count; ++i) {
            const double u = at(rng), v = at(rng);
            // z is taken from Height, so each query lies on the painted surface.
            points.push_back({u, v, Height(u, v)});
        }
        return points;
    }
};

constexpr int kQueries = 10000;

// Only the table's build is timed; the square is made once, outside the loop, and a fresh table
// takes every sample one at a time per iteration.
void LookupBuild(benchmark::State& state) {
    const Painted painted(state.range(0));
    for (auto _ : state) {
        TavrinSuperLUT lut(nullptr);
        TavrinMeshAccessData access;
        for (const TavrinGlimmetSampleData& s : painted.samples) lut.SetSampleWithRad(&s, access);
        // Passing the root keeps the compiler from dropping the build as unused.
        benchmark::DoNotOptimize(lut.Root());
    }
    state.SetComplexityN(painted.SampleCount());
}

void LookupQuery(benchmark::State& state) {
    const Painted painted(state.range(0));
    TavrinSuperLUT lut(nullptr);
    TavrinMeshAccessData access;
    for (const TavrinGlimmetSampleData& s : painted.samples) lut.SetSampleWithRad(&s, access);
    const auto queries = painted.Queries(kQueries);
    int64_t found = 0;
    for (auto _ : state) {
        for (const auto& q : queries) {
            lut.GetSamplesArray(float(q[0]), float(q[1]), float(q[2]), access);
            // A lookup that finds nothing may leave currentSamples null; it then counts zero.
            found += access.currentSamples != nullptr ? access.currentSamples->size : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetComplexityN(painted.SampleCount());
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void MeshBuild(benchmark::State& state) {
    const Painted painted(state.range(0));
    for (auto _ : state) {
        TavrinSupermesh supermesh;
        // The square is the mesh's sample source; Mesh(0)'s polygon count below keeps the build
        // from being optimised away.
        supermesh.Init(painted, nullptr);
        benchmark::DoNotOptimize(supermesh.Mesh(0).getPolygonCount());
    }
    state.SetComplexityN(painted.SampleCount());
}

void ClosestPointQuery(benchmark::State& state) {
    const Painted painted(state.range(0));
    TavrinSupermesh supermesh;
    supermesh.Init(painted, nullptr);
    const auto queries = painted.Queries(kQueries);
    TavrinSampleDispenserHolder holder;
    TavrinMeshAccessData access;
    access.dispenserHolder = &holder;
    // One cell width, so a query between cells can reach its neighbouring samples.
    access.searchRadius = 1.0f / float(painted.side);
    int64_t found = 0;
    for (auto _ : state) {
        for (const auto& q : queries) {
            access.x = q[0], access.y = q[1], access.z = q[2];
            supermesh.GetSamplesArray(access);
            found += access.outputSamples.size;
        }
        // A render line drops its dispenser; here one is kept for the whole run and refilled.
        state.PauseTiming();
        // Destroyed and rebuilt in place rather than reassigned: access.dispenserHolder keeps
        // pointing at the same address, which now holds an empty holder. Timing is paused around
        // this.
        holder.~TavrinSampleDispenserHolder();
        new (&holder) TavrinSampleDispenserHolder();
        state.ResumeTiming();
    }
    // found sums the samples returned, measured against nine-tenths of the queries made: 2
    // iterations need at least 18000.
    if (found < int64_t(state.iterations()) * kQueries * 9 / 10)
        state.SkipWithError("points on the surface were missed");
    state.SetComplexityN(painted.SampleCount());
    state.SetItemsProcessed(state.iterations() * kQueries);
}

}  // namespace

// Multiplier 10 over 10^4 to 10^6 runs exactly three sizes; Complexity() fits the counts set by
// SetComplexityN.
BENCHMARK(LookupBuild)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(LookupQuery)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(MeshBuild)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(ClosestPointQuery)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();

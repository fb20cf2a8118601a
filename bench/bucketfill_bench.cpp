// Bucket fills at 4K (3840 x 2160), all of which a user waits for: the grid, the region grown from the
// click without recursion, and the fill samples written into a block of the frame's size made for the
// click. One row fills the whole frame (nothing painted); one fills a quarter-frame hole in opaque paint and
// also counts the memory the click makes resident (what fresh, untouched blocks save on a partial fill).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "PaintBucket.h"
#include "foundation/OX_HugePages.h"

namespace {

using namespace tavrin;

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

// Resident bytes of this process (0 where /proc is not there).
double ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0.0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Clicks at (x, y) of the 8-bit test image on every iteration; the row fails unless `expected` pixels fill.
void RunFill(benchmark::State& state, std::vector<uint8_t>& test, int32_t x, int32_t y, int64_t expected) {
    FramePaintGridInfo grid;
    FramePaintSetupData(GridSetupContext{kWidth, kHeight, nullptr}, grid, kWidth, kHeight, 0, 0, 1, 1);
    std::vector<const TavrinFillSampleData*> cells(size_t(grid.PlaceCount()));
    std::vector<int32_t> rows(kHeight);
    int64_t filled = 0;
    double resident = 0.0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        // The sample block is the fill's own, made for each click as the effect makes it.
        const std::unique_ptr<TavrinFillSampleData, OXFreeBlock> samples(static_cast<TavrinFillSampleData*>(
            OXAllocateZeroedBlock(size_t(kWidth) * kHeight * sizeof(TavrinFillSampleData))));
        std::fill(cells.begin(), cells.end(), nullptr);
        std::fill(rows.begin(), rows.end(), 0);
        grid.fillGrid = cells.data();
        BucketFillContext context;
        context.test = BucketImage{test.data(), int64_t(kWidth) * 4, kWidth, kHeight, 1};
        context.grid = &grid;
        context.newSamples = samples.get();
        context.rowCounts = rows.data();
        context.tolerance = 0.5f;
        context.color = BucketColor{0, 0, 1, 1};
        PaintBucket bucket(context);
        bucket.ClusterizeFromLocation(x, y);
        resident = std::max(resident, ResidentBytes() - before);
        filled = 0;
        for (int32_t count : rows) filled += count;
    }
    if (filled != expected) state.SkipWithError("the fill did not cover the region whole");
    state.counters["pixels"] = double(filled);
    state.counters["click_resident_MB"] = resident / 1e6;
    state.counters["sample_block_MB"] = double(kWidth) * kHeight * sizeof(TavrinFillSampleData) / 1e6;
    state.SetItemsProcessed(state.iterations() * filled);
}

void BM_WholeFrameFill4K(benchmark::State& state) {
    std::vector<uint8_t> test(size_t(kWidth) * kHeight * 4, 0);
    RunFill(state, test, 0, 0, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_WholeFrameFill4K)->Unit(benchmark::kMillisecond);

// A transparent hole of half the width and height in the middle of opaque paint.
void BM_QuarterFrameFill4K(benchmark::State& state) {
    std::vector<uint8_t> test(size_t(kWidth) * kHeight * 4, 255);
    const int32_t left = kWidth / 4, top = kHeight / 4;
    for (int32_t y = top; y < top + kHeight / 2; ++y)
        std::fill_n(test.begin() + (ptrdiff_t(y) * kWidth + left) * 4, size_t(kWidth / 2) * 4, uint8_t(0));
    RunFill(state, test, kWidth / 2, kHeight / 2, int64_t(kWidth / 2) * (kHeight / 2));
}
BENCHMARK(BM_QuarterFrameFill4K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

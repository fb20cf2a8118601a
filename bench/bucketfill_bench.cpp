// A whole-frame bucket fill at 4K (3840 x 2160, nothing painted): the grid, the region grown from one
// corner without recursion, and the fill samples written into a block of the frame's size made for the
// click, all of which a user waits for.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "PaintBucket.h"
#include "foundation/OX_HugePages.h"

namespace {

using namespace tavrin;

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

void BM_WholeFrameFill4K(benchmark::State& state) {
    std::vector<uint8_t> test(size_t(kWidth) * kHeight * 4, 0);
    FramePaintGridInfo grid;
    FramePaintSetupData(GridSetupContext{kWidth, kHeight, nullptr}, grid, kWidth, kHeight, 0, 0, 1, 1);
    std::vector<const TavrinFillSampleData*> cells(size_t(grid.PlaceCount()));
    std::vector<int32_t> rows(kHeight);
    int64_t filled = 0;
    for (auto _ : state) {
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
        bucket.ClusterizeFromLocation(0, 0);
        filled = 0;
        for (int32_t count : rows) filled += count;
    }
    if (filled != int64_t(kWidth) * kHeight) state.SkipWithError("the frame was not filled whole");
    state.counters["pixels"] = double(filled);
    state.SetItemsProcessed(state.iterations() * filled);
}
BENCHMARK(BM_WholeFrameFill4K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

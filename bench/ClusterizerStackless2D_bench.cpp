// Region growing throughput: a whole-frame fill (the worst case of a bucket fill on an empty
// frame) and a serpentine corridor, whose walk is as deep as the region is large.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ClusterizerStackless2D.h"

namespace {

// A joinable test that is just a mask lookup and per-pixel work that only counts, so the figures
// are the cost of growing the region itself.
class MaskGrower : public ClusterizerStackless2D {
  public:
    MaskGrower(int side, const std::vector<std::uint8_t>& mask)
        : ClusterizerStackless2D(side, side, true), m_mask(mask) {}

    std::int64_t processed = 0;

  protected:
    bool CheckPixelJoinable(int x, int y, ClausterGroup*) override {
        // The mask is row-major with rows of Width() bytes, so pixel (x, y) is byte y * Width() +
        // x.
        return m_mask[static_cast<std::size_t>(y) * Width() + x] != 0;
    }
    void ProcessPixel(int, int, ClusterizerBit*) override { ++processed; }

  private:
    // Held by reference, so the mask must outlive the grower.
    const std::vector<std::uint8_t>& m_mask;
};

// Odd columns are walls open at a single row, the bottom for x = 1, 5, 9 and the top for x = 3, 7,
// 11, while even columns stay open, so the corridor winds down and up across the frame; for side
// 4, column 1 is open only at y = 3 and column 3 only at y = 0.
std::vector<std::uint8_t> Serpentine(int side) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * side, 1);
    for (int x = 1; x < side; x += 2) {
        const int gapY = (x % 4 == 1) ? side - 1 : 0;
        for (int y = 0; y < side; ++y) {
            mask[static_cast<std::size_t>(y) * side + x] = y == gapY ? 1 : 0;
        }
    }
    return mask;
}

void RunFill(benchmark::State& state, const std::vector<std::uint8_t>& mask) {
    const int side = static_cast<int>(state.range(0));
    std::int64_t pixels = 0;
    for (auto _ : state) {
        MaskGrower grower(side, mask);
        // The fill starts at the top-left pixel, which is open in both masks.
        grower.ClusterizeFromLocation(0, 0);
        // `processed` counts the pixels the region took in, so the items reported are pixels
        // filled.
        pixels += grower.processed;
    }
    state.SetItemsProcessed(pixels);
}

void BM_WholeFrameFill(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    RunFill(state, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 1));
}

void BM_SerpentineFill(benchmark::State& state) {
    RunFill(state, Serpentine(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_WholeFrameFill)->Arg(512)->Arg(1920)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerpentineFill)->Arg(512)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

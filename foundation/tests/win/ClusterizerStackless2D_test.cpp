/*
 * Tests the stackless region grower through MaskClusterizer, whose joinability comes from a 0/1
 * mask and which records every pixel ProcessPixel receives, in order. Masks are row-major, so
 * pixel (x, y) of a grid `w` wide is entry y * w + x of both the mask and Grid(). The cases cover
 * walk order and entry directions, lone pixels, rings with holes, whole-grid scans whose
 * processing waits for ProcessByGroups, a corridor millions of cells deep, byte-size overflow, and
 * allocation through overridden AllocateMem and FreeMem. They also cover seeds outside the grid
 * and the order in which a ClusterizerBit tries its directions.
 */
#include "foundation/ClusterizerStackless2D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;

// Joinable where the mask says 1; records every processed pixel in order.
class MaskClusterizer : public ClusterizerStackless2D {
  public:
    // With processWhileGrowing false, ProcessPixel is not called during growing; the whole-grid
    // test then sees nothing processed until ProcessByGroups.
    MaskClusterizer(int width, int height, std::vector<std::uint8_t> mask, bool processWhileGrowing = true)
        : ClusterizerStackless2D(width, height, processWhileGrowing), m_mask(std::move(mask)) {}

    std::vector<Cell> processed;
    // Counts joinability checks made with no group; a whole walk is expected to make exactly one,
    // for the seed.
    int seedQueries = 0;

  protected:
    bool CheckPixelJoinable(int x, int y, ClausterGroup* group) override {
        seedQueries += group == nullptr ? 1 : 0;
        // There is no bounds check, so the mask must hold at least Width() * Height() entries.
        return m_mask[static_cast<std::size_t>(y) * Width() + x] != 0;
    }
    void ProcessPixel(int x, int y, ClusterizerBit*) override { processed.emplace_back(x, y); }

  private:
    std::vector<std::uint8_t> m_mask;
};

// Builds a mask from rows of '#' (joinable) and '.' (not joinable).
std::vector<std::uint8_t> MaskFrom(const std::vector<std::string>& rows) {
    // Rows are appended in order, so every row must be as long as the first, which sets the width.
    std::vector<std::uint8_t> mask;
    for (const std::string& row : rows) {
        for (char c : row) {
            mask.push_back(c == '#' ? 1 : 0);
        }
    }
    return mask;
}

MaskClusterizer FromRows(const std::vector<std::string>& rows, bool processWhileGrowing = true) {
    // The width comes from rows[0], so `rows` must not be empty.
    return MaskClusterizer(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), MaskFrom(rows),
                           processWhileGrowing);
}

TEST(ClusterizerStackless2D, FullThreeByTwoGridIsWalkedRightDownLeftUp) {
    MaskClusterizer grower = FromRows({"###", "###"});
    ASSERT_TRUE(grower.ClusterizeFromLocation(0, 0));
    // The walk goes right first, then down, then left: from (0, 0) it crosses the top row, drops
    // to (2, 1) and comes back to (0, 1).
    const std::vector<Cell> expected = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
    EXPECT_EQ(grower.processed, expected);
    ASSERT_EQ(grower.GroupCount(), 1u);
    EXPECT_EQ(grower.Group(0).pixelCount, 6);
    EXPECT_TRUE(grower.Group(0).border);
    // The seed is (0, 0), the first cell of the row-major grid.
    EXPECT_EQ(grower.SeedCell(), grower.Grid());
    EXPECT_EQ(grower.Grid()[0].entryDirection, kPropagateNone);
    EXPECT_EQ(grower.Grid()[3].entryDirection, kPropagateLeft) << "(0,1) was entered stepping x - 1";
}

TEST(ClusterizerStackless2D, ASeedThatIsNotJoinableGrowsNothing) {
    MaskClusterizer grower = FromRows({"#.#", "###"});
    // True here means the grid was made, not that a region grew: the seed is '.', so no group is
    // formed.
    ASSERT_TRUE(grower.ClusterizeFromLocation(1, 0));
    EXPECT_EQ(grower.GroupCount(), 0u);
    EXPECT_TRUE(grower.processed.empty());
    // The grid is allocated even though nothing grows, and every cell is left unvisited.
    ASSERT_NE(grower.Grid(), nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(grower.Grid()[i].visited);
    }
}

// `border` says whether the region touches the grid's outer edge; `edge` says whether the seed has
// a non-joinable neighbour inside the grid, which a 1x1 grid lacks.
struct LonePixelCase {
    const char* name;
    std::vector<std::string> rows;
    int x, y;
    bool border;
    bool edge;
};

class LonePixel : public testing::TestWithParam<LonePixelCase> {};

TEST_P(LonePixel, MakesARegionOfOne) {
    const LonePixelCase& c = GetParam();
    MaskClusterizer grower = FromRows(c.rows);
    ASSERT_TRUE(grower.ClusterizeFromLocation(c.x, c.y));
    ASSERT_EQ(grower.GroupCount(), 1u);
    EXPECT_EQ(grower.Group(0).pixelCount, 1);
    EXPECT_EQ(grower.Group(0).border, c.border);
    EXPECT_EQ(grower.SeedCell()->edge, c.edge) << "set only by a neighbour inside the grid";
    EXPECT_EQ(grower.SeedCell()->group, &grower.Group(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LonePixel,
    testing::Values(LonePixelCase{"Inside", {"...", ".#.", "..."}, 1, 1, false, true},
                    LonePixelCase{"OnTheLeftSide", {"...", "#..", "..."}, 0, 1, true, true},
                    LonePixelCase{"InTheBottomRightCorner", {"...", "...", "..#"}, 2, 2, true, true},
                    LonePixelCase{"OneByOneGrid", {"#"}, 0, 0, true, false}),
    [](const testing::TestParamInfo<LonePixelCase>& info) { return std::string(info.param.name); });

// A ring of non-joinable pixels around a joinable inner frame, which itself rings an island at
// (4, 4): a fill from outside must not leak into the hole, and a fill of the inner frame stays
// inside, never touches the border and does not reach the island.
const std::vector<std::string> kRing = {
    "#########", "##.....##", "#.#####.#", "#.#...#.#", "#.#.#.#.#",
    "#.#...#.#", "#.#####.#", "##.....##", "#########",
};

TEST(ClusterizerStackless2D, ARingKeepsItsHoleUnfilled) {
    MaskClusterizer outside = FromRows(kRing);
    ASSERT_TRUE(outside.ClusterizeFromLocation(0, 0));
    ASSERT_EQ(outside.GroupCount(), 1u);
    // 36 pixels: the 9x9 outer frame holds 32, plus the four '#' at (1, 1), (7, 1), (1, 7) and (7,
    // 7) that touch it.
    EXPECT_EQ(outside.Group(0).pixelCount, 36);
    EXPECT_TRUE(outside.Group(0).border);
    EXPECT_FALSE(outside.GetPropGridItem(2, 2)->visited) << "the joinable frame inside the hole";
    EXPECT_FALSE(outside.GetPropGridItem(4, 4)->visited) << "the island";
    EXPECT_TRUE(outside.GetPropGridItem(0, 2)->edge) << "its right neighbour is the ring";

    MaskClusterizer hole = FromRows(kRing);
    ASSERT_TRUE(hole.ClusterizeFromLocation(2, 2));
    ASSERT_EQ(hole.GroupCount(), 1u);
    // 16 pixels: five in each of rows 2 and 6 (columns 2 to 6), plus columns 2 and 6 of rows 3 to
    // 5.
    EXPECT_EQ(hole.Group(0).pixelCount, 16);
    EXPECT_FALSE(hole.Group(0).border);
    EXPECT_FALSE(hole.GetPropGridItem(0, 0)->visited);
    EXPECT_FALSE(hole.GetPropGridItem(4, 4)->visited);
}

TEST(ClusterizerStackless2D, AWholeFrameRegionVisitsEveryPixelOnce) {
    constexpr int kW = 64;
    constexpr int kH = 48;
    MaskClusterizer grower(kW, kH, std::vector<std::uint8_t>(kW * kH, 1));
    ASSERT_TRUE(grower.ClusterizeFromLocation(17, 30));
    ASSERT_EQ(grower.GroupCount(), 1u);
    EXPECT_EQ(grower.Group(0).pixelCount, kW * kH);
    EXPECT_TRUE(grower.Group(0).border);
    std::vector<int> seen(kW * kH, 0);
    for (const auto& [x, y] : grower.processed) {
        ++seen[y * kW + x];
    }
    EXPECT_EQ(seen, std::vector<int>(kW * kH, 1));
    // Every check after the seed's is made with the growing group passed in.
    EXPECT_EQ(grower.seedQueries, 1);
}

TEST(ClusterizerStackless2D, WholeGridScanMakesOneRegionPerAreaInRowOrder) {
    // Three areas of three pixels each: {(2,0), (3,0), (2,1)}, {(0,2), (0,3), (1,3)} and {(4,2),
    // (3,3), (4,3)}. The row scan first meets them at (2, 0), (0, 2) and (4, 2), in that order.
    MaskClusterizer grower = FromRows({"..##.", "..#..", "#...#", "##.##"}, false);
    ASSERT_TRUE(grower.ClusterizeWholeGrid());
    ASSERT_EQ(grower.GroupCount(), 3u);
    EXPECT_EQ(grower.Group(0).pixelCount, 3) << "the area holding (2, 0) comes first";
    EXPECT_EQ(grower.Group(1).pixelCount, 3);
    EXPECT_EQ(grower.Group(2).pixelCount, 3);
    EXPECT_EQ(grower.GetPropGridItem(0, 3)->group, &grower.Group(1));
    EXPECT_EQ(grower.GetPropGridItem(4, 3)->group, &grower.Group(2));
    EXPECT_TRUE(grower.processed.empty());
    grower.ProcessByGroups();
    // The expected order is row-major over the whole grid, with the groups interleaved: (4, 2) of
    // group 2 comes before (0, 3) of group 1.
    const std::vector<Cell> rowOrder = {{2, 0}, {3, 0}, {2, 1}, {0, 2}, {4, 2},
                                        {0, 3}, {1, 3}, {3, 3}, {4, 3}};
    EXPECT_EQ(grower.processed, rowOrder);
}

// A serpentine corridor through a 4,000 x 4,000 frame: the walk goes millions of cells deep,
// which would overflow any thread's stack if it recursed. It runs on a fresh thread, whose stack
// is the platform default.
TEST(ClusterizerStackless2D, ALargeSerpentineRegionNeedsNoStack) {
    constexpr int kSide = 4000;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(kSide) * kSide, 1);
    // Each odd column is a wall with one gap, so walls end up as 2000 columns times 3999 cells,
    // 7,998,000 in all.
    int walls = 0;
    for (int x = 1; x < kSide; x += 2) {
        // Columns 1, 5, 9, ... open at the bottom row and columns 3, 7, ... at the top, so the
        // corridor turns at each wall and runs the whole frame.
        const int gapY = (x % 4 == 1) ? kSide - 1 : 0;
        for (int y = 0; y < kSide; ++y) {
            if (y != gapY) {
                mask[static_cast<std::size_t>(y) * kSide + x] = 0;
                ++walls;
            }
        }
    }
    MaskClusterizer grower(kSide, kSide, std::move(mask), false);
    bool made = false;
    // A new thread gets the platform's default stack rather than the test runner's main stack.
    std::thread worker([&] { made = grower.ClusterizeFromLocation(0, 0); });
    worker.join();
    ASSERT_TRUE(made);
    ASSERT_EQ(grower.GroupCount(), 1u);
    // 16,000,000 cells minus 7,998,000 walls gives 8,002,000 pixels.
    EXPECT_EQ(grower.Group(0).pixelCount, kSide * kSide - walls);
    // Column 3999 is a wall open only at the top, so column 3998 is the last open one, and its
    // bottom cell is the corridor's end.
    EXPECT_TRUE(grower.GetPropGridItem(kSide - 2, kSide - 1)->visited) << "the corridor's far end";
}

TEST(ClusterizerStackless2D, GridSizeIsCountedWithoutWrapping) {
    // Six cells make 192 bytes, so each cell takes 32 bytes.
    EXPECT_EQ(ClusterizerStackless2D::GridByteSize(3, 2), 192u);
    EXPECT_EQ(ClusterizerStackless2D::GridByteSize(0, 5), 0u);
    EXPECT_EQ(ClusterizerStackless2D::GridByteSize(5, -1), 0u);
    // 2^31 bytes and more wrapped to a small or negative count in 32 bits.
    EXPECT_EQ(ClusterizerStackless2D::GridByteSize(8192, 8192), std::size_t{1} << 31);
    // INT_MAX squared times 32 is above 2^64, so the count does not fit in size_t and 0 is
    // expected.
    EXPECT_EQ(ClusterizerStackless2D::GridByteSize(INT_MAX, INT_MAX), 0u) << "beyond any address space";
}

// Hands out memory full of garbage and counts allocations and frees; optionally fails. Its mask
// covers small grids only; larger ones are never walked.
constexpr std::size_t kSmallGridCells = 64;

// The mask is always 64 ones, so any grid this class walks must have at most 64 cells.
class CountingAllocClusterizer : public MaskClusterizer {
  public:
    CountingAllocClusterizer(int width, int height, int* allocs, int* frees, bool fail = false)
        : MaskClusterizer(width, height, std::vector<std::uint8_t>(kSmallGridCells, 1)),
          m_allocs(allocs),
          m_frees(frees),
          m_fail(fail) {}
    // The destructor calls FreeMem here because, during the base destructor, a virtual call would
    // not reach this override, and the last grid would go uncounted.
    ~CountingAllocClusterizer() override { FreeMem(); }

  protected:
    void* AllocateMem(std::size_t size) override {
        ++*m_allocs;
        if (m_fail) {
            return nullptr;
        }
        void* memory = std::malloc(size);
        // Filling the memory with 0xFF bytes shows that the base clears the grid before the walk
        // and does not rely on zeroed memory.
        std::memset(memory, 0xFF, size);
        return memory;
    }
    void FreeMem() override {
        // A null grid is skipped and not counted, which keeps `frees` at one per grid actually
        // allocated.
        ClusterizerBit* grid = ReleaseGrid();
        if (grid != nullptr) {
            ++*m_frees;
            std::free(grid);
        }
    }

  private:
    int* m_allocs;
    int* m_frees;
    bool m_fail;
};

TEST(ClusterizerStackless2D, EveryGridIsFreedExactlyOnce) {
    int allocs = 0;
    int frees = 0;
    {
        CountingAllocClusterizer grower(4, 4, &allocs, &frees);
        ASSERT_TRUE(grower.ClusterizeFromLocation(1, 1));
        EXPECT_EQ(grower.Group(0).pixelCount, 16) << "garbage memory was cleared before the walk";
        // The second call allocates a new grid after freeing the first, so one free is already
        // counted here.
        ASSERT_TRUE(grower.ClusterizeWholeGrid()) << "a second growing replaces the first grid";
        EXPECT_EQ(frees, 1);
    }
    // The destructor frees the second grid: two allocations, two frees.
    EXPECT_EQ(allocs, 2);
    EXPECT_EQ(frees, 2);

    MaskClusterizer plain = FromRows({"##"});
    ASSERT_TRUE(plain.ClusterizeFromLocation(0, 0));
    // This runs the same replacement on the base's own allocator, with no counting.
    plain.ClusterizeFromLocation(0, 0);  // the base frees the first grid before the second
}

TEST(ClusterizerStackless2D, AGridThatCannotBeMadeGrowsNothing) {
    int allocs = 0;
    int frees = 0;
    CountingAllocClusterizer huge(INT_MAX, INT_MAX, &allocs, &frees);
    EXPECT_FALSE(huge.ClusterizeFromLocation(0, 0));
    // The mask is never read, because the size is refused before any allocation or walk.
    EXPECT_EQ(allocs, 0) << "a size that cannot be addressed is refused before allocating";

    CountingAllocClusterizer starved(4, 4, &allocs, &frees, true);
    EXPECT_FALSE(starved.ClusterizeFromLocation(0, 0));
    EXPECT_FALSE(starved.ClusterizeWholeGrid());
    // Each failed allocation is attempted once per call: the huge grid adds none and the two
    // starved calls add two.
    EXPECT_EQ(allocs, 2);
    EXPECT_EQ(starved.GroupCount(), 0u);
    // A failed allocation leaves no grid, so FreeMem counts nothing.
    EXPECT_EQ(frees, 0);
}

TEST(ClusterizerStackless2D, ASeedOutsideTheGridGrowsNothing) {
    for (const Cell& seed : {Cell{-1, 0}, Cell{0, -1}, Cell{3, 0}, Cell{0, 2}}) {
        MaskClusterizer grower = FromRows({"###", "###"});
        EXPECT_FALSE(grower.ClusterizeFromLocation(seed.first, seed.second));
        EXPECT_EQ(grower.GroupCount(), 0u);
        // A seed outside the grid is rejected before any joinability check.
        EXPECT_EQ(grower.seedQueries, 0);
    }
}

// Directions are numbered 0 right, 1 down, 2 left, 3 up, and -1 ends the sequence. A cell entered
// moving in one direction skips the way back: an entry stepping left (x - 1) never tries 0.
TEST(ClusterizerBit, EnteringMarksTheWayBackAsTriedAndPropagateTriesTheRestInOrder) {
    struct Row {
        ClusterizerPropagationDirection entry;
        std::vector<int> order;
    };
    const Row rows[] = {
        {kPropagateNone, {0, 1, 2, 3, -1}}, {kPropagateRight, {0, 1, 3, -1}}, {kPropagateDown, {0, 1, 2, -1}},
        {kPropagateLeft, {1, 2, 3, -1}},    {kPropagateUp, {0, 2, 3, -1}},
    };
    ClausterGroup group;
    for (const Row& row : rows) {
        ClusterizerBit bit(&group, row.entry);
        EXPECT_TRUE(bit.visited);
        EXPECT_FALSE(bit.edge);
        std::vector<int> order;
        int d;
        // The terminating -1 is kept in `order`, as each expected row shows.
        do {
            d = bit.Propagate();
            order.push_back(d);
        } while (d >= 0);
        EXPECT_EQ(order, row.order) << "entry " << row.entry;
    }
}

}  // namespace

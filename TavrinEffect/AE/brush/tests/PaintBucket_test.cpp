// The bucket's per-pixel rules on small images: what joins at each tolerance, the coverage and colour of
// the samples it writes, a ring that holds the fill in, frame paint listed but left untouched, an
// existing fill refilled in place, and the preview at each depth.
#include "PaintBucket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tavrin {
namespace {

// An 8-bit test image with an alpha per pixel, and the fill's grids and blocks over it.
struct BucketFixture {
    BucketFixture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {
        const GridSetupContext setup{w, h, nullptr};
        EXPECT_EQ(0, FramePaintSetupData(setup, grid, w, h, 0, 0, 1, 1));
        frameCells.assign(size_t(grid.PlaceCount()), nullptr);
        fillCells.assign(size_t(grid.PlaceCount()), nullptr);
        grid.framePaintGrid = frameCells.data();
        grid.fillGrid = fillCells.data();
        samples.assign(size_t(w) * h, TavrinFillSampleData{});
        rows.assign(size_t(h), 0);
        context.test = BucketImage{pixels.data(), int64_t(w) * 4, w, h, 1};
        context.grid = &grid;
        context.newSamples = samples.data();
        context.rowCounts = rows.data();
        context.color = BucketColor{0.25f, 0.5f, 0.75f, 1.0f};
    }
    void SetAlpha(int x, int y, uint8_t a) { pixels[(size_t(y) * width + x) * 4] = a; }
    // Runs the fill from (x, y); the number of new samples.
    int Fill(int x, int y) {
        PaintBucket bucket(context);
        bucket.ClusterizeFromLocation(x, y);
        int total = 0;
        for (int32_t count : rows) total += count;
        return total;
    }
    // The grid's rows are one place wider than the image.
    const TavrinFillSampleData* FillAt(int x, int y) const {
        return fillCells[size_t(GetGridPlaceByCoordinates(x, y, grid) - grid.basePlace)];
    }
    const TavrinFrameSampleData*& FrameCell(int x, int y) {
        return frameCells[size_t(GetGridPlaceByCoordinates(x, y, grid) - grid.basePlace)];
    }
    const TavrinFillSampleData*& FillCell(int x, int y) {
        return fillCells[size_t(GetGridPlaceByCoordinates(x, y, grid) - grid.basePlace)];
    }

    int32_t width, height;
    std::vector<uint8_t> pixels;
    FramePaintGridInfo grid;
    std::vector<const TavrinFrameSampleData*> frameCells;
    std::vector<const TavrinFillSampleData*> fillCells;
    std::vector<TavrinFillSampleData> samples;
    std::vector<int32_t> rows;
    BucketFillContext context;
};

TEST(PaintBucketTest, ToleranceDecidesWhatJoins) {
    struct Case {
        float testValue, tolerance;
        bool joins;
    } cases[] = {
        {0.0f, 0.0f, true},    // tolerance 0: only pixels without paint
        {0.01f, 0.0f, false},  //
        {0.49f, 0.5f, true},   // below the tolerance
        {0.5f, 0.5f, false},   // at it: a stroke's edge holds
        {0.99f, 1.0f, true},   // tolerance 100: all but fully opaque paint
        {1.0f, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BucketJoins(c.testValue, c.tolerance), c.joins) << c.testValue << " at " << c.tolerance;
}

TEST(PaintBucketTest, TestValueOfEachDepth) {
    uint8_t p8[4] = {51, 0, 0, 0};
    uint16_t p16[4] = {16384, 0, 0, 0};
    float p32[4] = {0.75f, 0, 0, 0};
    EXPECT_FLOAT_EQ(BucketTestValue({p8, 4, 1, 1, 1}, 0, 0), 0.2f);
    EXPECT_FLOAT_EQ(BucketTestValue({p16, 8, 1, 1, 2}, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(BucketTestValue({p32, 16, 1, 1, 3}, 0, 0), 0.75f);
    EXPECT_FLOAT_EQ(BucketTestValue({p32, 16, 1, 1, 4}, 0, 0), 0.0f);
}

// A closed square ring of opaque paint: the hole fills, the outside stays empty, the ring itself too.
TEST(PaintBucketTest, AClosedRingHoldsTheFillIn) {
    BucketFixture f(12, 12);
    for (int i = 2; i <= 9; ++i)
        f.SetAlpha(i, 2, 255), f.SetAlpha(i, 9, 255), f.SetAlpha(2, i, 255), f.SetAlpha(9, i, 255);
    f.context.tolerance = 0.5f;
    EXPECT_EQ(f.Fill(5, 5), 36);  // the 6 x 6 hole
    EXPECT_NE(f.FillAt(3, 3), nullptr);
    EXPECT_NE(f.FillAt(8, 8), nullptr);
    EXPECT_EQ(f.FillAt(2, 5), nullptr) << "the ring";
    EXPECT_EQ(f.FillAt(0, 0), nullptr) << "outside";
    // Samples of a row lie in that row's part of the block, in the order they were reached.
    EXPECT_EQ(f.rows[3], 6);
    EXPECT_EQ(f.samples[3 * 12].y, 3);
}

TEST(PaintBucketTest, SamplesFadeUnderSoftPaintAndTakeTheColour) {
    BucketFixture f(3, 1);
    f.SetAlpha(1, 0, 102);  // 0.4
    f.context.tolerance = 1.0f;
    ASSERT_EQ(f.Fill(0, 0), 3);
    const TavrinFillSampleData& soft = *f.FillAt(1, 0);
    EXPECT_EQ(soft.x, 1);
    EXPECT_EQ(soft.y, 0);
    EXPECT_FLOAT_EQ(soft.weight, 0.6f);
    EXPECT_FLOAT_EQ(f.FillAt(0, 0)->weight, 1.0f);
    EXPECT_EQ(soft.red, 0.25f);
    EXPECT_EQ(soft.blue, 0.75f);
    EXPECT_EQ(soft.alpha, 1.0f);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(soft.unused0, zeros, 16), 0);
}

TEST(PaintBucketTest, ASeedThatDoesNotJoinWritesNothing) {
    BucketFixture f(4, 4);
    f.SetAlpha(1, 1, 255);
    f.context.tolerance = 0.5f;
    EXPECT_EQ(f.Fill(1, 1), 0);
    EXPECT_EQ(f.FillAt(0, 0), nullptr);
}

// Frame paint under the fill is listed for the caller's copy; the bucket never writes into it.
TEST(PaintBucketTest, FramePaintUnderTheFillIsListedNotEdited) {
    BucketFixture f(3, 1);
    TavrinFrameSampleData under;
    under.keepWeight = 0.3f, under.restoreWeight = 0.2f, under.paintWeight = 0.1f;
    f.FrameCell(1, 0) = &under;
    f.context.hasFramePaint = true;
    f.context.tolerance = 0.5f;
    ASSERT_EQ(f.Fill(0, 0), 3);
    EXPECT_EQ(f.context.coveredFramePlaces, std::vector<int64_t>{1});
    EXPECT_EQ(under.keepWeight, 0.3f);
    EXPECT_EQ(under.restoreWeight, 0.2f);
}

// A fill sample already in the grid (the new entity's copy of the old fill) is refilled where it lies.
TEST(PaintBucketTest, AnExistingFillSampleIsRefilledInPlace) {
    BucketFixture f(2, 1);
    TavrinFillSampleData old;
    old.x = 1, old.red = 1, old.alpha = 1, old.weight = 0.5f;
    f.FillCell(1, 0) = &old;
    f.context.tolerance = 0.5f;
    EXPECT_EQ(f.Fill(0, 0), 1) << "one new sample; the old one is reused";
    EXPECT_EQ(f.FillAt(1, 0), &old);
    EXPECT_EQ(old.red, 0.25f);
    EXPECT_EQ(old.weight, 1.0f);
}

TEST(PaintBucketTest, PreviewWritesTheRegionAtTheTestImagesDepth) {
    BucketFixture f(2, 1);
    f.SetAlpha(1, 0, 255);
    f.context.tolerance = 0.5f;
    f.context.color = BucketColor{1.0f, 0.5f, 0.0f, 1.0f};
    std::vector<uint16_t> out16(8, 7);
    f.context.preview = BucketImage{out16.data(), 16, 2, 1, 2};
    {
        PaintBucketPreview preview(f.context);
        preview.ClusterizeFromLocation(0, 0);
    }
    EXPECT_EQ(out16[0], 32768) << "full alpha at 16 bits";
    EXPECT_EQ(out16[1], 32768);
    EXPECT_EQ(out16[2], 16384);
    EXPECT_EQ(out16[3], 0);
    EXPECT_EQ(out16[4], 7) << "the painted pixel is not in the region";
    EXPECT_EQ(f.rows[0], 0) << "the preview writes no fill";

    std::vector<uint8_t> out8(8, 0);
    f.context.preview = BucketImage{out8.data(), 8, 2, 1, 1};
    f.context.color.alpha = 0.5f;
    PaintBucketPreview preview(f.context);
    preview.ClusterizeFromLocation(0, 0);
    EXPECT_EQ(out8[0], 127);
    EXPECT_EQ(out8[1], 255);
    EXPECT_EQ(out8[2], 127);
}

// A serpentine corridor one pixel wide whose path runs through every free pixel of the frame: a
// recursive flood would nest once per pixel; this one grows it with no stack at all.
TEST(PaintBucketTest, ASerpentineFrameFillsWithoutRecursion) {
    constexpr int kSide = 1024;
    BucketFixture f(kSide, kSide);
    for (int y = 1; y < kSide; y += 2)
        for (int x = 0; x < kSide; ++x)
            if (x != ((y / 2) % 2 == 0 ? kSide - 1 : 0)) f.SetAlpha(x, y, 255);
    f.context.tolerance = 0.5f;
    EXPECT_EQ(f.Fill(0, 0), kSide * kSide / 2 + kSide / 2);
    EXPECT_NE(f.FillAt(0, kSide - 2), nullptr);
}

// The bucket's grid as the base makes it: any memory, every visited flag cleared by a walk. The memory
// starts with every byte set, so that a cell the walk missed would read as visited.
class WalkClearedBucket : public PaintBucket {
  public:
    explicit WalkClearedBucket(BucketFillContext& context) : PaintBucket(context) {
        SetAllocatedMemCleared(false);
    }

  protected:
    void* AllocateMem(std::size_t size) override {
        void* grid = std::malloc(size);
        if (grid != nullptr) std::memset(grid, 1, size);
        return grid;
    }
};

// The bucket's zeroed, unwalked grid must grow the same region as the cleared one: the same samples in
// the same order and the same cells, over a large image of soft paint with holes.
TEST(PaintBucketTest, AZeroedGridFillsAsTheWalkClearedOne) {
    constexpr int kWidth = 1200, kHeight = 900;
    std::vector<std::vector<uint8_t>> results;
    for (bool zeroed : {true, false}) {
        BucketFixture f(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dot = (x * 31 + y * 17) % 101;
                f.SetAlpha(x, y, dot == 0 ? 255 : uint8_t((x * 7 + y * 13) % 60));
            }
        f.context.tolerance = 0.3f;
        const std::unique_ptr<PaintBucket> bucket = zeroed ? std::make_unique<PaintBucket>(f.context)
                                                           : std::make_unique<WalkClearedBucket>(f.context);
        ASSERT_TRUE(bucket->ClusterizeFromLocation(kWidth / 2, kHeight / 2));
        ASSERT_GT(bucket->Group(0).pixelCount, kWidth * kHeight / 4);
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.samples.data()),
                                   reinterpret_cast<const uint8_t*>(f.samples.data() + f.samples.size()));
        for (size_t i = 0; i < f.fillCells.size(); ++i) {
            const int64_t index = f.fillCells[i] == nullptr ? -1 : f.fillCells[i] - f.samples.data();
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&index),
                         reinterpret_cast<const uint8_t*>(&index + 1));
        }
        for (int32_t count : f.rows) bytes.push_back(uint8_t(count)), bytes.push_back(uint8_t(count >> 8));
        results.push_back(std::move(bytes));
    }
    EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
}  // namespace tavrin

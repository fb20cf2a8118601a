// Colour-ID ranges: the range and ID rules, allocation, merging and the text form.
#include "dbk/mapping/ColorRangeData.h"

#include <gtest/gtest.h>

#include <limits>

namespace dbk {
namespace {

// The largest Int32, the top end that ranges read from a scene can reach; once every ID up to it
// is taken, AllocateID has nothing left and returns 0.
constexpr Int32 kLargest = std::numeric_limits<Int32>::max();

// Builds a ColorRangeData that holds exactly the given ranges, in the given order, without going
// through AddRange's merging.
ColorRangeData Ranges(std::initializer_list<ColorRange> list) {
    ColorRangeData d;
    d.Ranges().assign(list);
    return d;
}

TEST(ColorRangeData, AllocateIdTakesTheLowestFreeIdFromOne) {
    struct Case {
        const char* name;
        std::vector<ColorRange> before;
        Int32 id;
        std::vector<ColorRange> after;
    };
    const Case cases[] = {
        {"empty", {}, 1, {{1, 1}}},
        {"gap at 4", {{1, 3}, {5, 7}}, 4, {{1, 4}, {5, 7}}},
        {"starts at 2", {{2, 5}}, 1, {{1, 5}}},
        {"ranges out of order", {{4, 6}, {1, 3}}, 7, {{4, 7}, {1, 3}}},
        // A range that starts below 1 covers 1 all the same.
        {"covers 1 from 0", {{0, 4}}, 5, {{0, 5}}},
        {"covers 1 from below zero", {{-3, 2}, {3, 3}}, 4, {{-3, 2}, {3, 4}}},
        // Ranges read from a scene can reach the largest Int32; past it no ID is free (0, nothing added).
        {"free only at the largest", {{1, kLargest - 1}}, kLargest, {{1, kLargest}}},
        {"taken up to the largest", {{1, kLargest}}, 0, {{1, kLargest}}},
        {"taken up to the largest in two", {{0, 9}, {10, kLargest}}, 0, {{0, 9}, {10, kLargest}}},
    };
    // Each case fills a fresh object directly, so nothing is sorted or merged before AllocateID.
    // In "ranges out of order", 1 to 6 are taken, so 7 is free and the range {4, 6} that ends just
    // below it widens to {4, 7}.
    for (const Case& c : cases) {
        ColorRangeData d;
        d.Ranges() = c.before;
        EXPECT_EQ(d.AllocateID(), c.id) << c.name;
        EXPECT_EQ(d.Ranges(), c.after) << c.name;
    }
}

// {3, 4} touches {5, 7} and merges into {3, 7}. {6, 9} overlaps it, giving {3, 9}. {4, 5} lies
// inside and changes nothing. {20, 21} touches no range and is appended.
TEST(ColorRangeData, AddRangeWidensTheFirstRangeItTouches) {
    ColorRangeData d = Ranges({{5, 7}});
    d.AddRange({3, 4});
    EXPECT_EQ(d.Ranges(), (std::vector<ColorRange>{{3, 7}}));
    d.AddRange({6, 9});
    EXPECT_EQ(d.Ranges(), (std::vector<ColorRange>{{3, 9}}));
    d.AddRange({4, 5});
    EXPECT_EQ(d.Ranges(), (std::vector<ColorRange>{{3, 9}}));
    d.AddRange({20, 21});
    EXPECT_EQ(d.Ranges(), (std::vector<ColorRange>{{3, 9}, {20, 21}}));
}

// {1, 2} and {3, 4} merge into {1, 4}. The walk then stops at {9, 8}, whose first is above its
// last, and neither it nor {20, 20} survives. The valid list counts 2 + 3 = 5 IDs.
TEST(ColorRangeData, RebalanceStopsAtTheFirstInvalidRange) {
    ColorRangeData d = Ranges({{1, 2}, {3, 4}, {9, 8}, {20, 20}});
    EXPECT_FALSE(d.Rebalance());
    EXPECT_EQ(d.Ranges(), (std::vector<ColorRange>{{1, 4}}));
    ColorRangeData ok = Ranges({{1, 2}, {10, 12}});
    EXPECT_TRUE(ok.Rebalance());
    EXPECT_EQ(ok.CountIds(), 5);
}

// Counts are summed in Int64. The full Int32 span is 2^32 IDs, and {1, 2} adds its own 2 even
// though those IDs are already inside the span.
TEST(ColorRangeData, CountingWideRangesDoesNotOverflow) {
    EXPECT_EQ(Ranges({{0, kLargest}}).CountIds(), Int64(kLargest) + 1);
    EXPECT_EQ(Ranges({{-kLargest - 1, kLargest}, {1, 2}}).CountIds(), (Int64(1) << 32) + 2);
}

// Each range is written as "first - last; ". The break comes only once the text has passed the
// width, so its index is above 60. A width of 0 means no breaks at all.
TEST(ColorRangeData, TextFormBreaksLinesPastTheWidth) {
    EXPECT_EQ(tostring(Ranges({{1, 5}, {7, 7}}), 60), "1 - 5; 7 - 7; ");
    EXPECT_EQ(tostring(ColorRangeData(), 60), "");
    ColorRangeData many;
    for (Int32 i = 0; i < 8; ++i) many.Ranges().push_back({i * 100, i * 100 + 10});
    const String text = tostring(many, 60);
    const size_t brk = text.find('\n');
    ASSERT_NE(brk, String::npos);
    EXPECT_GT(brk, 60u);
    EXPECT_EQ(tostring(many, 0).find('\n'), String::npos);
}

}  // namespace
}  // namespace dbk

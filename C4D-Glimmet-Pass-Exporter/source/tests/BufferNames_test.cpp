// Buffer names: which are allowed, how a name becomes a pass name, and distinct pass names.
#include "dbk/BufferNames.h"

#include <gtest/gtest.h>

#include "dbk/text/CaseFold.h"

namespace dbk {
namespace {

TEST(BufferNames, ValidNamesFollowTheRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"Front Layer", true},
        {"back_2", true},
        {"a-b", true},
        {"", true},
        {"Front.Layer", false},
        {"Front/Layer", false},
        // Letters of any script count as letters, whatever the host's locale.
        {"\xc3\x89"
         "b\xc3\xa8ne",
         true},                              // Ébène
        {"\xe5\x89\x8d\xe6\x99\xaf", true},  // 前景
        {"Front\xc2\xb7Layer", false},       // a middle dot is no letter
        {"Front\xe2\x82\xac", false},        // a euro sign is no letter
        {"\xc3", false},                     // a cut UTF-8 sequence
        {"\xc0\xaf", false},                 // an overlong slash
    };
    for (const Case& c : cases) EXPECT_EQ(ValidateBufferName(c.name), c.valid) << c.name;
}

TEST(BufferNames, CleaningReplacesEachRefusedCharacterByOneUnderscore) {
    EXPECT_EQ(CleanBufferName("Front.Layer/2"), "Front_Layer_2");
    EXPECT_EQ(CleanBufferName("\xc3\x89"
                              "b\xc3\xa8ne.1"),
              "\xc3\x89"
              "b\xc3\xa8ne_1");
    EXPECT_EQ(CleanBufferName("5\xe2\x82\xac"), "5_");
    EXPECT_EQ(CleanBufferName("a\xff"
                              "b"),
              "a_b");
}

TEST(BufferNames, NoTwoBuffersShareAPassName) {
    const std::vector<ListViewEntry> entries = {
        {0, "Default"}, {1, "Front.Layer"}, {2, "Front_Layer"}, {3, "Back"}};
    EXPECT_EQ(DistinctPassNames(entries),
              (std::vector<String>{"Default", "Front_Layer", "Front_Layer_2", "Back"}));
    // A suffixed name can itself be another buffer's name: the suffix is added until the name is free.
    EXPECT_EQ(DistinctPassNames({{0, "Default"}, {1, "x_y_3"}, {2, "x.y"}, {3, "x/y"}}),
              (std::vector<String>{"Default", "x_y_3", "x_y", "x_y_3_3"}));
    // Names that differ only in case would share a file where file names ignore case.
    EXPECT_EQ(DistinctPassNames({{0, "Hero"}, {1, "hero"}, {2, "HERO_1"}}),
              (std::vector<String>{"Hero", "hero_1", "HERO_1_2"}));
    ListViewData list;
    list.entries = entries;
    EXPECT_TRUE(ClashesWithBuffer("Back", list, 7));
    EXPECT_TRUE(ClashesWithBuffer("Front/Layer", list, 7));
    EXPECT_FALSE(ClashesWithBuffer("Back", list, 3));  // its own name
    EXPECT_FALSE(ClashesWithBuffer("Side", list, 7));
}

// Simple case folding over the whole table: letters of several scripts, the foldings that are not a plain
// lower case, and characters without one.
TEST(BufferNames, SimpleCaseFoldCoversEveryScript) {
    struct Case {
        int32_t code, folded;
    };
    const Case cases[] = {
        {'A', 'a'},
        {'z', 'z'},
        {0x00C4, 0x00E4} /* A umlaut */,
        {0x00D7, 0x00D7} /* times */,
        {0x0178, 0x00FF} /* Y umlaut */,
        {0x017F, 's'} /* long s */,
        {0x00B5, 0x03BC} /* micro */,
        {0x03A3, 0x03C3} /* Sigma */,
        {0x03C2, 0x03C3} /* final sigma */,
        {0x0410, 0x0430} /* Cyrillic A */,
        {0x0400, 0x0450},
        {0x1E9E, 0x00DF} /* sharp S */,
        {0x2126, 0x03C9} /* ohm */,
        {0x0130, 0x0130} /* dotted I: Turkic only */,
        {0x10400, 0x10428} /* Deseret */,
        {0xFF21, 0xFF41} /* fullwidth A */,
        {0x4E00, 0x4E00},
    };
    for (const Case& c : cases) EXPECT_EQ(SimpleCaseFold(c.code), c.folded) << std::hex << c.code;
}

}  // namespace
}  // namespace dbk

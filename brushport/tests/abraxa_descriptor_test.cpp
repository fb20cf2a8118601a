// Descriptor items: one row per item type, the grouping into settings lists, and items that end
// the reading.

#include <gtest/gtest.h>

#include <functional>

#include "AbrDescriptor.h"
#include "AbrFixtureWriter.h"
#include "AbrText.h"

using namespace abrtest;
using abraxa::BrushParam;
using abraxa::ByteCursor;
using abraxa::SettingsList;

namespace {

// Runs the descriptor reader over the whole buffer and returns every settings list it built; the
// reader ends with its current list even when that list is empty, so the result is never an empty
// vector.
std::vector<SettingsList> ReadItems(const Bytes& bytes) {
    ByteCursor cursor(bytes);
    std::vector<SettingsList> lists;
    abraxa::ReadSettingsLists(cursor, lists);
    return lists;
}

// One table row: the writer call that appends a single item, and the key, type and value text the
// reader must give back for that item.
struct ItemCase {
    const char* name;
    std::function<void(DescriptorWriter&)> write;
    BrushParam item;
};

// Values come back as text: any non-zero bool as "1", unit floats and doubles with two decimals
// (0.125 plus 1e-9 rounds up to 0.13), an enum as its type and value joined by one space, lists
// and objects as their counts, and text as UTF-8 with a final zero unit dropped.
TEST(AbrDescriptor, ItemTable) {
    const std::vector<ItemCase> cases = {
        {"bool 2", [](auto& d) { d.Bool("Intr", 2); }, {"Intr", "bool", "1"}},
        {"bool 0", [](auto& d) { d.Bool("Intr", 0); }, {"Intr", "bool", "0"}},
        {"UntF 12.5", [](auto& d) { d.UnitFloat("Dmtr", 12.5); }, {"Dmtr", "UntF", "12.50"}},
        {"UntF rounds", [](auto& d) { d.UnitFloat("Spcn", 0.125 + 1e-9, "#Prc"); }, {"Spcn", "UntF", "0.13"}},
        {"doub -45.5", [](auto& d) { d.Double("Angl", -45.5); }, {"Angl", "doub", "-45.50"}},
        {"long", [](auto& d) { d.Long("fStp", -7); }, {"fStp", "long", "-7"}},
        {"enum", [](auto& d) { d.Enum("Md  ", "BlnM", "Nrml"); }, {"Md  ", "enum", "BlnM Nrml"}},
        {"enum long ids",
         [](auto& d) { d.Enum("mode", "blendMode", "colorBurn"); },
         {"mode", "enum", "blendMode colorBurn"}},
        {"TEXT", [](auto& d) { d.Text("Nm  ", u"Soft 10"); }, {"Nm  ", "TEXT", "Soft 10"}},
        {"TEXT accents", [](auto& d) { d.Text("Nm  ", u"caf\u00e9"); }, {"Nm  ", "TEXT", "caf\xc3\xa9"}},
        {"TEXT pair", [](auto& d) { d.Text("Nm  ", u"\U0001F58C"); }, {"Nm  ", "TEXT", "\xf0\x9f\x96\x8c"}},
        {"TEXT lone surrogate",
         [](auto& d) {
             // The literal is split so that b, itself a hex digit, is not swallowed into the
             // \xd800 escape; the lone surrogate between a and b must come back as a three-byte
             // replacement sequence.
             d.Text("Nm  ",
                    u"a\xd800"
                    "b");
         },
         {"Nm  ", "TEXT",
          "a\xef\xbf\xbd"
          "b"}},
        {"TEXT trailing zero",
         [](auto& d) { d.Text("Nm  ", std::u16string(u"ab\0", 3)); },
         {"Nm  ", "TEXT", "ab"}},
        {"tdta", [](auto& d) { d.RawData("data", std::string("a\x01\"", 3)); }, {"data", "tdta", "a\x01\""}},
        {"VlLs", [](auto& d) { d.List("Brsh", 3); }, {"Brsh", "VlLs", "3"}},
        {"Objc", [](auto& d) { d.Object("Brsh", "computedBrush", 8); }, {"Brsh", "Objc", "computedBrush 8"}},
        {"long key",
         [](auto& d) { d.UnitFloat("minimumRoundness", 25, "#Prc"); },
         {"minimumRoundness", "UntF", "25.00"}},
        {"list object", [](auto& d) { d.ListObject("brushPreset", 12); }, {"Objc", "Objc", "brushPreset 12"}},
    };
    // Every case puts a long item first so the item under test is never alone; reading the last
    // item of the last list still finds it when that item opens a new list, as the list object
    // does, and there its key reads as "Objc".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorWriter d;
        d.Long("first", 1);
        c.write(d);
        auto lists = ReadItems(d.Data());
        const SettingsList& last = lists.back();
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back().key, c.item.key);
        EXPECT_EQ(last.back().type, c.item.type);
        EXPECT_EQ(last.back().value, c.item.value);
    }
}

// One valid long item comes first, then a broken or unknown one: the reader stops at the break and
// keeps the earlier item in the single list. Only the negative text count is read through, as an
// empty text, which gives two items.
TEST(AbrDescriptor, UnknownTypeAndShortItemsEndTheReadingKeepingWhatCameBefore) {
    struct Ending {
        const char* name;
        std::function<void(DescriptorWriter&)> write;
        size_t items;  // items read, the first one included
    };
    // Counts such as 0x7fffffff and 1 << 30 point far past the few bytes that follow; the enum
    // case promises nine bytes and gives two, and the three-byte case is shorter than a four-byte
    // field.
    const std::vector<Ending> endings = {
        {"unknown type", [](auto& d) { d.KeyAndType("Clr ", "Objt"); }, 1},
        {"unit float list", [](auto& d) { d.KeyAndType("pts ", "UnFl"); }, 1},
        {"double cut short", [](auto& d) { d.KeyAndType("Angl", "doub").Writer().I32(0); }, 1},
        {"key length past the end", [](auto& d) { d.Writer().I32(0x7fffffff).Raw("abc"); }, 1},
        {"text count past the end",
         [](auto& d) { d.KeyAndType("Nm  ", "TEXT").Writer().I32(0x7fffffff).I16(65); }, 1},
        {"negative text count", [](auto& d) { d.KeyAndType("Nm  ", "TEXT").Writer().I32(-5); }, 2},
        {"raw data past the end", [](auto& d) { d.KeyAndType("data", "tdta").Writer().I32(1 << 30); }, 1},
        {"object name past the end", [](auto& d) { d.Writer().Raw("Objc").I32(0x40000000); }, 1},
        {"enum value cut short",
         [](auto& d) { d.KeyAndType("Md  ", "enum").Writer().I32(0).Raw("BlnM").I32(9).Raw("Nr"); }, 1},
        {"three bytes", [](auto& d) { d.Writer().Raw("Obj"); }, 1},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        DescriptorWriter d;
        d.Long("kept", 4);
        e.write(d);
        auto lists = ReadItems(d.Data());
        ASSERT_EQ(lists.size(), 1u);
        ASSERT_EQ(lists[0].size(), e.items);
        EXPECT_EQ(lists[0][0].value, "4");
        if (e.items == 2) {
            EXPECT_EQ(lists[0][1].value, "");  // a negative count is an empty text
        }
    }
}

TEST(AbrDescriptor, ListObjectsSplitTheListsAndAListHeaderAloneIsDropped) {
    DescriptorWriter d;
    // The VlLs header stands alone before the first list object, so its one-item list is dropped;
    // each list object opens a list holding itself and the items after it, giving [Objc, a] and
    // [Objc, b].
    d.List("Brsh", 2).ListObject("brushPreset", 1).Long("a", 1).ListObject("brushPreset", 1).Long("b", 2);
    auto lists = ReadItems(d.Data());
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(lists[1][1].key, "b");

    DescriptorWriter e;
    // Here top and the header share the first list, so it is kept, and the lone list object makes
    // the second list.
    e.Long("top", 1).List("Brsh", 1).ListObject("brushPreset", 1);
    lists = ReadItems(e.Data());
    ASSERT_EQ(lists.size(), 2u);  // the header list holds two items, so it is kept
    EXPECT_EQ(lists[0].size(), 2u);

    EXPECT_EQ(ReadItems({}).size(), 1u);  // the reading always ends with the current list, also empty
    EXPECT_TRUE(ReadItems({}).front().empty());
}

TEST(AbrText, NumberFormats) {
    EXPECT_EQ(abraxa::floatToString(25), "25.00");
    EXPECT_EQ(abraxa::floatToString(-45.5), "-45.50");
    // Two fixed decimals with no exponent: 1e300 prints as 301 integer digits, a point and two
    // decimals, 304 characters in all.
    EXPECT_EQ(abraxa::floatToString(1e300).size(), 304u);
    EXPECT_EQ(abraxa::intToString(-2147483648LL), "-2147483648");
}

}  // namespace

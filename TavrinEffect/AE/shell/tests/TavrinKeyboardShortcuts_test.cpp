/*
 * Tests the keyboard shortcut table. It checks the default entries and the exact words that name
 * each operation. It checks that JSON text builds the table, dropping bad entries one by one, and
 * that file loading rejects missing, folder, oversized and all-invalid input. It also checks that
 * Find matches key and modifiers and returns the first match. The file cases use ShellTempFolder,
 * so each one reads from a fresh folder.
 */
#include "shell/TavrinKeyboardShortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestFiles.h"

namespace {

struct Expected {
    int32_t op;
    char key;
    UIModifiers modifiers;
};

// The size is asserted first, so the loop never indexes past the table; each failure carries the
// case name and entry number.
void ExpectTable(const TavrinKeyboardShortcutsData& table, const std::vector<Expected>& expected,
                 const char* name) {
    ASSERT_EQ(table.Entries().size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.Entries()[i].op, expected[i].op) << name << " #" << i;
        EXPECT_EQ(table.Entries()[i].key, expected[i].key) << name << " #" << i;
        EXPECT_EQ(table.Entries()[i].modifiers, expected[i].modifiers) << name << " #" << i;
    }
}

// Operation 4 holds two keys, g and f, while operations 6 and 8 to 11 have no default key.
const std::vector<Expected> kDefaults = {{1, 'b', {}}, {2, 'e', {}}, {3, 'm', {}}, {4, 'g', {}},
                                         {4, 'f', {}}, {5, 's', {}}, {7, 't', {}}};

TEST(ShortcutTable, DefaultTable) {
    ExpectTable(TavrinKeyboardShortcutsData(), kDefaults, "defaults");
}

TEST(ShortcutTable, TellOpWords) {
    // TellOp matches the whole word exactly, so a capital letter or a trailing space gives 0, as
    // does an empty word; the known words are numbered 1 to 11 in the order listed.
    const std::pair<const char*, int32_t> words[] = {
        {"brush", 1},
        {"eraser", 2},
        {"matte", 3},
        {"fill", 4},
        {"glue", 5},
        {"grab comp", 6},
        {"onion toggle", 7},
        {"fast draw toggle", 8},
        {"refresh", 9},
        {"clear frame paint", 10},
        {"clear glue paint", 11},
        {"Brush", 0},
        {"brush ", 0},
        {"", 0},
    };
    for (const auto& [word, op] : words) EXPECT_EQ(TavrinKeyboardShortcutsData::TellOp(word), op) << word;
}

struct TextCase {
    const char* name;
    const char* text;
    std::vector<Expected> table;
};

TEST(ShortcutTable, FromText) {
    const UIModifiers optionOnly{.option = true};
    const UIModifiers commandShift{.commandKey = true, .shift = true};
    // The same on every platform: "command" and "control" are two shortcuts, never one.
    const UIModifiers controlOnly{.controlKey = true};
    const UIModifiers commandOnly{.commandKey = true};
    // Text that is not a usable array, or an empty array, keeps the defaults. Any non-empty parsed
    // array replaces the table, even when none of its entries survive. An entry survives only with
    // a known type string and a one-character key string. In mods, unknown strings and non-strings
    // are ignored, repeated names set one flag, and option and alt share a flag. A mods value that
    // is not an array is ignored, but the entry is kept. The "control" case writes its names
    // without quotes and is still read.
    const TextCase cases[] = {
        {"empty array keeps defaults", "[]", kDefaults},
        {"empty text keeps defaults", "", kDefaults},
        {"not JSON keeps defaults", "hello world", kDefaults},
        {"bare word keeps defaults", "not json at all", kDefaults},
        {"one valid entry replaces all", R"([{"type":"matte","key":"x"}])", {{3, 'x', {}}}},
        {"all invalid empties the table",
         R"([{"type":"jump","key":"x"},{"type":"brush","key":"xy"},{"type":"brush","key":""},
             {"type":"brush"},{"key":"b"},{"type":5,"key":"b"},{"type":"brush","key":7}, 3, "brush"])",
         {}},
        {"invalid entries dropped one by one",
         R"([{"type":"brush","key":"xy"},{"type":"clear frame paint","key":"c"},{"type":"nope","key":"n"}])",
         {{10, 'c', {}}}},
        {"option and alt set one flag",
         R"([{"type":"fill","key":"k","mods":["option","alt","alt"]}])",
         {{4, 'k', optionOnly}}},
        {"command and shift",
         R"([{"type":"glue","key":"G","mods":["shift","command","capslock",4]}])",
         {{5, 'G', commandShift}}},
        {"control", R"([{type:"refresh",key:"r",mods:["control"]}])", {{9, 'r', controlOnly}}},
        {"command and control are apart",
         R"([{"type":"brush","key":"r","mods":["command"]},{"type":"eraser","key":"r","mods":["control"]}])",
         {{1, 'r', commandOnly}, {2, 'r', controlOnly}}},
        {"mods that are not an array", R"([{"type":"brush","key":"q","mods":"shift"}])", {{1, 'q', {}}}},
    };
    for (const TextCase& c : cases) {
        TavrinKeyboardShortcutsData table;
        table.GetFromText(c.text);
        ExpectTable(table, c.table, c.name);
    }
}

TEST(ShortcutTable, KeyByteIsSignExtended) {
    TavrinKeyboardShortcutsData table;
    // The byte E9 is stored in a signed char, so 233 reads back as 233 − 256 = -23.
    table.GetFromText("[{\"type\":\"brush\",\"key\":\"\xE9\"}]");
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.Entries()[0].key, -23);
}

TEST(ShortcutTable, FindTakesFirstExactMatch) {
    TavrinKeyboardShortcutsData table;
    // All three entries use the key a, with only the last one needing shift.
    table.GetFromText(R"([{"type":"brush","key":"a"},{"type":"eraser","key":"a"},
                          {"type":"matte","key":"a","mods":["shift"]}])");
    // Both brush and eraser match an unmodified a exactly; the earlier one, brush, is returned.
    const KeyboardShortcutDef* plain = table.Find('a', {});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->op, kShortcutOpBrush);
    // Caps lock takes no part in matching, so shift alone selects the matte entry.
    const KeyboardShortcutDef* shifted = table.Find('a', {.shift = true, .capsLock = true});
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->op, kShortcutOpMatte);
    EXPECT_EQ(table.Find('a', {.option = true}), nullptr);
    EXPECT_EQ(table.Find('a', {.spaceBar = true}), nullptr);
    // Keys are compared case-sensitively, so A does not find a.
    EXPECT_EQ(table.Find('A', {}), nullptr);
    EXPECT_NE(table.Find('a', {.commandOrControl = true}), nullptr);  // only the named four flags count
}

using ShortcutFile = ShellTempFolder;

TEST_F(ShortcutFile, MissingFileKeepsDefaults) {
    TavrinKeyboardShortcutsData table;
    table.GetFromFile(PathOf(kShortcutFileName));
    ExpectTable(table, kDefaults, "missing");
}

TEST_F(ShortcutFile, FolderInsteadOfFileKeepsDefaults) {
    TavrinKeyboardShortcutsData table;
    // A path that names a folder is treated like an unreadable file and keeps the defaults.
    table.GetFromFile(FolderWithSeparator());
    ExpectTable(table, kDefaults, "folder");
}

TEST_F(ShortcutFile, ValidFileInNonAsciiFolder) {
    const std::string path =
        WriteFile("Pinsel \xC3\xA9t\xC3\xA9/Daubrix_keyboard_shortcuts.txt",
                  "[\r\n {\"type\": \"onion toggle\", \"key\": \"o\", \"mods\": [\"command\"]}\r\n]\r\n");
    TavrinKeyboardShortcutsData table;
    table.GetFromFile(path);
    ExpectTable(table, {{7, 'o', {.commandKey = true}}}, "valid");
}

TEST_F(ShortcutFile, OversizedFileKeepsDefaults) {
    std::string text = R"([{"type":"brush","key":"z"})";
    // The text is padded with spaces to one byte past kShortcutFileMaxBytes, so the file is
    // rejected as a whole.
    text.resize(kShortcutFileMaxBytes + 1, ' ');
    TavrinKeyboardShortcutsData table;
    table.GetFromFile(WriteFile(kShortcutFileName, text));
    ExpectTable(table, kDefaults, "oversized");
}

TEST_F(ShortcutFile, AllInvalidFileEmptiesTable) {
    TavrinKeyboardShortcutsData table;
    table.GetFromFile(WriteFile(kShortcutFileName, R"([{"type":"fly","key":"f"}])"));
    EXPECT_TRUE(table.Entries().empty());
    // Once the table is emptied, even the default key b finds nothing.
    EXPECT_EQ(table.Find('b', {}), nullptr);
}

}  // namespace

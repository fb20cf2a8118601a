/*
 * Checks how preference text is read. Keys are found as substrings in the first kPrefsMaxBytes
 * bytes, integer values are read the way atoi reads them, and the cache path runs to the end of
 * the line. The table test calls ReadPreferencesText directly. The fixture tests write a real file
 * into a temporary folder and read it through ReadPreferencesFile.
 */
#include "shell/TavrinPreferences.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ShellTestFiles.h"

namespace {

// One table row: the input text and the four fields it should give. cachePath is nullopt when the
// key is never found.
struct PrefsCase {
    const char* name;
    std::string text;
    std::optional<std::string> cachePath;
    bool debugLog;
    bool dynamicUpdate;
    bool showBrushParams;
};

// Puts length 'x' bytes before tail, so the tail starts at byte length. For example,
// kPrefsMaxBytes - 15 with the 15-byte showBrushParams ends exactly at the window's last byte.
std::string Padded(size_t length, std::string_view tail) {
    std::string text(length, 'x');
    return text + std::string(tail);
}

TEST(PreferencesText, Keys) {
    // The rows show these rules. showBrushParams counts by its presence alone. The integer keys
    // read a number right after the key, skipping blanks but not '=' or ':'. dynamicUpdate is set
    // by any nonzero number, debugLog only by 1 or more. Only the first occurrence counts, and a
    // NUL ends the search. The cache path skips exactly one character after its key, whatever that
    // character is, and stops at CR, LF or the window's end. In the edge case, the path would
    // start at byte kPrefsMaxBytes, so it comes out empty.
    const PrefsCase cases[] = {
        {"empty", "", std::nullopt, false, false, false},
        {"show with 0 still shows", "showBrushParams 0", std::nullopt, false, false, true},
        {"key blank value", "dynamicUpdate 1", std::nullopt, false, true, false},
        {"key directly followed by value", "dynamicUpdate1", std::nullopt, false, true, false},
        {"key equals value reads 0", "dynamicUpdate=1", std::nullopt, false, false, false},
        {"key colon blank value reads 0", "debugLog: 1", std::nullopt, false, false, false},
        {"dynamic update 0", "dynamicUpdate 0", std::nullopt, false, false, false},
        {"dynamic update negative keeps", "dynamicUpdate -1", std::nullopt, false, true, false},
        {"debug log needs 1 or more", "debugLog -3\ndynamicUpdate\t\n 7", std::nullopt, false, true, false},
        {"debug log 2", "debugLog 2", std::nullopt, true, false, false},
        {"key inside a longer word counts", "mydebugLog 1", std::nullopt, true, false, false},
        {"first occurrence only", "debugLog 0\ndebugLog 1", std::nullopt, false, false, false},
        {"cache path with equals", "defaultCachePath=/Volumes/Cache\nx", "/Volumes/Cache", false, false,
         false},
        {"cache path keeps blanks", "defaultCachePath My Cache Folder  \n", "My Cache Folder  ", false, false,
         false},
        {"cache path ends before CR", "defaultCachePath C:\\Cache\r\ndebugLog 1", "C:\\Cache", true, false,
         false},
        {"cache path runs to end", "defaultCachePath=/c", "/c", false, false, false},
        {"cache path key then one separator", "defaultCachePath=", "", false, false, false},
        {"cache path key at the very end", "debugLog 1 defaultCachePath", std::nullopt, true, false, false},
        {"integer key at the very end", "showBrushParams debugLog", std::nullopt, false, false, true},
        {"sign without digits", "dynamicUpdate -", std::nullopt, false, false, false},
        {"NUL hides later keys", std::string("debugLog 1\0showBrushParams", 26), std::nullopt, true, false,
         false},
        {"key wholly inside the window", Padded(kPrefsMaxBytes - 15, "showBrushParams"), std::nullopt, false,
         false, true},
        {"key cut by the window", Padded(kPrefsMaxBytes - 14, "showBrushParams"), std::nullopt, false, false,
         false},
        {"key beyond the window", Padded(kPrefsMaxBytes, "debugLog 1"), std::nullopt, false, false, false},
        {"value cut by the window", Padded(kPrefsMaxBytes - 9, "debugLog 1"), std::nullopt, false, false,
         false},
        {"cache path at the window edge", Padded(kPrefsMaxBytes - 17, "defaultCachePath /beyond"), "", false,
         false, false},
    };
    for (const PrefsCase& c : cases) {
        const TavrinPreferences prefs = ReadPreferencesText(c.text);
        EXPECT_EQ(prefs.defaultCachePath, c.cachePath) << c.name;
        EXPECT_EQ(prefs.debugLog, c.debugLog) << c.name;
        EXPECT_EQ(prefs.dynamicUpdate, c.dynamicUpdate) << c.name;
        EXPECT_EQ(prefs.showBrushParams, c.showBrushParams) << c.name;
    }
}

// Read like atoi: leading whitespace is skipped, then one sign, then digits up to the first
// non-digit. Values out of range clamp to INT_MAX or INT_MIN. A sign with a blank after it gives
// 0.
TEST(PreferencesText, IntegerLikeAtoi) {
    const std::pair<std::string_view, int> cases[] = {
        {" \t\n\v\f\r42x", 42},    {"+7", 7},  {"-12", -12}, {"x1", 0}, {"", 0}, {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"- 1", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(PrefsIntegerAt(text, 0), value) << text;
    // A position at the end of the text reads nothing and gives 0.
    EXPECT_EQ(PrefsIntegerAt("abc", 3), 0);
}

using PreferencesFile = ShellTempFolder;

TEST_F(PreferencesFile, MissingFile) {
    // A missing file gives no preferences object at all, rather than one filled with defaults.
    EXPECT_FALSE(ReadPreferencesFile(PathOf(kPrefsFileName)).has_value());
}

TEST_F(PreferencesFile, ReadsOnlyTheFirstBytes) {
    std::string text = "dynamicUpdate 1\n";
    // The first line and the blank padding fill exactly kPrefsMaxBytes, so showBrushParams starts
    // at the first byte past the limit and must not be seen.
    text.resize(kPrefsMaxBytes, ' ');
    text += "showBrushParams";
    const auto prefs = ReadPreferencesFile(WriteFile(kPrefsFileName, text));
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->dynamicUpdate);
    EXPECT_FALSE(prefs->showBrushParams);
}

TEST_F(PreferencesFile, ExactlyTheLimitIsReadWhole) {
    // The key's last byte is the last byte allowed, which shows the limit is inclusive.
    const auto prefs =
        ReadPreferencesFile(WriteFile(kPrefsFileName, Padded(kPrefsMaxBytes - 15, "showBrushParams")));
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->showBrushParams);
}

TEST_F(PreferencesFile, CrLfLinesGiveCleanValue) {
    const auto prefs =
        ReadPreferencesFile(WriteFile(kPrefsFileName, "defaultCachePath D:\\Paint\r\nshowBrushParams\r\n"));
    ASSERT_TRUE(prefs.has_value());
    EXPECT_EQ(prefs->defaultCachePath, "D:\\Paint");
    EXPECT_TRUE(prefs->showBrushParams);
}

}  // namespace

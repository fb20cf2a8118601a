/*
 * Checks the plugin's path helpers: turning the host's UTF-16 path into a UTF-8 string, cutting a
 * path down to its folder with a given set of separators, adding the resources folder for the
 * build platform, and copying into a fixed char buffer. Each helper is tested on its own with
 * literal inputs.
 */
#include "shell/TavrinPluginPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Guards the old narrowing to the low byte: U+0141 and U+0041 must not name the same folder.
TEST(PluginPaths, NonAsciiFolderIsKept) {
    EXPECT_EQ(PluginPathFromHost(u"/Users/\u0141ukasz/Daubrix.plugin"),
              "/Users/\xC5\x81ukasz/Daubrix.plugin");
    EXPECT_NE(PluginPathFromHost(u"/\u0141"), PluginPathFromHost(u"/A"));
    // The view is 9 units long, so the NUL and the bytes after it lie inside it. The expected
    // "/a/b" shows the conversion stops at the first NUL, not at the view's end.
    EXPECT_EQ(PluginPathFromHost(std::u16string_view(u"/a/b\0junk", 9)), "/a/b");
}

TEST(PluginPaths, FolderFromPath) {
    struct Case {
        const char* name;
        std::string_view path;
        std::string_view separators;
        std::string_view folder;
    };
    const Case cases[] = {
        {"mac bundle", "/Applications/Effects/Daubrix.plugin", "/", "/Applications/Effects/"},
        {"mac bundle with trailing slash", "/Applications/Effects/Daubrix.plugin/", "/",
         "/Applications/Effects/"},
        {"windows file", "C:\\Program Files\\Adobe\\Plug-ins\\Daubrix.aex", "\\/",
         "C:\\Program Files\\Adobe\\Plug-ins\\"},
        {"windows renamed file", "C:\\P\\Daubrix_v2 (copy).aex", "\\/", "C:\\P\\"},
        {"windows forward slashes", "C:/P/Daubrix.aex", "\\/", "C:/P/"},
        {"backslash is a name byte on mac", "/Vol/a\\b/Daubrix.plugin", "/", "/Vol/a\\b/"},
        {"no separator", "Daubrix.aex", "\\/", ""},
        {"empty", "", "/", ""},
    };
    // Each expected folder keeps its trailing separator. A trailing slash drops the bundle name
    // before it, not the empty name after it. A path with no listed separator, or an empty path,
    // gives an empty folder. A backslash separates only when it is in the separators.
    for (const Case& c : cases) EXPECT_EQ(PluginFolderFromPath(c.path, c.separators), c.folder) << c.name;
}

TEST(PluginPaths, ResourcesFolderOfThisPlatform) {
#ifdef _WIN32
    EXPECT_EQ(ResourcesFolder("C:\\P\\"), "C:\\P\\Resources\\");
#else
    // Outside Windows the resources sit inside the bundle, so the bundle name and
    // Contents/Resources are added to the folder.
    EXPECT_EQ(ResourcesFolder("/P/"), "/P/Daubrix.plugin/Contents/Resources/");
#endif
}

TEST(PluginPaths, CopyToFixedRefusesWhatDoesNotFit) {
    char buffer[8];
    // Filling with 'z' makes a missing terminator show up in the string checks.
    std::memset(buffer, 'z', sizeof(buffer));
    EXPECT_TRUE(CopyToFixed(buffer, "1234567"));  // seven bytes and the NUL fill it exactly
    EXPECT_STREQ(buffer, "1234567");
    // Eight bytes plus the NUL need nine. The copy fails and, as the next check shows, leaves an
    // empty string rather than a cut-off prefix.
    EXPECT_FALSE(CopyToFixed(buffer, "12345678"));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(CopyToFixed(buffer, ""));
    // A size of zero has no room even for the NUL, so a single byte is refused.
    EXPECT_FALSE(CopyToFixed(buffer, 0, "a"));

    // Nothing is written past the buffer: the guard bytes around it stay as they were.
    char guarded[12];
    std::memset(guarded, 'g', sizeof(guarded));
    // The buffer is indices 2 to 9, with guards at 0-1 and 10-11. The failed copy writes only the
    // NUL at index 2, and index 3 keeps its 'g'.
    EXPECT_FALSE(CopyToFixed(guarded + 2, 8, std::string(100, 'x')));
    EXPECT_EQ(guarded[2], '\0');
    EXPECT_EQ(guarded[3], 'g');
    EXPECT_TRUE(CopyToFixed(guarded + 2, 8, "abcdefg"));
    // Seven bytes and the NUL fill indices 2 to 9 exactly, so both neighbours stay 'g'.
    EXPECT_EQ(guarded[10], 'g');
    EXPECT_EQ(guarded[1], 'g');
}

}  // namespace

/*
 * Tests the plugin's global data. It checks the defaults of a new my_global_data and the
 * conversion of the host's UTF-16 plugin path into a UTF-8 path and folder. It also checks reading
 * the preferences file and the shortcut file from the plugin folder. The file tests use
 * ShellTempFolder and point pluginFolder at their own fresh folder, so the loaders read only what
 * that test wrote.
 */
#include "shell/TavrinGlobalData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ShellTestFiles.h"
#include "shell/TavrinPluginPaths.h"

namespace {

TEST(GlobalData, StartsEmptyWithDefaults) {
    my_global_data data;
    EXPECT_EQ(data.pluginID, 0);
    EXPECT_STREQ(data.pluginPath, "");
    EXPECT_STREQ(data.prefsPath, "");
    EXPECT_STREQ(data.brushFolder, "");
    for (const auto& icon : data.toolIcons) EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(data.cursorHandler, nullptr);
    EXPECT_EQ(data.sessionMemHandler, nullptr);
    EXPECT_EQ(data.stateArbHandler, nullptr);
    EXPECT_EQ(data.keyframeArbHandler, nullptr);
    EXPECT_EQ(data.frameStore, nullptr);
    EXPECT_EQ(data.fillStore, nullptr);
    EXPECT_EQ(data.glimmetStore, nullptr);
    EXPECT_EQ(data.brushStore, nullptr);
    EXPECT_EQ(data.updateLabel, "Check for update");
    EXPECT_TRUE(data.defaultCachePath.empty());
    EXPECT_TRUE(data.pluginFolder.empty());
    // The default shortcut table holds seven entries before any file is read.
    EXPECT_EQ(data.shortcuts.Entries().size(), 7u);
    EXPECT_TRUE(data.hideBrushParams);
}

TEST(GlobalData, PluginPathsFromHost) {
    my_global_data data;
    // É is written as the two UTF-8 bytes C3 89, and the folder keeps its trailing separator.
    SetPluginPaths(data, u"/Library/Plug-ins/\u00c9ffets/Daubrix.plugin");
    EXPECT_STREQ(data.pluginPath,
                 "/Library/Plug-ins/\xC3\x89"
                 "ffets/Daubrix.plugin");
    EXPECT_EQ(data.pluginFolder,
              "/Library/Plug-ins/\xC3\x89"
              "ffets/");
}

TEST(GlobalData, OverlongPluginPathIsRefusedNotCut) {
    my_global_data data;
    // The path is longer than kPluginPathSize, so the fixed-size pluginPath stays empty rather
    // than being cut. The string pluginFolder still takes the whole folder: "/", then
    // kPluginPathSize letters, then "/", which is kPluginPathSize + 2 characters.
    const std::u16string longPath = u"/" + std::u16string(kPluginPathSize, u'a') + u"/Daubrix.plugin";
    SetPluginPaths(data, longPath);
    EXPECT_STREQ(data.pluginPath, "");
    EXPECT_EQ(data.pluginFolder.size(), kPluginPathSize + 2);
}

using GlobalDataFiles = ShellTempFolder;

TEST_F(GlobalDataFiles, MissingPreferencesKeepDefaults) {
    my_global_data data;
    data.pluginFolder = FolderWithSeparator();
    // With no preferences file the result is empty and every field keeps its default.
    EXPECT_FALSE(LoadPreferences(data).has_value());
    EXPECT_STREQ(data.prefsPath, "");
    EXPECT_TRUE(data.hideBrushParams);
    EXPECT_TRUE(data.defaultCachePath.empty());
}

TEST_F(GlobalDataFiles, PreferencesApplied) {
    // Both "key=value" and "key value" forms appear in the file, and showBrushParams appears with
    // no value. The test expects that flag to clear hideBrushParams and prefsPath to name the file
    // that was read.
    WriteFile(kPrefsFileName, "defaultCachePath=/cache/here\ndynamicUpdate 1\nshowBrushParams\ndebugLog 1\n");
    my_global_data data;
    data.pluginFolder = FolderWithSeparator();
    const auto prefs = LoadPreferences(data);
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->debugLog);
    EXPECT_EQ(std::string(data.prefsPath), PathOf(kPrefsFileName));
    EXPECT_EQ(data.defaultCachePath, "/cache/here");
    EXPECT_FALSE(data.hideBrushParams);
}

TEST_F(GlobalDataFiles, DynamicUpdateOffEmptiesPrefsPathAndCachePathSetStays) {
    WriteFile(kPrefsFileName, "defaultCachePath=/other\ndynamicUpdate=1\n");
    my_global_data data;
    data.pluginFolder = FolderWithSeparator();
    // A cache path that is already set is kept over the one in the file.
    data.defaultCachePath = "/already";
    ASSERT_TRUE(LoadPreferences(data).has_value());
    EXPECT_STREQ(data.prefsPath, "");
    EXPECT_EQ(data.defaultCachePath, "/already");
    EXPECT_TRUE(data.hideBrushParams);
}

// Guards the end-of-text key that used to end global setup with an out-of-range error.
TEST_F(GlobalDataFiles, CachePathKeyAtEndOfFileDoesNotThrow) {
    // The cache-path key is the last word, with nothing after it: the path stays empty while
    // dynamicUpdate 1 still fills prefsPath.
    WriteFile(kPrefsFileName, "dynamicUpdate 1 defaultCachePath");
    my_global_data data;
    data.pluginFolder = FolderWithSeparator();
    EXPECT_NO_THROW(LoadPreferences(data));
    EXPECT_TRUE(data.defaultCachePath.empty());
    EXPECT_STRNE(data.prefsPath, "");
}

TEST_F(GlobalDataFiles, ShortcutsFromPluginFolder) {
    // A single valid entry replaces all seven defaults.
    WriteFile(kShortcutFileName, R"([{"type":"refresh","key":"r"}])");
    my_global_data data;
    data.pluginFolder = FolderWithSeparator();
    LoadKeyboardShortcuts(data);
    ASSERT_EQ(data.shortcuts.Entries().size(), 1u);
    EXPECT_EQ(data.shortcuts.Entries()[0].op, kShortcutOpRefresh);
}

}  // namespace

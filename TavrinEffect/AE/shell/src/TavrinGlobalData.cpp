/*
 * Fills the shared global record from the plug-in's location. LoadPreferences and
 * LoadKeyboardShortcuts build their file paths from pluginFolder, which SetPluginPaths sets, so
 * SetPluginPaths comes first. The preferences path is kept only when dynamic update is on, and a
 * default cache path already set is not replaced.
 */
#include "shell/TavrinGlobalData.h"

#include "shell/TavrinPluginPaths.h"

void SetPluginPaths(my_global_data& data, std::u16string_view hostPath) {
    const std::string path = PluginPathFromHost(hostPath);
    CopyToFixed(data.pluginPath, path);
    data.pluginFolder = PluginFolderFromPath(path);
}

std::optional<TavrinPreferences> LoadPreferences(my_global_data& data) {
    const std::string path = data.pluginFolder + std::string(kPrefsFileName);
    const auto prefs = ReadPreferencesFile(path);
    const bool keepPath = prefs && prefs->dynamicUpdate;
    CopyToFixed(data.prefsPath, keepPath ? std::string_view(path) : std::string_view());
    if (!prefs) return prefs;
    if (data.defaultCachePath.empty() && prefs->defaultCachePath)
        data.defaultCachePath = *prefs->defaultCachePath;
    if (prefs->showBrushParams) data.hideBrushParams = false;
    return prefs;
}

void LoadKeyboardShortcuts(my_global_data& data) {
    data.shortcuts.GetFromFile(data.pluginFolder + std::string(kShortcutFileName));
}

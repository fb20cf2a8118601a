#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Paths the effect derives from its own file at global setup. All paths are UTF-8 text.

/// Names beside the plug-in file.
inline constexpr std::string_view kLogFileName = "DaubrixLog.txt";
inline constexpr std::string_view kTabletServerAppName = "Vendrel_graphic_pen_helper.app";
/// The icons' folder: inside the bundle on macOS, a folder beside the plug-in file on Windows.
inline constexpr std::string_view kBundleName = "Daubrix.plugin";
inline constexpr std::string_view kBundleResourcesFolder = "/Contents/Resources/";
inline constexpr std::string_view kWindowsResourcesFolder = "Resources\\";

/// Path separators of this platform: Windows takes both slashes, macOS only "/".
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

/// Copies `text` and a terminating NUL into `buffer` of `size` bytes when it fits. A text that does not
/// fit is refused: the buffer becomes empty (a cut path would name another file) and false is returned.
bool CopyToFixed(char* buffer, size_t size, std::string_view text);

template <size_t N>
bool CopyToFixed(char (&buffer)[N], std::string_view text) {
    return CopyToFixed(buffer, N, text);
}

/// The host's UTF-16 plug-in path as UTF-8 (every character kept, not narrowed to its low byte).
std::string PluginPathFromHost(std::u16string_view hostPath);

/// The folder holding the plug-in: the path up to and including its last separator (of
/// `kPathSeparators`); a trailing separator, as a bundle path may carry, is cut first. Empty without one.
std::string PluginFolderFromPath(std::string_view pluginPath, std::string_view separators = kPathSeparators);

/// The folder of the tool icons for the plug-in folder, in this platform's form.
std::string ResourcesFolder(std::string_view pluginFolder);

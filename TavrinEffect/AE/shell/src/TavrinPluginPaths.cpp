/*
 * Derives the plugin folder and its resources folder from the host's UTF-16 plugin path, and
 * copies text into fixed character buffers, which end with a NUL whenever their size is not zero.
 */
#include "shell/TavrinPluginPaths.h"

#include <cstring>

#include "foundation/OXLD_TextEncoding.h"

// Text that cannot fit together with its terminator leaves the buffer empty and returns false.
bool CopyToFixed(char* buffer, size_t size, std::string_view text) {
    if (size == 0) return false;
    if (text.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

std::string PluginPathFromHost(std::u16string_view hostPath) {
    // The host hands a NUL-terminated text; nothing after the NUL belongs to the path.
    return OX_UTF16ToUTF8(hostPath.substr(0, hostPath.find(u'\0')));
}

std::string PluginFolderFromPath(std::string_view pluginPath, std::string_view separators) {
    std::string_view path = pluginPath;
    // One trailing separator is dropped first, so "C:/fx/Tav/" gives "C:/fx/", and a path with no
    // separator gives an empty folder.
    if (!path.empty() && separators.find(path.back()) != std::string_view::npos) path.remove_suffix(1);
    const size_t last = path.find_last_of(separators);
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string ResourcesFolder(std::string_view pluginFolder) {
    std::string folder(pluginFolder);
#ifdef _WIN32
    folder += kWindowsResourcesFolder;
#else
    folder += kBundleName;
    folder += kBundleResourcesFolder;
#endif
    return folder;
}

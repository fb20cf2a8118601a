#include "shell/TavrinFileText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::optional<std::filesystem::path> PathFromUtf8(std::string_view utf8Path) {
    try {
        const std::u8string_view units(reinterpret_cast<const char8_t*>(utf8Path.data()), utf8Path.size());
        return std::filesystem::path(units);
    } catch (const std::exception&) {
        // Bytes that are not UTF-8 name no file on Windows.
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> ReadFilePrefix(std::string_view utf8Path, size_t maxBytes, TavrinFileMode mode) {
    const auto path = PathFromUtf8(utf8Path);
    if (!path) return std::nullopt;
    std::error_code error;
    // Only a regular file: opening a FIFO would wait for a writer forever, and a folder holds no text.
    if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
    const auto openMode = mode == TavrinFileMode::Binary ? std::ios::in | std::ios::binary : std::ios::in;
    std::ifstream file(*path, openMode);
    if (!file) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

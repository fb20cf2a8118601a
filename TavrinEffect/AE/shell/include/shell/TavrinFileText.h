#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// How a settings file is opened: text mode is the C library's "r" (on Windows, CR LF reads as LF).
enum class TavrinFileMode { Text, Binary };

/// Reads at most `maxBytes` from the start of the file at `utf8Path` (UTF-8 on every platform, so a
/// folder with non-ASCII letters opens on Windows too). Returns nullopt when the file cannot be opened or
/// is no regular file (a FIFO, a device, a folder).
/// Thread-safe.
std::optional<std::string> ReadFilePrefix(std::string_view utf8Path, size_t maxBytes, TavrinFileMode mode);

// The identifier a data file's name carries: the decimal digits between the last separator and the
// next '.', as in "/cache/12345.tqf" or "C:\cache\cache_987.tqp".
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

/// The separators before the digits: '/' on macOS, '\' on Windows, '_' on both.
enum class PathSeparators { MacOS, Windows };

constexpr PathSeparators NativePathSeparators() {
#ifdef _WIN32
    return PathSeparators::Windows;
#else
    return PathSeparators::MacOS;
#endif
}

/// The identifier in the path's file name, or 0 (no identifier) when the path has fewer than 5 units,
/// the digits are missing, a unit before the '.' is not a digit, or the number does not fit 64 bits.
uint64_t ParseUIDFromPath(std::u16string_view path, PathSeparators separators);

}  // namespace tavrin

/*
 * Reads a decimal identifier from a path: the digits after the last separator or underscore, up to
 * the first dot or the path's end. A path under five units, an empty digit run, any non-digit, or
 * a value beyond uint64_t all give 0.
 */
#include "parsers/TavrinParserUID.h"

#include <limits>

namespace tavrin {

namespace {

// Shorter paths cannot hold a digit and an extension.
constexpr std::size_t kShortestPath = 5;

bool IsSeparator(char16_t unit, PathSeparators separators) {
    return unit == u'_' || unit == (separators == PathSeparators::MacOS ? u'/' : u'\\');
}

}  // namespace

uint64_t ParseUIDFromPath(std::u16string_view path, PathSeparators separators) {
    if (path.size() < kShortestPath) return 0;
    std::size_t start = 0;
    // Scanning from the end makes the last separator win; with none, start stays 0 and the whole
    // path is read.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1], separators)) {
            start = i;
            break;
        }
    }
    uint64_t uid = 0;
    std::size_t i = start;
    for (; i < path.size() && path[i] != u'.'; ++i) {
        if (path[i] < u'0' || path[i] > u'9') return 0;
        const uint64_t digit = uint64_t(path[i] - u'0');
        // Checked before multiplying: 1844674407370955161 followed by 5 passes, but followed by 6
        // exceeds (max − 6) / 10 and gives 0.
        if (uid > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
        uid = uid * 10 + digit;
    }
    return i == start ? 0 : uid;
}

}  // namespace tavrin

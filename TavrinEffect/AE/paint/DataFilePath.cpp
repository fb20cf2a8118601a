/*
 * Builds the path a data file is written to: CacheDataFolder reads the user's folder text,
 * DataFileName makes the name from the identifier and the extension of its kind's row, and
 * TavrinDataFilePath joins them, using the default folder when the chosen one is empty. A kind
 * with no row gives an empty name and so an empty path.
 */
#include "DataFilePath.h"

#include <charconv>
#include <cstring>

#include "TavrinEntityTypes.h"

namespace tavrin {

std::string_view CacheDataFolder(const TavrinCacheData& cacheData) {
    // The search is bounded by the buffer, so a buffer with no zero is read as all 1,024 bytes.
    const char* end = static_cast<const char*>(std::memchr(cacheData.path, 0, sizeof(cacheData.path)));
    return {cacheData.path, end ? size_t(end - cacheData.path) : sizeof(cacheData.path)};
}

std::string DataFileName(uint64_t identifier, int32_t kind) {
    const TavrinEntityKindInfo* row = FindEntityKind(kind);
    if (!row) return {};
    // Twenty digits hold the largest uint64_t, so to_chars always fits; identifier 42 of a kind
    // with extension ".tqf" gives "42.tqf".
    char digits[20];  // 18446744073709551615 is the longest
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), identifier);
    std::string name(digits, end.ptr);
    name += row->extension;
    return name;
}

std::string JoinDataFilePath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    return path;
}

void GetTavrinCachePath(std::string& out, const TavrinCacheData* cacheData) {
    const std::string_view chosen = cacheData ? CacheDataFolder(*cacheData) : std::string_view();
    out = chosen.empty() ? DefaultTavrinCachePath() : std::string(chosen);
}

std::string TavrinDataFilePath(const TavrinCacheData* cacheData, uint64_t identifier, int32_t kind) {
    const std::string name = DataFileName(identifier, kind);
    if (name.empty()) return {};
    std::string folder;
    GetTavrinCachePath(folder, cacheData);
    return JoinDataFilePath(folder, name);
}

}  // namespace tavrin

// Where data files live and what they are called: <data folder><separator><identifier in unsigned
// decimal><extension>, e.g. "/data/Daubrix/FrameCache/18446744073709551615.tqf". The identifier part is
// what the stores read back from a path, so the name rule is part of the project format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// The data folder that the user chose for an effect instance: a zero-terminated UTF-8 text of at most
/// 1,023 bytes; empty means the default folder.
struct TavrinCacheData {
    char path[1024] = {};
};
static_assert(sizeof(TavrinCacheData) == 1024);

/// The folder text of cache data, read only up to its 1,024 bytes even when no zero ends it.
std::string_view CacheDataFolder(const TavrinCacheData& cacheData);

/// "<identifier><extension>" for an entity of `kind`; empty for a value that names no kind.
std::string DataFileName(uint64_t identifier, int32_t kind);

/// `folder` and `name` joined by one separator (none added when the folder already ends in one).
std::string JoinDataFilePath(std::string_view folder, std::string_view name);

/// The data folder: the folder of the cache data when it is not empty (returned unchanged, not created);
/// otherwise the default folder of this platform, created with its parents when missing (a failure to
/// create it is not reported here: writing into it reports it). `cacheData` may be null.
void GetTavrinCachePath(std::string& out, const TavrinCacheData* cacheData);

/// The path that an entity of `kind` is written to when it has none yet: the data folder of its cache
/// data (see GetTavrinCachePath) joined with DataFileName. Empty for a value that names no kind.
std::string TavrinDataFilePath(const TavrinCacheData* cacheData, uint64_t identifier, int32_t kind);

/// The default data folder of this platform, created with its parents when missing.
std::string DefaultTavrinCachePath();

}  // namespace tavrin

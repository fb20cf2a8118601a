// A test program's own fsync, which sees every flush of the process: the file or folder flushed and
// whether a watched path existed at that moment; a flush of a chosen file fails as a disk error would.
// Include it in one file of the program. A plug-in the program loads binds to it when the program exports
// it (-Wl,--export-dynamic-symbol=fsync). POSIX only.
#pragma once

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

struct FlushSeen {
    std::string target;
    bool watchedThere = false;
};

namespace flushwatch {
inline std::mutex g_mutex;
inline std::string g_watchedPath;
inline std::string g_failingTarget;
inline std::vector<FlushSeen> g_flushes;
inline std::function<void()> g_atFailure;
inline int g_failure = EIO;
}  // namespace flushwatch

extern "C" int fsync(int fd) {
    using namespace flushwatch;
    static const auto systemFsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    std::error_code error;
    const std::string target =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_watchedPath.empty())
            g_flushes.push_back({target, std::filesystem::exists(g_watchedPath, error)});
        if (!g_failingTarget.empty() && target == g_failingTarget) {
            if (g_atFailure) g_atFailure();
            errno = g_failure;
            return -1;
        }
    }
    return systemFsync(fd);
}

/// Watches one path while it lives: the flushes made meanwhile are kept, and a flush of `failing` fails with
/// the error number `failure` (a disk error, or ENOSPC for a full disk), after `atFailure` has run (what
/// another process does at that moment).
class FlushWatch {
  public:
    explicit FlushWatch(const std::string& path, const std::string& failing = "",
                        std::function<void()> atFailure = {}, int failure = EIO) {
        const std::lock_guard<std::mutex> lock(flushwatch::g_mutex);
        flushwatch::g_watchedPath = path;
        flushwatch::g_failingTarget = failing;
        flushwatch::g_atFailure = std::move(atFailure);
        flushwatch::g_failure = failure;
        flushwatch::g_flushes.clear();
    }
    ~FlushWatch() {
        const std::lock_guard<std::mutex> lock(flushwatch::g_mutex);
        flushwatch::g_watchedPath.clear();
        flushwatch::g_failingTarget.clear();
        flushwatch::g_atFailure = {};
    }
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;
    std::vector<FlushSeen> Seen() const {
        const std::lock_guard<std::mutex> lock(flushwatch::g_mutex);
        return flushwatch::g_flushes;
    }
};

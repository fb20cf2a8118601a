/*
 * Chooses the per-user folder for runtime files and makes names specific to the session tag.
 * UserRuntimeFolder prefers an absolute XDG_RUNTIME_DIR that passes the private-folder check.
 * Failing that, it creates /tmp/daubrix-<euid> with mode 0700 and rejects it if it fails the same
 * check. SessionScopedName appends the tag from the environment only after limiting its length and
 * characters, so a tag can never add a path separator.
 */
#include "macos/Session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace macos {
namespace {

constexpr size_t kMaxTagLength = 32;

bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return false;
    // lstat does not follow a symlink, so a link to a private folder fails S_ISDIR. The 077 mask
    // requires that group and others have no access bits.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

bool IsTagCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::filesystem::path UserRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        if (IsPrivateFolder(xdg)) return xdg;
    }
    std::filesystem::path folder = "/tmp/daubrix-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::system_category(), "runtime folder");
    }
    // Another user may have made the folder first: never put our sockets where others can reach them.
    if (!IsPrivateFolder(folder)) throw std::system_error(EACCES, std::system_category(), folder.string());
    return folder;
}

std::string SessionScopedName(std::string_view name) {
    const char* tag = std::getenv(kSessionTagVariable);
    std::string scoped(name);
    if (tag == nullptr) return scoped;
    std::string_view text(tag);
    if (text.size() > kMaxTagLength) throw std::invalid_argument("session tag is too long");
    for (char c : text) {
        if (!IsTagCharacter(c))
            throw std::invalid_argument("session tag holds a character other than A-Z a-z 0-9 _ -");
    }
    // For example, name "proxies" with tag "t1" gives "proxiest1". Without the variable, the name
    // is returned unchanged.
    return scoped + std::string(text);
}

}  // namespace macos

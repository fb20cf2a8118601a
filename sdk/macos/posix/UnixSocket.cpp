/*
 * Provides the POSIX helpers that the socket-based code shares: ownership of a single descriptor,
 * errors built from errno, Unix socket addresses, a same-user check on a connected peer, and
 * creation of session folders.
 */
#include "UnixSocket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "macos/Session.h"

namespace macos::posix {

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The descriptor already held is closed before the other one is taken over. The
        // self-assignment check keeps a self-move from closing the descriptor it would then keep.
        if (m_fd >= 0) close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

std::system_error LastError(const char* what) {
    return std::system_error(errno, std::system_category(), what);
}

sockaddr_un SocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // sun_path also needs room for the terminating NUL, so a path exactly sizeof(sun_path)
    // characters long is refused.
    if (text.size() >= sizeof(address.sun_path)) {
        throw std::system_error(ENAMETOOLONG, std::system_category(), "socket path");
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool PeerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // If the peer's credentials cannot be read, the peer is treated as a different user.
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == geteuid();
}

std::filesystem::path SessionFolder(const char* name) {
    std::filesystem::path folder = UserRuntimeFolder() / SessionScopedName(name);
    // A folder that already exists is accepted as it is.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw LastError("session folder");
    return folder;
}

}  // namespace macos::posix

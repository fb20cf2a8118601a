#pragma once
// Small helpers shared by the socket-based stand-ins.

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <system_error>

namespace macos::posix {

/// Owner of one file descriptor; closes it on destruction.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

/// std::system_error of the current errno, naming what failed.
std::system_error LastError(const char* what);

/// The address of a socket file; throws std::system_error (ENAMETOOLONG) when the path does not fit.
sockaddr_un SocketAddress(const std::filesystem::path& path);

/// True when the process at the other end of a connected Unix socket runs as this user.
bool PeerIsSameUser(int socket);

/// A folder for this session's sockets inside the user's runtime folder, created 0700 when missing.
std::filesystem::path SessionFolder(const char* name);

}  // namespace macos::posix

// The anchor is a listening socket in the session's runtime folder that never accepts: a watcher's
// connection waits in its queue until the owner's process closes it (on any end of the process, by the
// system), which hangs the connection up. A socket file that refuses connections is an anchor whose owner
// has gone.
#include "macos/SessionEnd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "UnixSocket.h"
#include "macos/Session.h"

namespace macos {
namespace {

// Room for every watcher of one session (its applications) in the anchor's queue.
constexpr int kAnchorBacklog = 64;

std::filesystem::path AnchorPath() {
    return UserRuntimeFolder() / (SessionScopedName("session-anchor") + ".sock");
}

}  // namespace

std::unique_ptr<SessionAnchor> SessionAnchor::Hold() {
    posix::UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.Get() < 0) throw posix::LastError("session anchor socket");
    const std::filesystem::path path = AnchorPath();
    const sockaddr_un address = posix::SocketAddress(path);
    unlink(path.c_str());  // left by an owner that died: a fresh session tag is this process's own
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw posix::LastError("session anchor bind");
    chmod(path.c_str(), 0600);
    if (listen(listener.Get(), kAnchorBacklog) != 0) throw posix::LastError("session anchor listen");
    return std::unique_ptr<SessionAnchor>(new SessionAnchor(listener.Release(), path));
}

SessionAnchor::~SessionAnchor() {
    close(m_listener);
    unlink(m_path.c_str());
}

SessionEndWatch::SessionEndWatch() {
    try {
        // Never waits: a full queue leaves the session unwatched rather than hold up its application.
        posix::UniqueFd watch(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (watch.Get() < 0) return;
        const sockaddr_un address = posix::SocketAddress(AnchorPath());
        if (connect(watch.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            m_socket = watch.Release();
            return;
        }
        // No anchor file: a session without an owner. A file that refuses: the owner has gone.
        m_ended = errno == ECONNREFUSED;
    } catch (const std::exception&) {
        // No runtime folder, a bad session tag or a path too long for a socket: nothing to watch.
    }
}

SessionEndWatch::~SessionEndWatch() {
    if (m_socket >= 0) close(m_socket);
}

}  // namespace macos

/*
 * Runs a per-user, per-session request and reply channel over a Unix stream socket. A server first
 * claims a name by taking a non-blocking exclusive flock on a ".lock" file. Publish then binds the
 * matching ".sock" file and registers it with a RunLoop. Accept admits only peers of the same
 * user, and Serve buffers each client's bytes until whole length-prefixed selectors arrive,
 * answering each through the root object's HandleRemoteCall. A client's Lookup connects to the
 * same path, and Call sends one selector under a mutex and blocks for the fixed-size reply.
 */
#include "macos/Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "UnixSocket.h"
#include "macos/RunLoop.h"
#include "macos/Session.h"

namespace macos {
namespace {

// Request: uint8 selector length, then the selector. Reply: uint8 status (1 handled, 0 unknown
// selector), then the int64 result.
constexpr size_t kReplySize = 9;
constexpr uint8_t kHandled = 1;
// SetTimeouts applies this in both directions, so a stalled server makes a recv or send in Call
// fail after 3 s, which marks the connection broken.
constexpr int kCallTimeoutSeconds = 3;
constexpr int kListenBacklog = 16;
// Serve reads at most this much per readiness callback; longer or split requests are assembled
// across callbacks in the client's pending buffer.
constexpr size_t kReadChunk = 256;

// Server and client derive the same path from the same name, so Claim, Publish and Lookup meet on
// one socket file.
std::filesystem::path EndpointPath(std::string_view name, const char* suffix) {
    return UserRuntimeFolder() / (SessionScopedName(name) + suffix);
}

void SetTimeouts(int socket) {
    const timeval timeout{kCallTimeoutSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

// Example: a result of 5 gives status byte 1 followed by 5 as a native int64 in bytes 1 to 8;
// nullopt gives status 0 and a zero value.
std::array<std::byte, kReplySize> BuildReply(std::optional<int64_t> result) {
    std::array<std::byte, kReplySize> reply{};
    reply[0] = static_cast<std::byte>(result ? kHandled : 0);
    const int64_t value = result.value_or(0);
    std::memcpy(reply.data() + 1, &value, sizeof(value));
    return reply;
}

// Retries on EINTR and otherwise fails on an error, a receive timeout or the peer closing (recv
// returning 0); on failure `into` may hold a partial reply.
bool ReceiveExactly(int socket, std::byte* into, size_t size) {
    while (size > 0) {
        ssize_t got = recv(socket, into, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// Returns nullptr when another holder has the lock and throws on any other failure. The flock
// lasts while the descriptor stays open, which is why the server keeps it until its destructor.
// O_NOFOLLOW refuses a symlink at the lock path.
std::unique_ptr<ConnectionServer> ConnectionServer::Claim(std::string_view name) {
    const std::filesystem::path lockPath = EndpointPath(name, ".lock");
    posix::UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.Get() < 0) throw posix::LastError("connection name lock");
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        throw posix::LastError("connection name claim");
    }
    return std::unique_ptr<ConnectionServer>(
        new ConnectionServer(lock.Release(), EndpointPath(name, ".sock")));
}

ConnectionServer::ConnectionServer(int lockFd, std::filesystem::path socketPath)
    : m_lock(lockFd), m_socketPath(std::move(socketPath)) {}

ConnectionServer::~ConnectionServer() {
    Withdraw();
    close(m_lock);
}

// After it runs, m_clients is empty and m_listener is -1, so the destructor's second call does
// nothing.
void ConnectionServer::Withdraw() {
    for (auto& [client, pending] : m_clients) {
        m_loop->RemoveSource(client);
        close(client);
    }
    m_clients.clear();
    if (m_listener >= 0) {
        m_loop->RemoveSource(m_listener);
        close(m_listener);
        m_listener = -1;
        unlink(m_socketPath.c_str());  // still ours: the claim is released only in the destructor
    }
}

// Expects a successful Claim. The server keeps only pointers to root and loop, and its callbacks
// capture this, so both must outlive the published state until Withdraw.
void ConnectionServer::Publish(RemoteObject& root, RunLoop& loop) {
    posix::UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Get() < 0) throw posix::LastError("connection socket");
    const sockaddr_un address = posix::SocketAddress(m_socketPath);
    unlink(m_socketPath.c_str());  // a socket file left by a server that died; the claim says it is stale
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        throw posix::LastError("connection bind");
    }
    // Limits the socket file to its owner; Accept also checks each peer's user.
    chmod(m_socketPath.c_str(), 0600);
    if (listen(listener.Get(), kListenBacklog) != 0) throw posix::LastError("connection listen");
    m_root = &root;
    m_loop = &loop;
    m_listener = listener.Release();
    m_loop->AddSource(m_listener, [this] { Accept(); });
}

void ConnectionServer::Accept() {
    int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    if (!posix::PeerIsSameUser(client)) {
        close(client);
        return;
    }
    m_clients.emplace_back(client, std::string());
    m_loop->AddSource(client, [this, client] { Serve(client); });
}

// Example: if bytes 3,'f','o','o',5,'b' arrive, "foo" is answered and erased, then length 5 needs
// 6 bytes but only 2 are buffered, so the loop returns and keeps them for the next callback. A
// length of 0 or above kMaxSelectorLength drops the client.
void ConnectionServer::Serve(int client) {
    auto found = std::find_if(m_clients.begin(), m_clients.end(),
                              [client](const auto& c) { return c.first == client; });
    if (found == m_clients.end()) return;
    char chunk[kReadChunk];
    ssize_t got = recv(client, chunk, sizeof(chunk), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // A result of 0 is the peer's orderly close.
    if (got <= 0) return Drop(client);
    std::string& pending = found->second;
    pending.append(chunk, static_cast<size_t>(got));
    while (!pending.empty()) {
        const size_t length = static_cast<unsigned char>(pending[0]);
        if (length == 0 || length > kMaxSelectorLength) return Drop(client);
        if (pending.size() < 1 + length) return;  // the rest of the request is still on its way
        const auto reply = BuildReply(m_root->HandleRemoteCall(std::string_view(pending).substr(1, length)));
        pending.erase(0, 1 + length);
        // A short or refused non-blocking send drops the client, because a half-sent reply cannot
        // be resumed.
        if (send(client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != kReplySize)
            return Drop(client);
    }
}

// Drop invalidates the iterator held in Serve, which is why Serve returns right after calling it.
void ConnectionServer::Drop(int client) {
    m_loop->RemoveSource(client);
    close(client);
    std::erase_if(m_clients, [client](const auto& c) { return c.first == client; });
}

// Returns nullptr when nothing listens at the path or the peer is another user. A Connection must
// be owned by a shared_ptr, because RootProxy uses shared_from_this.
std::shared_ptr<Connection> Connection::Lookup(std::string_view name) {
    posix::UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.Get() < 0) throw posix::LastError("connection socket");
    const sockaddr_un address = posix::SocketAddress(EndpointPath(name, ".sock"));
    if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return nullptr;
    if (!posix::PeerIsSameUser(connection.Get())) return nullptr;
    SetTimeouts(connection.Get());
    return std::shared_ptr<Connection>(new Connection(connection.Release()));
}

Connection::~Connection() {
    close(m_socket);
}

std::shared_ptr<DistantObject> Connection::RootProxy() {
    return std::make_shared<DistantObject>(shared_from_this());
}

// Uses a zero-timeout poll. Readable data alone does not mark the connection broken, but a hangup
// or error does, and that mark is permanent.
bool Connection::IsValid() {
    std::lock_guard lock(m_mutex);
    pollfd wait{m_socket, POLLIN | POLLRDHUP, 0};
    if (poll(&wait, 1, 0) > 0 && (wait.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) m_broken = true;
    return !m_broken;
}

// The mutex keeps one thread's request and reply from interleaving with another's on the shared
// socket. Any transport failure sets m_broken, so later calls throw without touching the socket.
int64_t Connection::Call(std::string_view selector) {
    if (selector.empty() || selector.size() > kMaxSelectorLength) throw ConnectionError("bad selector");
    std::lock_guard lock(m_mutex);
    if (m_broken) throw ConnectionError("connection is invalid");
    std::string request(1, static_cast<char>(selector.size()));
    request.append(selector);
    std::array<std::byte, kReplySize> reply;
    if (send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        !ReceiveExactly(m_socket, reply.data(), reply.size())) {
        m_broken = true;
        throw ConnectionError("remote call failed");
    }
    // An unknown selector leaves the connection usable.
    if (static_cast<uint8_t>(reply[0]) != kHandled) throw ConnectionError("unknown selector");
    int64_t value = 0;
    std::memcpy(&value, reply.data() + 1, sizeof(value));
    return value;
}

}  // namespace macos

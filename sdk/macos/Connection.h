#pragma once
// Named connections between processes of one user: a server registers a root object under a name,
// clients look the name up and call the root object's methods by selector. Each call returns one
// 64-bit value. Only processes of the same user can connect.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace macos {

class RunLoop;

/// A remote call failed: the peer is gone, refused the selector or did not answer in time.
class ConnectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Longest selector a call can carry.
inline constexpr size_t kMaxSelectorLength = 64;

/// The object a server publishes. Runs on the server's run-loop thread.
class RemoteObject {
  public:
    virtual ~RemoteObject() = default;
    /// The reply to `selector`, or nullopt when the object has no such method.
    virtual std::optional<int64_t> HandleRemoteCall(std::string_view selector) = 0;
};

/// Server side of one registered name.
class ConnectionServer {
  public:
    /// Claims `name` (scoped to the session) for this process. nullptr when a live process holds it;
    /// a claim dies with its process, so a crashed server never blocks its successor.
    static std::unique_ptr<ConnectionServer> Claim(std::string_view name);
    /// Withdraws the name and drops every client.
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    /// Makes `root` reachable under the claimed name; calls are served on `loop`'s thread. Both must
    /// outlive this object. Throws std::system_error.
    void Publish(RemoteObject& root, RunLoop& loop);

    /// Stops serving: drops every client and removes the name's socket, but keeps the claim, so that
    /// the owner can still tear down what the name guards before a successor starts.
    void Withdraw();

  private:
    ConnectionServer(int lockFd, std::filesystem::path socketPath);
    void Accept();
    void Serve(int client);
    void Drop(int client);

    int m_lock;
    int m_listener = -1;
    std::filesystem::path m_socketPath;
    RemoteObject* m_root = nullptr;
    RunLoop* m_loop = nullptr;
    std::vector<std::pair<int, std::string>> m_clients;  // socket, bytes of an unfinished request
};

class DistantObject;

/// Client side of one connection.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    /// The connection registered as `name` in this session by a process of this user, or nullptr
    /// when none is listening.
    static std::shared_ptr<Connection> Lookup(std::string_view name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// The proxy of the server's root object.
    std::shared_ptr<DistantObject> RootProxy();

    /// False once the server has gone or a call has failed.
    bool IsValid();

    /// Calls `selector` on the root object and waits (at most a few seconds) for its reply. Throws
    /// ConnectionError. Thread-safe.
    int64_t Call(std::string_view selector);

  private:
    explicit Connection(int socket) : m_socket(socket) {}

    std::mutex m_mutex;
    int m_socket;
    bool m_broken = false;
};

/// Proxy of a remote object; keeps its connection alive.
class DistantObject {
  public:
    explicit DistantObject(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}
    int64_t Call(std::string_view selector) { return m_connection->Call(selector); }

  private:
    std::shared_ptr<Connection> m_connection;
};

}  // namespace macos

// Named connections: claiming a name, calls and replies, and what a client sees when the server goes.

#include "macos/Connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "SessionForTest.h"
#include "macos/RunLoop.h"

namespace {

constexpr const char* kName = "connection_test";

// Root object for the tests: Increment returns the raised count, Value the current one, and any
// other selector returns nullopt, which the client sees as ConnectionError.
class Counter : public macos::RemoteObject {
  public:
    std::optional<int64_t> HandleRemoteCall(std::string_view selector) override {
        if (selector == "Increment") return ++m_value;
        if (selector == "Value") return m_value;
        return std::nullopt;
    }

  private:
    int64_t m_value = 0;
};

// Serves a Counter under kName on a thread of its own until Stop().
class ServerThread {
  public:
    // The name is claimed on the calling thread, so a taken name throws here. The constructor
    // returns only after Publish, so a Lookup made right after finds the object.
    ServerThread() {
        if (pipe(m_stop) != 0) throw std::runtime_error("pipe");
        m_server = macos::ConnectionServer::Claim(kName);
        if (!m_server) throw std::runtime_error("name taken");
        m_thread = std::thread([this] {
            macos::RunLoop loop;
            // A byte written to the pipe's write end by Stop makes this source stop the loop,
            // which ends Run.
            loop.AddSource(m_stop[0], [&loop] { loop.Stop(); });
            m_server->Publish(m_counter, loop);
            m_published = true;
            loop.Run();
            m_server.reset();  // while the loop still exists
        });
        while (!m_published) std::this_thread::yield();
    }
    ~ServerThread() { Stop(); }
    // Returns at once once the thread is joined, so the destructor after an explicit Stop does
    // nothing more.
    void Stop() {
        if (!m_thread.joinable()) return;
        [[maybe_unused]] auto written = write(m_stop[1], "x", 1);
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
    }

  private:
    // Pipe ends: the loop watches the read end, and Stop writes to the other.
    int m_stop[2];
    Counter m_counter;
    std::unique_ptr<macos::ConnectionServer> m_server;
    // Atomic because the server thread sets it while the constructor polls it.
    std::atomic<bool> m_published{false};
    std::thread m_thread;
};

TEST(Connection, LookupWithoutServerFindsNothing) {
    SessionForTest session;
    EXPECT_EQ(macos::Connection::Lookup(kName), nullptr);
}

TEST(Connection, OneClaimPerNameUntilItsOwnerLetsGo) {
    SessionForTest session;
    auto first = macos::ConnectionServer::Claim(kName);
    ASSERT_NE(first, nullptr);
    // A second claim fails while the first is held; resetting the first releases the name.
    EXPECT_EQ(macos::ConnectionServer::Claim(kName), nullptr);
    first.reset();
    EXPECT_NE(macos::ConnectionServer::Claim(kName), nullptr);
}

TEST(Connection, CallsReachTheRootObjectInOrder) {
    SessionForTest session;
    ServerThread server;
    auto connection = macos::Connection::Lookup(kName);
    ASSERT_NE(connection, nullptr);
    auto proxy = connection->RootProxy();
    EXPECT_EQ(proxy->Call("Increment"), 1);
    EXPECT_EQ(proxy->Call("Increment"), 2);
    auto other = macos::Connection::Lookup(kName);
    ASSERT_NE(other, nullptr);
    // Both connections reach the same Counter, so Value reports the two increments made through
    // the proxy.
    EXPECT_EQ(other->Call("Value"), 2) << "clients share the one root object";
    EXPECT_TRUE(connection->IsValid());
}

TEST(Connection, UnknownSelectorThrowsButKeepsTheConnection) {
    SessionForTest session;
    ServerThread server;
    auto connection = macos::Connection::Lookup(kName);
    ASSERT_NE(connection, nullptr);
    // Each failed call leaves the count unchanged, so the later Increment still returns 1.
    EXPECT_THROW(connection->Call("Explode"), macos::ConnectionError);
    EXPECT_THROW(connection->Call(std::string(macos::kMaxSelectorLength + 1, 'a')), macos::ConnectionError);
    EXPECT_TRUE(connection->IsValid());
    EXPECT_EQ(connection->Call("Increment"), 1);
}

TEST(Connection, ServerGoneMakesTheConnectionInvalid) {
    SessionForTest session;
    // Declared outside the block so the connection outlives the server, which stops when the block
    // ends.
    std::shared_ptr<macos::Connection> connection;
    {
        ServerThread server;
        connection = macos::Connection::Lookup(kName);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->Call("Increment"), 1);
    }
    EXPECT_FALSE(connection->IsValid());
    EXPECT_THROW(connection->Call("Value"), macos::ConnectionError);
    EXPECT_EQ(macos::Connection::Lookup(kName), nullptr) << "the name is withdrawn";
}

}  // namespace

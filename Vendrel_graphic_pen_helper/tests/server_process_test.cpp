// The server program in a process of its own, read through shared memory by this one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PenHelperTestKit.h"
#include "TabletRecordMapping.h"
#include "TabletServerData.h"
#include "macos/Connection.h"
#include "macos/EventMonitor.h"

namespace {

using namespace std::chrono_literals;
using macos::Event;
using macos::EventType;

// Only a hang takes this long, however loaded the machine.
constexpr auto kWait = 30s;

// A tablet point whose every value follows from n, so that a reader can tell a torn record.
Event NumberedPoint(int n) {
    Event event;
    event.type = EventType::kTabletPoint;
    event.subtype = macos::EventSubtype::kTabletPoint;
    event.absoluteX = n;
    event.absoluteY = 2 * n;
    event.pressure = static_cast<float>(n) / 1e6f;
    event.tiltX = -event.pressure;
    event.tiltY = event.pressure / 2;
    return event;
}

bool Consistent(const OXLD_TabletServerData& record) {
    if (record.x == 0) return record.y == 0 && record.pressure == 0;
    const float pressure = record.x / 1e6f;
    return record.inUse == 1 && record.y == 2 * record.x && record.pressure == pressure &&
           record.tiltX == -pressure && record.tiltY == pressure / 2;
}

OXLD_TabletServerData Read(const TabletRecordMapping& mapping) {
    OXLD_TabletServerData record;
    EXPECT_TRUE(ReadTabletRecord(mapping.Record(), record));
    return record;
}

class ServerProcessTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Starts the server and waits until it answers on its connection.
    pid_t StartServer() {
        const pid_t pid = pentest::StartServerChild();
        children.push_back(pid);
        EXPECT_TRUE(pentest::WaitUntil(
            [] { return macos::Connection::Lookup(kTabletConnectionName) != nullptr; }, kWait));
        return pid;
    }
    // Ends a child the test has finished with; its wait status.
    std::optional<int> Reap(pid_t pid, std::chrono::duration<double> wait) {
        auto status = pentest::WaitForChild(pid, wait);
        if (status) std::erase(children, pid);
        return status;
    }
    // A read may give up while the server is still applying a burst of events (the reader's bound is short
    // and the writer busy), so a read that gives up is one more poll, not a fault.
    bool PublishedX(const TabletRecordMapping& mapping, float x) {
        return pentest::WaitUntil(
            [&] {
                OXLD_TabletServerData record;
                return ReadTabletRecord(mapping.Record(), record) && record.x == x;
            },
            kWait);
    }

    pentest::PenTestSession session;
    std::vector<pid_t> children;
};

// The server applies a million events while readers copy the record at full speed: every copy is
// one whole record, and each reader sees the values only move forward.
TEST_F(ServerProcessTest, MillionEventsWhileClientsRead) {
    constexpr int kEvents = 1000000;
    constexpr int kChunk = 10000;
    const pid_t server = StartServer();
    auto mapping = TabletRecordMapping::Open(TabletSharedMemoryName());
    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, backwards{0}, reads{0};
    auto reader = [&] {
        float last = 0;
        OXLD_TabletServerData record;
        while (!done.load()) {
            if (!ReadTabletRecord(mapping->Record(), record)) continue;
            ++reads;
            if (!Consistent(record)) ++torn;
            if (record.x < last) ++backwards;
            last = record.x;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) readers.emplace_back(reader);
    std::vector<Event> chunk;
    for (int first = 1; first <= kEvents; first += kChunk) {
        chunk.clear();
        for (int n = first; n < first + kChunk; ++n) chunk.push_back(NumberedPoint(n));
        ASSERT_EQ(macos::PostGlobalEvents(chunk), 1u);
    }
    const bool reachedLast = PublishedX(*mapping, static_cast<float>(kEvents));
    done = true;
    for (auto& thread : readers) thread.join();
    EXPECT_TRUE(reachedLast);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GT(reads.load(), 0);

    kill(server, SIGTERM);
    const auto status = Reap(server, kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(macos::Connection::Lookup(kTabletConnectionName), nullptr) << "the name is withdrawn";
    EXPECT_THROW(TabletRecordMapping::Open(TabletSharedMemoryName()), TabletRecordError)
        << "the record is removed";
}

// Guards a restart after a crash: the killed server's record (left mid-write here) and socket file
// must not reach the new server's clients.
TEST_F(ServerProcessTest, RestartOverAStaleRecordComesUpZeroed) {
    const pid_t crashed = StartServer();
    auto before = TabletRecordMapping::Open(TabletSharedMemoryName());
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{NumberedPoint(9)}), 1u);
    ASSERT_TRUE(PublishedX(*before, 9));
    kill(crashed, SIGKILL);
    ASSERT_TRUE(Reap(crashed, kWait).has_value());
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object stale(bip::open_only, TabletSharedMemoryName().c_str(), bip::read_write);
        bip::mapped_region region(stale, bip::read_write);
        std::memset(region.get_address(), 0xA5, kTabletRecordSize);  // odd sequence, garbage fields
    }

    StartServer();
    auto after = TabletRecordMapping::Open(TabletSharedMemoryName());
    const OXLD_TabletServerData record = Read(*after);
    EXPECT_EQ(record.sequence % 2, 0u);
    EXPECT_EQ(record.inUse, 0);
    EXPECT_EQ(record.x, 0.0f);
    EXPECT_EQ(record.eraser, 0);
    EXPECT_EQ(record.lastDownTime, 0);
    EXPECT_EQ(record.lastUpTime, 0);
}

// Guards the orphaned record: a second server must leave the running server's record in place.
TEST_F(ServerProcessTest, SecondServerLeavesTheLiveRecordAlone) {
    StartServer();
    auto live = TabletRecordMapping::Open(TabletSharedMemoryName());
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{NumberedPoint(5)}), 1u);
    ASSERT_TRUE(PublishedX(*live, 5));

    const pid_t second = pentest::StartServerChild();
    children.push_back(second);
    const auto status = Reap(second, kWait);
    ASSERT_TRUE(status.has_value()) << "the second server quits";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    auto reopened = TabletRecordMapping::Open(TabletSharedMemoryName());
    EXPECT_EQ(Read(*reopened).x, 5.0f) << "the name still holds the live record";
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{NumberedPoint(6)}), 1u);
    EXPECT_TRUE(PublishedX(*reopened, 6));
    EXPECT_EQ(Read(*live).x, 6.0f);
    auto connection = macos::Connection::Lookup(kTabletConnectionName);
    ASSERT_NE(connection, nullptr);
    EXPECT_NO_THROW(connection->Call(kPingSelector));
    EXPECT_NE(connection->Call(kGetDataPointerSelector), 0);
}

// Guards the hang of the old spin lock: a client killed in the middle of reading the record must not
// stop the server from publishing, nor other clients from reading.
TEST_F(ServerProcessTest, ClientKilledWhileReadingBlocksNobody) {
    StartServer();
    auto mapping = TabletRecordMapping::Open(TabletSharedMemoryName());
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        OXLD_TabletServerData record;
        for (;;) ReadTabletRecord(mapping->Record(), record);
    }
    std::this_thread::sleep_for(20ms);  // let it read a few hundred thousand times
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{NumberedPoint(11)}), 1u);
    EXPECT_TRUE(PublishedX(*mapping, 11));
    EXPECT_TRUE(Consistent(Read(*mapping)));
}

TEST_F(ServerProcessTest, EndsAndCleansUpWhenItsLastRetainerLeaves) {
    const pid_t server = StartServer();
    auto connection = macos::Connection::Lookup(kTabletConnectionName);
    ASSERT_NE(connection, nullptr);
    connection->Call(kRemoveRetainerSelector);  // the launcher leaves
    std::optional<int> status;
    Event move;
    pentest::WaitUntil(
        [&] {
            macos::PostGlobalEvents(std::span(&move, 1));
            status = Reap(server, 10ms);
            return status.has_value();
        },
        kWait);
    ASSERT_TRUE(status.has_value()) << "an event more than a second after the last retainer left ends it";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(connection->IsValid());
    EXPECT_THROW(connection->Call(kPingSelector), macos::ConnectionError);
    EXPECT_THROW(TabletRecordMapping::Open(TabletSharedMemoryName()), TabletRecordError);
}

// With no desktop event at all (a headless session, or a user who does not touch the mouse) the server
// still ends once its last client has left.
TEST_F(ServerProcessTest, EndsWithoutEventsWhenItsLastRetainerLeaves) {
    const pid_t server = StartServer();
    auto connection = macos::Connection::Lookup(kTabletConnectionName);
    ASSERT_NE(connection, nullptr);
    connection->Call(kRemoveRetainerSelector);
    const std::optional<int> status = Reap(server, kWait);
    ASSERT_TRUE(status.has_value()) << "the server kept running with no retainer";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// Guards the pen of one user against others: the running server's record is under a name of this user's
// own (another user's server takes another) and only this user may open it.
TEST_F(ServerProcessTest, TheRecordIsTheUsersOwn) {
    StartServer();
    const std::string name = TabletSharedMemoryName();
    EXPECT_NE(name.find(std::string(kTabletSharedMemoryName) + "_" + std::to_string(geteuid())),
              std::string::npos)
        << name;
    namespace bip = boost::interprocess;
    bip::shared_memory_object object(bip::open_only, name.c_str(), bip::read_only);
    struct stat info {};
    ASSERT_EQ(fstat(object.get_mapping_handle().handle, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
}

// Asked for help, the program says what it is and how to call it, and ends at once without serving.
TEST_F(ServerProcessTest, HelpSaysWhatItIsAndStartsNoServer) {
    const std::filesystem::path output = session.Folder() / "help.txt";
    const pid_t helper = pentest::StartServerChild({"--help"}, output);
    children.push_back(helper);
    const auto status = Reap(helper, kWait);
    ASSERT_TRUE(status.has_value()) << "--help started the server";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::ifstream text(output);
    const std::string said((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("tablet server"), std::string::npos) << said;
    EXPECT_NE(said.find("Usage: Vendrel_graphic_pen_helper"), std::string::npos) << said;
    EXPECT_EQ(macos::Connection::Lookup(kTabletConnectionName), nullptr);
}

}  // namespace

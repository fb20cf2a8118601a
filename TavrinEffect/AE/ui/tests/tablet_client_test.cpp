// The effect's tablet client against the real server program, each test in a session of its own.

#include <gtest/gtest.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PenClientTestSupport.h"
#include "PenHelperTestKit.h"
#include "TabletClient.h"
#include "macos/EventMonitor.h"
#include "macos/Workspace.h"

namespace {

using namespace std::chrono_literals;
using macos::Event;
using macos::EventType;

using pentest::kGenerousRetrySeconds;
using pentest::kWait;

void SetServerPath(GraphicPenApiData& api, const std::filesystem::path& bundle) {
    ASSERT_EQ(bundle.filename(), kTabletServerBundleName);
    ASSERT_TRUE(SetTabletServerAppPath(api, bundle.parent_path().string() + "/"));
}

Event TabletPoint(int x) {
    Event event;
    event.type = EventType::kTabletPoint;
    event.subtype = macos::EventSubtype::kTabletPoint;
    event.absoluteX = x;
    event.absoluteY = 2 * x;
    event.pressure = 0.5f;
    event.tiltX = 0.25f;
    event.tiltY = -0.25f;
    return event;
}

class TabletClientTest : public ::testing::Test {
  protected:
    void SetUp() override { SetServerPath(api, session.MakeServerBundle()); }

    size_t RunningServers() const {
        return macos::RunningApplicationsWithBundleIdentifier(session.BundleIdentifier()).size();
    }
    bool ServerEndsOnEvents(std::chrono::duration<double> wait) {
        return pentest::ServerEndsOnEvents(session.BundleIdentifier(), wait);
    }

    pentest::PenTestSession session;
    GraphicPenApiData api;
};

TEST(TabletServerAppPath, IsThePluginFolderAndTheBundleName) {
    GraphicPenApiData api;
    ASSERT_TRUE(SetTabletServerAppPath(api, "/Applications/Host/Plug-ins/Daubrix/"));
    EXPECT_STREQ(api.serverAppPath, "/Applications/Host/Plug-ins/Daubrix/Vendrel_graphic_pen_helper.app");
}

// Guards an overlong plug-in folder: a cut path could name some other bundle, so none is kept.
TEST(TabletServerAppPath, TooLongLeavesNoPath) {
    GraphicPenApiData api;
    ASSERT_TRUE(SetTabletServerAppPath(api, "/short/"));
    const std::string folder(kServerAppPathSize - std::strlen(kTabletServerBundleName), 'f');
    EXPECT_FALSE(SetTabletServerAppPath(api, folder));
    EXPECT_STREQ(api.serverAppPath, "");
    EXPECT_TRUE(SetTabletServerAppPath(api, folder.substr(1)));
    EXPECT_EQ(std::strlen(api.serverAppPath), kServerAppPathSize - 1);
}

TEST_F(TabletClientTest, MissingBundleLeavesThePenAbsent) {
    SetServerPath(api, session.Folder() / "nowhere" / "Vendrel_graphic_pen_helper.app");
    OXLD_TabletInit(api);
    EXPECT_FALSE(api.connected);
    EXPECT_EQ(RunningServers(), 0u);
    GraphicPenStateData state;
    state.inUse = true;
    EXPECT_FALSE(GetCurrentTabletState(api, state));
    EXPECT_FALSE(state.inUse);
    EXPECT_EQ(GetMouseButtonLastDownTime(api), 0.0);
    EXPECT_EQ(GetMouseButtonLastUpTime(api), 0.0);
    EXPECT_FALSE(TabletCheckDriverConnection(api));
}

// The first client launches the server, which counts it; the second retains the running one. The
// server outlives the first client's cleanup and ends after the second's.
TEST_F(TabletClientTest, LaunchesOnceThenRetainsTheRunningServer) {
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    EXPECT_EQ(RunningServers(), 1u);

    GraphicPenApiData second;
    std::memcpy(second.serverAppPath, api.serverAppPath, sizeof(api.serverAppPath));
    OXLD_TabletInit(second, kGenerousRetrySeconds);
    ASSERT_TRUE(second.connected);
    EXPECT_EQ(RunningServers(), 1u) << "a running server is retained, not launched again";

    OXLD_TabletCleanup(api);
    EXPECT_FALSE(ServerEndsOnEvents(2.5s)) << "the second client still retains the server";
    OXLD_TabletCleanup(second);
    EXPECT_TRUE(ServerEndsOnEvents(kWait)) << "no retainer left";
}

// The shared record lies in memory that any local process of the user may write: numbers written there past
// the server (not finite, out of their ranges) reach the client's pen state as 0 or within their ranges.
TEST_F(TabletClientTest, HostileNumbersInTheSharedRecordStayWithinTheirRanges) {
    namespace bip = boost::interprocess;
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{TabletPoint(300)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(api, state); }, kWait));
    bip::shared_memory_object object(bip::open_only, TabletSharedMemoryName().c_str(), bip::read_write);
    bip::mapped_region region(object, bip::read_write);
    TabletRecordWriter hostile(*static_cast<TabletSharedRecord*>(region.get_address()));
    hostile.State().inUse = 1;
    hostile.State().x = std::numeric_limits<float>::infinity();
    hostile.State().pressure = std::numeric_limits<float>::quiet_NaN();
    hostile.State().tiltX = -7.0f;
    hostile.State().tiltY = 3.0f;
    hostile.Publish();
    ASSERT_TRUE(GetCurrentTabletState(api, state));
    EXPECT_EQ(state.x, 0.0f);
    EXPECT_EQ(state.pressure, 0.0f);
    EXPECT_EQ(state.tiltX, -90.0f) << "kept within -1..1, handed on in degrees";
    EXPECT_EQ(state.tiltY, 90.0f);
    OXLD_TabletCleanup(api);
}

TEST_F(TabletClientTest, ReadsThePenStateAndTheClickTimes) {
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    const Event eraser = pentest::EraserProximity();
    const std::vector<Event> pen = {eraser, TabletPoint(300)};
    ASSERT_EQ(macos::PostGlobalEvents(pen), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(api, state); }, kWait));
    EXPECT_EQ(state.x, 300.0f);
    EXPECT_EQ(state.y, 600.0f);
    EXPECT_EQ(state.pressure, 0.5f);
    EXPECT_EQ(state.tiltX, 22.5f) << "the server's 0.25 in degrees away from upright";
    EXPECT_EQ(state.tiltY, -22.5f);
    EXPECT_TRUE(state.eraser);
    EXPECT_TRUE(state.valid);

    // A click shorter than any poll still leaves both times behind.
    std::vector<Event> click(2);
    click[0].type = EventType::kLeftMouseDown;
    click[1].type = EventType::kLeftMouseUp;
    ASSERT_EQ(macos::PostGlobalEvents(click), 1u);
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetMouseButtonLastUpTime(api) > 0; }, kWait));
    EXPECT_GT(GetMouseButtonLastDownTime(api), 0.0);
    EXPECT_GE(GetMouseButtonLastUpTime(api), GetMouseButtonLastDownTime(api));
    EXPECT_FALSE(GetCurrentTabletState(api, state)) << "a plain mouse event ends the pen's use";
    EXPECT_TRUE(state.valid);
}

// A sampler's copy shares the mapping: it keeps reading after the effect's record has disconnected.
TEST_F(TabletClientTest, CopiesShareTheMappingAndCleanupKeepsIt) {
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    GraphicPenApiData copy = api;
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{TabletPoint(77)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(copy, state); }, kWait));
    OXLD_TabletCleanup(api);
    EXPECT_EQ(api.connection, nullptr);
    EXPECT_TRUE(api.connected);
    EXPECT_TRUE(GetCurrentTabletState(copy, state));
    EXPECT_EQ(state.x, 77.0f);
    OXLD_TabletCleanup(api);  // a second cleanup finds no connection and does nothing
    EXPECT_TRUE(GetCurrentTabletState(api, state));
}

// A loaded machine may start the server long after the launch; the client waits for it rather than paint
// without the pen for the whole session. The delay is beyond any short retry bound; the wait's own bound
// is the test's generous one, which a loaded machine's start does not outrun.
TEST_F(TabletClientTest, WaitsForAServerThatStartsLate) {
    SetServerPath(api, session.MakeLateServerBundle(std::chrono::milliseconds(600)));
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{TabletPoint(41)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(api, state); }, kWait));
    EXPECT_EQ(state.x, 41.0f);
    OXLD_TabletCleanup(api);
}

// A launch that a loaded machine holds up beyond the wait's bound: the server starts only once the test
// lets it, the client waits a twentieth of a second.
class HeldUpLaunchTest : public TabletClientTest {
  protected:
    void SetUp() override {
        SetServerPath(api, session.MakeHeldServerBundle());
        OXLD_TabletInit(api, 0.05);
        ASSERT_FALSE(api.connected);
    }
};

// The server still serves the session once it answers: the checkup of a later event connects to it, and
// the pen reaches the effect.
TEST_F(HeldUpLaunchTest, TheCheckupConnectsOnceTheServerAnswers) {
    session.ReleaseHeldServer();
    ASSERT_TRUE(pentest::WaitUntil([&] { return TabletCheckDriverConnection(api); }, kWait));
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{TabletPoint(43)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(api, state); }, kWait));
    EXPECT_EQ(state.x, 43.0f);
    OXLD_TabletCleanup(api);
    EXPECT_TRUE(ServerEndsOnEvents(kWait));
}

// Ended before the server answered, the client still takes back the retainer its launch counts: the
// server ends with the session rather than run on for its ping timeout.
// Held up past the cleanup's wait too, the launch is called off: no server of it runs on.
TEST_F(HeldUpLaunchTest, CleanupEndsALaunchStillHeldUp) {
    const pid_t launched = api.launchedServer;
    ASSERT_NE(launched, 0);
    OXLD_TabletCleanup(api, 0.05);
    EXPECT_TRUE(pentest::WaitUntil([&] { return macos::ApplicationTerminated(launched); }, kWait));
    EXPECT_EQ(RunningServers(), 0u);
}

TEST_F(HeldUpLaunchTest, CleanupReleasesTheServerThatHadNotAnswered) {
    session.ReleaseHeldServer();
    OXLD_TabletCleanup(api);
    ASSERT_TRUE(pentest::WaitUntil([&] { return RunningServers() == 1; }, kWait)) << "the server starts";
    EXPECT_TRUE(ServerEndsOnEvents(kWait));
}

// Guards the end of the wait for a server that never answers: one that has ended is given up at once, one
// that runs without answering (hung) at the wall-clock limit.
TEST_F(TabletClientTest, GivesUpOnAServerThatEndedAtOnceAndOnAHungOneAtTheLimit) {
    struct Row {
        const char* name;
        const char* program;
        double limitSeconds;
        double atLeastSeconds;
        double belowSeconds;
    };
    const std::vector<Row> rows{
        {"ended", "/bin/true", 60.0, 0.0, 30.0},
        {"hung", IDLE_APP, 0.3, 0.3, 30.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetServerPath(api, session.MakeBundle("Vendrel_graphic_pen_helper", row.program));
        const auto start = std::chrono::steady_clock::now();
        OXLD_TabletInit(api, row.limitSeconds);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(api.connected);
        EXPECT_GE(seconds, row.atLeastSeconds);
        EXPECT_LT(seconds, row.belowSeconds);
        pentest::StopApplications(session.BundleIdentifier());
    }
}

TEST_F(TabletClientTest, CheckupPingsALiveServerAndRelaunchesAGoneOne) {
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    ASSERT_TRUE(api.connected);
    const auto firstServer = macos::RunningApplicationsWithBundleIdentifier(session.BundleIdentifier());
    EXPECT_TRUE(TabletCheckDriverConnection(api));
    EXPECT_EQ(macos::RunningApplicationsWithBundleIdentifier(session.BundleIdentifier()), firstServer);

    pentest::StopApplications(session.BundleIdentifier());
    TabletGeneralCheckup(api, 0, false);
    ASSERT_TRUE(pentest::WaitUntil([&] { return RunningServers() == 1; }, kWait)) << "the checkup relaunches";
    EXPECT_NE(macos::RunningApplicationsWithBundleIdentifier(session.BundleIdentifier()), firstServer);
    EXPECT_TRUE(api.connected) << "the checkup waits for the relaunched server";
    EXPECT_EQ(RunningServers(), 1u);
    EXPECT_TRUE(TabletCheckDriverConnection(api));
}

}  // namespace

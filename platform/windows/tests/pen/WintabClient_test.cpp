#include "platform/WintabClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "FakeWintab.h"
#include "platform/WinDrivenDesktop.h"

namespace {

// The clock the pen's packets are stamped with, and its proximity lapses on, held by the test: a loaded
// machine's pauses never lapse the pen, and the lapse comes when the test moves the clock on.
class HeldSampleClock {
  public:
    HeldSampleClock() {
        static int counter = 0;
        const std::string tag =
            "wc" + std::to_string(GetCurrentProcessId()) + "n" + std::to_string(counter++);
        SetEnvironmentVariableW(windesk::kDrivenDesktopVariable,
                                std::wstring(tag.begin(), tag.end()).c_str());
        m_desktop.emplace(tag);
        m_desktop->DriveClock(m_nowMs);
    }
    ~HeldSampleClock() {
        m_desktop.reset();
        SetEnvironmentVariableW(windesk::kDrivenDesktopVariable, nullptr);
    }
    HeldSampleClock(const HeldSampleClock&) = delete;
    HeldSampleClock& operator=(const HeldSampleClock&) = delete;
    void Advance(int64_t ms) { m_desktop->DriveClock(m_nowMs += ms); }

  private:
    int64_t m_nowMs = 1767225600000;  // 2026-01-01 00:00 UTC
    std::optional<windesk::DrivenDesktop> m_desktop;
};

class WintabClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fake.Present()) << "the test driver Wintab32.dll is not loaded "
                                       "(run with WINEDLLOVERRIDES=wintab32=n beside it)";
    }
    void TearDown() override { OXLD_TabletCleanup(api); }

    GraphicPenStateData Open(const FakeWintabDevice& device) {
        fake.configure(&device);
        EXPECT_NE(OXLD_TabletInit(api), nullptr);
        EXPECT_TRUE(api.connected);
        return GraphicPenStateData{};
    }

    GraphicPenStateData Read(const WintabPenPacket& packet) {
        fake.push(&packet);
        PumpMessages();
        GraphicPenStateData state;
        EXPECT_TRUE(GetCurrentTabletState(api, state));
        return state;
    }

    HeldSampleClock clock;
    FakeWintab fake;
    GraphicPenApiData api;
};

// This process's pen windows only: other programs of a parallel test run share the desktop.
int CountPenWindows() {
    int count = 0;
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, kPenHandlerWindowClass, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) ++count;
    }
    return count;
}

TEST_F(WintabClientTest, PacketsBecomeThePenState) {
    struct Case {
        const char* what;
        WintabPenPacket packet;
        float pressure, x, y;
        bool valid, eraser;
    };
    const Case cases[] = {
        {"tip at half pressure", {1, 1, 300, 200, 512, 0, 0, 0}, 512.f / 1023.f, 300, 200, true, false},
        {"screen left of and above the main one",
         {1, 0, -1600, -40, 1023, 0, 0, 0},
         1.f,
         -1600,
         -40,
         true,
         false},
        {"barrel button held", {1, 2, 10, 10, 100, 0, 0, 0}, 100.f / 1023.f, 10, 10, false, false},
        {"second device's eraser", {5, 1, 10, 10, 0, 0, 0, 0}, 0.f, 10, 10, true, true},
    };
    Open(FakeWintab::Tablet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphicPenStateData state = Read(c.packet);
        EXPECT_TRUE(state.inUse);
        EXPECT_FLOAT_EQ(state.pressure, c.pressure);
        EXPECT_FLOAT_EQ(state.x, c.x);
        EXPECT_FLOAT_EQ(state.y, c.y);
        EXPECT_EQ(state.valid, c.valid);
        EXPECT_EQ(state.eraser, c.eraser);
        EXPECT_EQ(state.tiltX, 0.f);
    }
}

TEST_F(WintabClientTest, PressureMaximumOfZeroLeavesPressureFinite) {
    Open(FakeWintab::Tablet(0));
    EXPECT_EQ(api.pressureMax, 1u);
    const GraphicPenStateData state = Read({1, 1, 0, 0, 1, 0, 0, 0});
    EXPECT_TRUE(std::isfinite(state.pressure));
    EXPECT_FLOAT_EQ(state.pressure, 1.f);
}

TEST_F(WintabClientTest, TiltFromTheOrientationAxes) {
    FakeWintabDevice device = FakeWintab::Tablet();
    device.hasOrientation = TRUE;
    device.orientation[0] = {0, 3600, 0, 3600 << 16};  // azimuth: tenths of a degree → 3600 per turn
    device.orientation[1] = {-900, 900, 0, 1000 << 16};
    Open(device);
    ASSERT_NE(api.tiltSupported, 0);
    // Azimuth a quarter turn, altitude 0: the whole range along x.
    const GraphicPenStateData state = Read({1, 1, 0, 0, 0, 900, 0, 0});
    EXPECT_NEAR(state.tiltX, api.altitudeRange, 1.0);
    EXPECT_NEAR(state.tiltY, 0.f, 1.0);
}

TEST_F(WintabClientTest, CachedStateWhileInProximityWithoutNewPackets) {
    Open(FakeWintab::Tablet());
    Read({1, 1, 5, 6, 700, 0, 0, 0});
    GraphicPenStateData state;
    EXPECT_TRUE(GetCurrentTabletState(api, state));
    EXPECT_TRUE(state.inUse);
    EXPECT_FLOAT_EQ(state.pressure, 700.f / 1023.f);
    PostMessageW(api.messageWindow, kWtProximity, 0, MAKELPARAM(0, 0));  // the pen left
    PumpMessages();
    EXPECT_FALSE(GetCurrentTabletState(api, state));
    EXPECT_FALSE(state.inUse);
}

// A pen that lies still in proximity sends no packets and may never send the leave message: a second
// after the last packet it counts as gone, and the next packet brings it back.
TEST_F(WintabClientTest, ProximityLapsesASecondAfterTheLastPacket) {
    Open(FakeWintab::Tablet());
    Read({1, 1, 5, 6, 700, 0, 0, 0});
    clock.Advance(1100);
    GraphicPenStateData state;
    EXPECT_FALSE(GetCurrentTabletState(api, state)) << "no leave message, yet out of proximity";
    EXPECT_FALSE(state.inUse);
    EXPECT_TRUE(Read({1, 1, 7, 8, 300, 0, 0, 0}).inUse);
    EXPECT_TRUE(GetCurrentTabletState(api, state)) << "back in proximity with the new packet";
    EXPECT_FLOAT_EQ(state.pressure, 300.f / 1023.f);
}

// The host's events keep the context in front and enabled: a press and a cursor update raise and
// enable it, a release disables it only when asked; every other event leaves it alone.
TEST_F(WintabClientTest, CheckupsRaiseEnableAndDisableTheContext) {
    struct Case {
        const char* what;
        int kind;
        bool flag;
        const char* calls;
    };
    const Case cases[] = {
        {"press", 5, false, "O1 E1"},
        {"release", 6, false, ""},
        {"release, disabling", 6, true, "E0"},
        {"set cursor", 12, false, "O1 E1"},
        {"set cursor, flagged", 12, true, "O1 E1"},
        {"drag", 9, true, ""},
    };
    Open(FakeWintab::Tablet());
    fake.ContextCalls();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TabletGeneralCheckup(api, c.kind, c.flag);
        EXPECT_EQ(fake.ContextCalls(), c.calls);
        EXPECT_TRUE(api.connected);
    }
    OXLD_TabletCleanup(api);
    TabletGeneralCheckup(api, 5, false);
    EXPECT_EQ(fake.ContextCalls(), "") << "no library: no context to raise";
    EXPECT_FALSE(api.connected);
}

// A driver that takes no queue size from 128 down to 9 keeps its own queue; the context stays open and
// its packets are read.
TEST_F(WintabClientTest, WithoutAnAcceptedQueueSizeTheContextKeepsWintabsOwnQueue) {
    FakeWintabDevice device = FakeWintab::Tablet();
    device.largestQueue = 8;
    const int sizeBefore = fake.queueSize();
    Open(device);
    EXPECT_EQ(fake.queueSize(), sizeBefore) << "no size was taken";
    EXPECT_EQ(fake.openContexts(), 1);
    EXPECT_FLOAT_EQ(Read({1, 1, 3, 4, 600, 0, 0, 0}).pressure, 600.f / 1023.f);
}

TEST_F(WintabClientTest, SamplingThreadsAndTheUiThreadReadOneAtATime) {
    Open(FakeWintab::Tablet());
    GraphicPenApiData samplerCopy = api;
    auto sample = [&samplerCopy] {
        GraphicPenStateData state;
        for (int i = 0; i < 40; ++i) GetCurrentTabletState(samplerCopy, state);
    };
    std::thread first(sample);
    std::thread second(sample);
    for (int i = 0; i < 40; ++i) Read({1, 1, i, i, 10, 0, 0, 0});
    first.join();
    second.join();
    EXPECT_EQ(fake.mostConcurrentReads(), 1);
}

TEST_F(WintabClientTest, SetupsLeaveNoMessageWindowAndPostNoQuit) {
    for (int setup = 0; setup < 3; ++setup) {
        Open(FakeWintab::Tablet());
        EXPECT_EQ(CountPenWindows(), 1);
        OXLD_TabletCleanup(api);
        EXPECT_EQ(CountPenWindows(), 0);
        EXPECT_EQ(fake.openContexts(), 0);
    }
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "a plug-in window ended the host's message loop";
}

TEST_F(WintabClientTest, QueueSizeFallsBackAndWithoutWintabThereIsNoPen) {
    FakeWintabDevice device = FakeWintab::Tablet();
    device.largestQueue = 40;
    Open(device);
    EXPECT_EQ(fake.queueSize(), 40);
    OXLD_TabletCleanup(api);

    device.available = FALSE;
    fake.configure(&device);
    EXPECT_EQ(OXLD_TabletInit(api), nullptr);
    EXPECT_FALSE(api.connected);
    GraphicPenStateData state;
    EXPECT_FALSE(GetCurrentTabletState(api, state));
    EXPECT_FALSE(state.inUse);
    EXPECT_FALSE(WaitForTabletPacket(api, 5));
}

}  // namespace

// The sampler against the real tablet server and the system pointer stand-in, in a session of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "OX_PointerSampleInfo.h"
#include "PenClientTestSupport.h"
#include "PenHelperTestKit.h"
#include "macos/EventMonitor.h"
#include "macos/Pointer.h"

namespace {

using namespace std::chrono_literals;
using macos::Event;
using macos::EventType;

using pentest::kGenerousRetrySeconds;
using pentest::kWait;

// Passes in which a sample that should not be there would have shown up (about 20 ms of an idle machine).
constexpr uint64_t kPassesForAWrongSample = 20;

Event PenEvent(EventType type) {
    Event event;
    event.type = type;
    event.subtype = macos::EventSubtype::kTabletPoint;
    event.absoluteX = 500;
    event.absoluteY = 700;
    event.pressure = 0.625f;
    return event;
}

// Until the sampler has made `passes` more passes that read the system pointer: the first read counted
// from now on is of a pass that began before or now, every later one of a pass that began after it.
void AwaitPasses(uint64_t passes) {
    const uint64_t from = macos::SystemPointerLocationReads();
    ASSERT_TRUE(
        pentest::WaitUntil([&] { return macos::SystemPointerLocationReads() >= from + 1 + passes; }, kWait));
}

// Connects to the server bundle made in the session, which the connection launches.
bool ConnectToNewServer(pentest::PenTestSession& session, GraphicPenApiData& api) {
    const auto bundle = session.MakeServerBundle();
    if (!SetTabletServerAppPath(api, bundle.parent_path().string() + "/")) return false;
    OXLD_TabletInit(api, kGenerousRetrySeconds);
    return api.connected;
}

// A press and release that the poll never sees (the system's button mask stays up) reach the sampler
// through the server's press and release times: one pressed sample with the eraser's pen data, then a
// release sample, then nothing.
TEST(PointerSamplerWithServer, ClickShorterThanAPollIsSeenThroughTheServer) {
    pentest::PenTestSession session;
    GraphicPenApiData api;
    ASSERT_TRUE(ConnectToNewServer(session, api));

    const Event eraser = pentest::EraserProximity();
    ASSERT_EQ(macos::PostGlobalEvents(std::vector<Event>{eraser, PenEvent(EventType::kTabletPoint)}), 1u);
    GraphicPenStateData state;
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetCurrentTabletState(api, state) && state.eraser; }, kWait));

    macos::SetSystemPointerLocation({321.0f, 123.0f});
    macos::SetSystemPressedMouseButtons(0);
    OX_PointerSampleInfo sampler;
    sampler.penApi = api;
    // Paused with the button up, the sampler does not poll: its previous poll stays at its start, so the
    // click below falls between two polls however late the loaded server publishes it.
    sampler.pause = true;
    // The clock's first reading is the thread's start (presses up to it are not this stroke's). Only the
    // sampling thread reads the clock; the flag publishes the start to this thread.
    OX_ClockSeconds startTime = 0;
    std::atomic<bool> started{false};
    sampler.SetSources(
        macos::SystemPointer(),
        [&] {
            const OX_ClockSeconds now = OX_GetSystemTimeAsSecondsWithMiliseconds();
            if (!started.load(std::memory_order_relaxed)) {
                startTime = now;
                started.store(true, std::memory_order_release);
            }
            return now;
        },
        nullptr);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    // The thread takes its first poll time when it starts, which a loaded machine may delay. Both clocks
    // count whole milliseconds: a press stamped in the start's own millisecond is not newer than the
    // start, so the click goes out only once the clock has moved past it.
    ASSERT_TRUE(pentest::WaitUntil([&] { return started.load(std::memory_order_acquire); }, kWait));
    ASSERT_TRUE(
        pentest::WaitUntil([&] { return OX_GetSystemTimeAsSecondsWithMiliseconds() > startTime; }, kWait));
    ASSERT_EQ(macos::PostGlobalEvents(
                  std::vector<Event>{PenEvent(EventType::kLeftMouseDown), PenEvent(EventType::kLeftMouseUp)}),
              1u);
    ASSERT_TRUE(pentest::WaitUntil([&] { return GetMouseButtonLastUpTime(api) > 0; }, kWait));
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    sampler.pause = false;
    ASSERT_TRUE(pentest::WaitUntil([&] { return sampler.GetSampleCount() >= 2; }, kWait));
    AwaitPasses(kPassesForAWrongSample);
    sampler.KillGrabThread();
    OXLD_TabletCleanup(api);

    ASSERT_EQ(sampler.GetSampleCount(), 2);
    const OX_PointerSampleData& pressed = sampler.Samples()[0];
    EXPECT_TRUE(pressed.buttonDown);
    EXPECT_EQ(pressed.x, 321.0f);
    EXPECT_EQ(pressed.y, 123.0f);
    EXPECT_TRUE(pressed.penValid);
    EXPECT_TRUE(pressed.eraser);
    EXPECT_EQ(pressed.pressure, 0.625f);
    EXPECT_FALSE(sampler.Samples()[1].buttonDown);
    EXPECT_LE(pressed.time, sampler.Samples()[1].time);
    EXPECT_GT(sampler.LastButtonDownTime(), 0.0L);
    EXPECT_GE(sampler.LastButtonUpTime(), sampler.LastButtonDownTime());
    EXPECT_FALSE(sampler.GrabFailed());
}

// The pressure of the next pressed sample, the pen at `pressure` on the server.
float PressedPressure(OX_PointerSampleInfo& sampler, GraphicPenApiData& api, float pressure) {
    Event pen = PenEvent(EventType::kTabletPoint);
    pen.pressure = pressure;
    EXPECT_EQ(macos::PostGlobalEvents(std::vector<Event>{pen}), 1u);
    GraphicPenStateData state;
    EXPECT_TRUE(pentest::WaitUntil(
        [&] { return GetCurrentTabletState(api, state) && state.pressure == pressure; }, kWait));
    sampler.ResumeGrab(sampler.GetSampleCount());
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
    EXPECT_TRUE(pentest::WaitUntil([&] { return sampler.GetSampleCount() >= 1; }, kWait));
    const float sampled = sampler.GetSampleCount() >= 1 ? sampler.Samples()[0].pressure : -1.0f;
    macos::SetSystemPressedMouseButtons(0);
    AwaitPasses(1);  // the release sample is in
    sampler.ResumeGrab(sampler.GetSampleCount());
    return sampled;
}

// A tablet server that went away and was launched again publishes a new record. The effect's connection
// follows it; the sampler's copy, renewed from it, reads the new server (a copy taken once kept reading
// the dead server's last pen: frozen pressure for every later stroke).
TEST(PointerSamplerWithServer, ARenewedConnectionReadsARelaunchedServer) {
    pentest::PenTestSession session;
    GraphicPenApiData api;
    ASSERT_TRUE(ConnectToNewServer(session, api));
    macos::SetSystemPressedMouseButtons(0);
    OX_PointerSampleInfo sampler;
    sampler.penApi = api;
    ASSERT_TRUE(sampler.LaunchGrabThread());
    EXPECT_EQ(PressedPressure(sampler, api, 0.625f), 0.625f);

    pentest::StopApplications(session.BundleIdentifier());
    OXLD_TabletInit(api, kGenerousRetrySeconds);  // what the effect's checkup does on the next event
    ASSERT_TRUE(api.connected);
    sampler.RenewPenApi(api);
    AwaitPasses(1);  // the sampler takes the renewal at the start of a pass
    EXPECT_EQ(PressedPressure(sampler, api, 0.25f), 0.25f) << "the relaunched server's pen";
    sampler.KillGrabThread();
    OXLD_TabletCleanup(api);
}

}  // namespace

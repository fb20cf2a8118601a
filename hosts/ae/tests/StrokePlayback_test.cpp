/*
 * Checks that StrokePlayback turns a recorded stroke's samples into the effect's press, drag,
 * release and idle events, moving the test desktop's pointer to each sample plus the target's
 * screen origin as it goes. Most tests play into a RecordingTarget, whose origin is (300, 200),
 * and compare the kinds, points, buttons, modifiers and times it recorded. Others watch from
 * outside: a polling thread stands in for a sampler, a global event monitor takes pen events, a
 * tablet server starts late, and a real effect module runs in the host's window. Timeline tests
 * call FollowTimeline before Play, and time checks use only lower bounds.
 */
#include "aehost/StrokePlayback.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "AeHostTest.h"
#include "PenHelperTestKit.h"
#include "StrokePlaybackTesting.h"
#include "TabletServerData.h"
#include "aehost/DesktopSession.h"
#include "aehost/SessionTimeline.h"
#include "macos/Clock.h"
#include "macos/Connection.h"
#include "macos/EventMonitor.h"
#include "macos/Pointer.h"
#include "macos/Workspace.h"

namespace aehost {
namespace {

using namespace aehost::testing;

TEST_F(StrokePlaybackTest, PressDragsAndReleaseInHostOrderWithThePointerAtEachSample) {
    PlayedStroke stroke;
    stroke.samples = {Sample(10, 20, 0), Sample(12.4f, 21, 2), Sample(15, 22.6f, 4), Sample(16, 23, 6, 0)};
    StrokePlayback player(m_target);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    const auto seen = m_target.Pointer();
    ASSERT_EQ(m_target.PointerKinds(),
              (std::vector<Kind>{Kind::kPress, Kind::kDrag, Kind::kDrag, Kind::kRelease}));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        // The desktop location is the sample plus the origin, with fractions kept: sample (12.4,
        // 21) is read at (312.4, 221).
        EXPECT_FLOAT_EQ(seen[i].location.x, stroke.samples[i].x + 300);
        EXPECT_FLOAT_EQ(seen[i].location.y, stroke.samples[i].y + 200);
        // Only the last sample has its button up, so every event but the release sees the primary
        // button held.
        EXPECT_EQ(seen[i].buttons, i + 1 < seen.size() ? macos::kPrimaryButtonBit : 0u);
    }
    // Event points are whole pixels rounded to nearest: 12.4 gives 12 and 22.6 gives 23, not 22.
    EXPECT_EQ(seen[1].point.h, 12);
    EXPECT_EQ(seen[2].point.v, 23);
    EXPECT_EQ(seen[3].point.h, 16);
}

TEST_F(StrokePlaybackTest, AStrokeEndingWithTheButtonDownIsReleasedAtItsLastSample) {
    PlayedStroke stroke;
    // The last sample keeps the default primary button down, so the player must add the release
    // itself, at (5, 6).
    stroke.samples = {Sample(1, 1, 0), Sample(5, 6, 1)};
    StrokePlayback player(m_target);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    ASSERT_EQ(m_target.PointerKinds(), (std::vector<Kind>{Kind::kPress, Kind::kDrag, Kind::kRelease}));
    EXPECT_EQ(m_target.Pointer()[2].point.h, 5);
    EXPECT_EQ(m_target.Pointer()[2].buttons, 0u);
    // Besides the effect's release, the desktop itself is left with no button down after the play.
    EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), 0u);
}

/// A pointer sampler's view of the desktop: each change of location or button it polled, in order.
class PolledPointer {
  public:
    // One polled reading; readings are stored only when they differ from the last one kept.
    struct State {
        macos::PointerLocation location;
        uint32_t buttons;
    };
    // The thread starts polling at construction, so it is already reading when the play begins.
    PolledPointer() : m_thread([this] { Poll(); }) {}
    ~PolledPointer() { Stop(); }
    // The states are read only after the join, because the polling thread appends to them without
    // a lock; a second call finds the thread not joinable and returns the same vector.
    const std::vector<State>& Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_states;
    }

  private:
    // As the effect's sampler reads: the clock, the location, then the buttons, every millisecond.
    void Poll() {
        const macos::PointerSource& system = macos::SystemPointer();
        while (!m_stop) {
            // The result is dropped; the call is there only so that reads come in the sampler's
            // order.
            macos::SystemClockMilliseconds();
            const State now{system.Location(), system.PressedMouseButtons()};
            // Storing only changes means the last two entries are the final two distinct states,
            // however many polls fell on each.
            if (m_states.empty() || now.buttons != m_states.back().buttons ||
                now.location.x != m_states.back().location.x || now.location.y != m_states.back().location.y)
                m_states.push_back(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> m_stop{false};
    std::vector<State> m_states;
    std::thread m_thread;
};

// On a timeline a sampler sees the release point with the button held before the button goes up there, so
// the stroke's last held sample is the same on every run, however the polls fall against the release.
TEST_F(StrokePlaybackTest, OnATimelineTheSamplerSeesTheReleasePointHeldBeforeTheLift) {
    SessionTimeline timeline;
    PolledPointer sampler;
    PlayedStroke stroke;
    stroke.samples = {Sample(10, 20, 0), Sample(12, 21, 4), Sample(16, 23, 8, 0)};
    StrokePlayback player(m_target);
    player.FollowTimeline(timeline);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    const std::vector<PolledPointer::State>& states = sampler.Stop();
    ASSERT_GE(states.size(), 2u);
    // With only changes kept, the entry before the lift holding the button at the release point
    // shows the pointer reached (16, 23) + (300, 200) = (316, 223) before the button went up, not
    // together with it.
    const PolledPointer::State& held = states[states.size() - 2];
    const PolledPointer::State& lifted = states.back();
    EXPECT_EQ(held.buttons, macos::kPrimaryButtonBit);
    EXPECT_FLOAT_EQ(held.location.x, 316);
    EXPECT_FLOAT_EQ(held.location.y, 223);
    EXPECT_EQ(lifted.buttons, 0u);
    EXPECT_FLOAT_EQ(lifted.location.x, 316);
    EXPECT_FLOAT_EQ(lifted.location.y, 223);
    EXPECT_EQ(m_target.PointerKinds(), (std::vector<Kind>{Kind::kPress, Kind::kDrag, Kind::kRelease}))
        << "the host's events are unchanged: the release is the click's last drag";
}

TEST_F(StrokePlaybackTest, DragsOnlyWhileTheEffectAsksButThePointerFollowsEverySample) {
    struct Case {
        bool asks;
        std::optional<int> wanted;
        std::vector<Kind> kinds;
    };
    // Not asking gives only the press; asking for 2 stops after the second drag, so the release is
    // never sent to the effect; 0 refuses drags at the press itself.
    const std::vector<Case> cases{
        {false, std::nullopt, {Kind::kPress}},
        {true, 2, {Kind::kPress, Kind::kDrag, Kind::kDrag}},
        {true, 0, {Kind::kPress}},
    };
    for (const Case& c : cases) {
        // A new target for each case, as its drag count and recorded events must not carry over.
        RecordingTarget target;
        target.asksForDrags = c.asks;
        target.dragsWanted = c.wanted;
        PlayedStroke stroke;
        stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1), Sample(3, 3, 2), Sample(4, 4, 3),
                          Sample(9, 8, 4, 0)};
        StrokePlayback player(target);
        ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
        EXPECT_EQ(target.PointerKinds(), c.kinds);
        // Whatever the effect asked for, the pointer still reaches the last sample, 9 + 300, with
        // the button up.
        EXPECT_FLOAT_EQ(macos::SystemPointer().Location().x, 9 + 300);
        EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), 0u);
    }
}

TEST_F(StrokePlaybackTest, ModifiersReachTheDesktopAndTheEvents) {
    PlayedStroke stroke;
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1, 0)};
    // Every sample carries Command and Shift, so each event, release included, must show both.
    for (StrokeSample& s : stroke.samples) s.modifiers = macos::kCommandKeyFlag | macos::kShiftKeyFlag;
    StrokePlayback player(m_target);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    for (const SeenEvent& e : m_target.Pointer()) {
        // Command maps to the host's CMD_CTRL modifier; the desktop keeps the raw flags alongside.
        EXPECT_EQ(e.modifiers, PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY);
        EXPECT_EQ(e.modifierFlags, macos::kCommandKeyFlag | macos::kShiftKeyFlag);
    }
}

TEST(StrokePlaybackModifiers, EachDesktopFlagMapsToItsEventModifier) {
    const std::vector<std::pair<uint64_t, PF_Modifiers>> rows{
        {0, PF_Mod_NONE},
        {macos::kShiftKeyFlag, PF_Mod_SHIFT_KEY},
        {macos::kControlKeyFlag, PF_Mod_MAC_CONTROL_KEY},
        {macos::kOptionKeyFlag, PF_Mod_OPT_ALT_KEY},
        {macos::kCommandKeyFlag, PF_Mod_CMD_CTRL_KEY},
        {macos::kCapsLockFlag, PF_Mod_CAPS_LOCK_KEY},
        {macos::kOptionKeyFlag | macos::kShiftKeyFlag, PF_Mod_OPT_ALT_KEY | PF_Mod_SHIFT_KEY},
    };
    // A flag set of more than one flag maps to the union of their modifiers, as the Option plus
    // Shift row checks.
    for (const auto& [flags, modifiers] : rows) EXPECT_EQ(EventModifiers(flags), modifiers) << flags;
}

// Only lower bounds on time: a loaded machine may run late, never early.
TEST_F(StrokePlaybackTest, SamplesWaitForTheirTimeAndTheHostIdlesOnlyBetweenPresses) {
    PlayedStroke stroke;
    // The pause comes before the first sample's time starts counting, and the target's idle for it
    // is the first recorded event.
    stroke.pauseBeforeMs = 30;
    // Two clicks: press at 0, drag at 25, release at 30, then press at 90 and release at 95, so
    // the gap between 30 and 90 must be filled with idles.
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 25), Sample(3, 3, 30, 0), Sample(4, 4, 90),
                      Sample(5, 5, 95, 0)};
    StrokePlayback player(m_target);
    // The clock is restarted just before Play, so msSinceStart counts from the start of the pause.
    m_target.start = Clock::now();
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    const auto& events = m_target.events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, Kind::kIdle);  // the pause
    const auto pointer = m_target.Pointer();
    ASSERT_EQ(m_target.PointerKinds(),
              (std::vector<Kind>{Kind::kPress, Kind::kDrag, Kind::kRelease, Kind::kPress, Kind::kRelease}));
    // The samples' times count from the end of the pause.
    EXPECT_GE(pointer[0].msSinceStart, 30);
    EXPECT_GE(pointer[1].msSinceStart, 30 + 25);
    // The second press is due at 90 ms into the stroke, after the 30 ms pause: at least 120 ms.
    EXPECT_GE(pointer[3].msSinceStart, 30 + 90);
    // The button state is rebuilt from the event order itself, so an idle between a press and its
    // release is caught.
    bool down = false;
    int idlesBetween = 0;
    for (const SeenEvent& e : events) {
        if (e.kind == Kind::kPress) down = true;
        if (e.kind == Kind::kRelease) down = false;
        if (e.kind == Kind::kIdle) {
            EXPECT_FALSE(down) << "an idle event while the button is down";
            // Idles after the first release can only come from the gap between the two clicks.
            if (e.msSinceStart > pointer[2].msSinceStart) ++idlesBetween;
        }
    }
    EXPECT_GE(idlesBetween, 1);
}

// A press due at once after a release, as a loaded machine plays every sample late: an idle still comes
// between them.
TEST_F(StrokePlaybackTest, APressDueAtItsReleaseStillFollowsAnIdle) {
    PlayedStroke stroke;
    // The first release and the second press share the 10 ms mark, leaving no time for a timed
    // idle.
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 10, 0), Sample(3, 3, 10), Sample(4, 4, 20, 0)};
    StrokePlayback player(m_target);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    std::vector<Kind> kinds;
    for (const SeenEvent& e : m_target.events) kinds.push_back(e.kind);
    // The idle between release and press is sent even at zero gap; no idle comes before the first
    // press or after the last release.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::kPress, Kind::kRelease, Kind::kIdle, Kind::kPress, Kind::kRelease}));
}

TEST_F(StrokePlaybackTest, IdleForSendsAtLeastOneIdleAndLastsItsTime) {
    StrokePlayback player(m_target);
    // A zero duration still sends exactly one idle.
    ASSERT_EQ(player.IdleFor(0), PF_Err_NONE);
    EXPECT_EQ(m_target.events.size(), 1u);
    const Clock::time_point start = Clock::now();
    // Fifty milliseconds must pass in full and add at least one more idle, every one of them an
    // idle event.
    ASSERT_EQ(player.IdleFor(50), PF_Err_NONE);
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(elapsedMs, 50);
    EXPECT_GE(m_target.events.size(), 2u);
    for (const SeenEvent& e : m_target.events) EXPECT_EQ(e.kind, Kind::kIdle);
}

TEST_F(StrokePlaybackTest, AnErrorOfTheEffectStopsThePlay) {
    // The press returns this error, and Play passes it on instead of PF_Err_NONE.
    m_target.failPress = PF_Err_OUT_OF_MEMORY;
    PlayedStroke stroke;
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1), Sample(3, 3, 2, 0)};
    StrokePlayback player(m_target);
    EXPECT_EQ(player.Play(stroke), PF_Err_OUT_OF_MEMORY);
    // No drag or release follows the failed press.
    EXPECT_EQ(m_target.PointerKinds(), (std::vector<Kind>{Kind::kPress}));
}

TEST_F(StrokePlaybackTest, PenEventsReachATabletMonitorWithPressureAndTilt) {
    std::vector<macos::Event> received;
    // The all-ones mask takes every event type; events arrive only when DispatchPending is called.
    macos::GlobalEventMonitor monitor(~uint64_t{0}, [&](const macos::Event& e) { received.push_back(e); });
    PlayedStroke stroke;
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1), Sample(3, 3, 2, 0)};
    stroke.samples[0].pressure = 0.25f;
    stroke.samples[1].pressure = 0.75f;
    stroke.samples[1].tiltX = 0.5f;
    stroke.samples[1].tiltY = -0.25f;
    // The second argument turns pen events on, so tablet events go to whatever monitor is
    // installed.
    StrokePlayback player(m_target, true);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    EXPECT_TRUE(player.TabletReached());
    // Dispatch repeatedly for up to 100 rounds of 2 ms, as posted events may take time to reach
    // the monitor.
    for (int i = 0; i < 100 && received.size() < 6; ++i) {
        monitor.DispatchPending();
        if (received.size() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The pen moves to the press point before it presses: a press never lands where the pointer was.
    ASSERT_EQ(received.size(), 6u);
    const std::vector<macos::EventType> types{
        macos::EventType::kTabletProximity, macos::EventType::kMouseMoved,
        macos::EventType::kLeftMouseDown,   macos::EventType::kLeftMouseDragged,
        macos::EventType::kLeftMouseUp,     macos::EventType::kTabletProximity};
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(received[i].type, types[i]) << i;
    EXPECT_TRUE(received[0].proximity.enteringProximity);
    EXPECT_FALSE(received[5].proximity.enteringProximity);
    // The move carries the same absolute position as the press, with pressure 0, and the press
    // then carries the first sample's pressure.
    EXPECT_EQ(received[1].absoluteX, received[2].absoluteX);
    EXPECT_EQ(received[1].absoluteY, received[2].absoluteY);
    EXPECT_FLOAT_EQ(received[1].pressure, 0.0f);
    EXPECT_EQ(received[2].subtype, macos::EventSubtype::kTabletPoint);
    EXPECT_FLOAT_EQ(received[2].pressure, 0.25f);
    EXPECT_FLOAT_EQ(received[3].pressure, 0.75f);
    EXPECT_FLOAT_EQ(received[3].tiltX, 0.5f);
    EXPECT_FLOAT_EQ(received[3].tiltY, -0.25f);
    // The drag is at sample 2 plus the origin: 2 + 300 = 302.
    EXPECT_EQ(received[3].absoluteX, 302);
}

TEST_F(StrokePlaybackTest, WithoutATabletServerTheStrokeIsAMouseStroke) {
    PlayedStroke stroke;
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1, 0)};
    // No monitor is installed here, so the pen events find no taker and the effect still sees a
    // plain press and release.
    StrokePlayback player(m_target, true);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    EXPECT_FALSE(player.TabletReached());
    EXPECT_EQ(m_target.PointerKinds(), (std::vector<Kind>{Kind::kPress, Kind::kRelease}));
}

// On a timeline the pen state must be current for each sample: a tablet server that never takes its events
// fails the play, naming the wait, rather than the stroke going on without its pen.
TEST_F(StrokePlaybackTest, OnATimelineAHungTabletServerFailsThePlay) {
    SessionTimeline timeline;
    // The monitor exists but is never dispatched, so pen events reach it yet are never taken.
    macos::GlobalEventMonitor hung(~uint64_t{0}, [](const macos::Event&) {});  // never dispatched
    PlayedStroke stroke;
    stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1, 0)};
    StrokePlayback player(m_target, true);
    player.FollowTimeline(timeline);
    // A short pen limit makes the failure come at 200 ms, which the error text names.
    player.LimitPenWaitTo(std::chrono::milliseconds(200));
    try {
        player.Play(stroke);
        FAIL() << "the play went on past a pen event nobody took";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("tablet server did not take a pen event within 200 ms"),
                  std::string::npos)
            << error.what();
    }
    // The server counts as reached, yet the play stops before the effect's first press.
    EXPECT_TRUE(player.TabletReached());
    EXPECT_TRUE(m_target.PointerKinds().empty()) << "no click reached the effect";
}

// A loaded machine may start the tablet server after the effect stopped waiting for it: the first pen
// event waits until the server's monitor is there and it answers on its connection, and an idle then
// lets the effect connect before the press, so the stroke's first press already carries the pen. A
// server that came up after the effect's wait but before the stroke serves at once, and the effect has
// yet to connect to it all the same.
TEST(StrokePlaybackTabletServer, AnIdleBeforeTheFirstPressLetsTheEffectConnectToAServerThatCameUpLate) {
    struct Row {
        const char* name;
        bool servingBeforeTheStroke;
    };
    // One row starts the stroke while the server is still starting; the other waits until it
    // serves.
    for (const Row& row : {Row{"still starting", false}, Row{"serving already", true}}) {
        SCOPED_TRACE(row.name);
        pentest::PenTestSession session;
        RecordingTarget target;
        // The server bundle delays its start by 300 ms.
        const auto server =
            macos::BundleWithPath(session.MakeLateServerBundle(std::chrono::milliseconds(300)));
        ASSERT_TRUE(server.has_value());
        macos::LaunchApplication(*server);
        if (row.servingBeforeTheStroke) {
            // Serving means its event monitor is installed and its connection can be looked up,
            // waited for up to 30 s.
            ASSERT_TRUE(pentest::WaitUntil(
                [] {
                    return macos::InstalledGlobalEventMonitors() > 0 &&
                           macos::Connection::Lookup(kTabletConnectionName) != nullptr;
                },
                std::chrono::seconds(30)));
        }
        SessionTimeline timeline;
        StrokePlayback player(target, true);
        player.FollowTimeline(timeline);
        // The player is told which server and connection to wait for before its first pen event.
        player.AwaitTabletServer({server->identifier, kTabletConnectionName});
        PlayedStroke stroke;
        stroke.samples = {Sample(1, 1, 0), Sample(2, 2, 1, 0)};
        ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
        EXPECT_TRUE(player.TabletReached()) << "the stroke played before the server could take its pen";
        std::vector<Kind> kinds;
        for (const SeenEvent& e : target.events) kinds.push_back(e.kind);
        // Both rows expect the same idle before the press, the serving server included.
        EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kIdle, Kind::kPress, Kind::kRelease}))
            << "an idle, the server serving, lets the effect connect before the press";
    }
}

// The host's own window: the click events of UiHost, and the application suite's local-to-global
// conversion agreeing with the origin the player adds to the samples.
class WindowStrokeTargetTest : public AeHostTest {
  protected:
    DesktopSession m_session;
    UiHost m_ui{m_host};
};

TEST_F(WindowStrokeTargetTest, TheEffectSeesClickDragsAndReleaseAndTheWindowsScreenOrigin) {
    EffectModule& effect = m_host.LoadEffect(TestModulePath("aehost_ui_event_module"));
    auto count = effect.Module().Function<std::size_t (*)()>("ScreenOriginCount");
    auto originAt = effect.Module().Function<PF_Point (*)(std::size_t)>("ScreenOriginAt");
    // Origins the module reported before this window opened are left out of the count.
    const std::size_t first = count();
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 64, 48);
    window.screenOrigin = {120, 80};
    WindowStrokeTarget target(m_ui, effect, nullptr, window);
    PlayedStroke stroke;
    stroke.samples = {Sample(5, 6, 0), Sample(7, 8, 1), Sample(9, 10, 2, 0)};
    StrokePlayback player(target);
    ASSERT_EQ(player.Play(stroke), PF_Err_NONE);
    // One screen origin query for each of the three events, each answered with the window's (120,
    // 80).
    ASSERT_EQ(count() - first, 3u);
    for (std::size_t i = first; i < count(); ++i) {
        EXPECT_EQ(originAt(i).h, 120);
        EXPECT_EQ(originAt(i).v, 80);
    }
    EXPECT_EQ(window.mouse.h, 9);
    // The window's mouse holds the last sample's local 9, and the desktop has it at 9 + 120 = 129.
    EXPECT_FLOAT_EQ(macos::SystemPointer().Location().x, 129);
}

}  // namespace
}  // namespace aehost

#include "aehost/StrokePlayback.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "macos/Clock.h"
#include "macos/EventMonitor.h"
#include "macos/Pointer.h"
#ifndef _WIN32
#include "macos/Connection.h"
#include "macos/Workspace.h"
#endif

namespace aehost {

namespace {

using Clock = std::chrono::steady_clock;

// How long a pen event may wait for the tablet server to take it before the pointer moves on anyway: a
// server that stalls this long only makes its pen state late, never the stroke.
constexpr std::chrono::milliseconds kPenEventTakenWithin{500};
#ifndef _WIN32
// Pause between two looks for the monitor of a tablet server that is still starting.
constexpr std::chrono::milliseconds kServerLookPause{5};
#endif
// A pointer poller reads every millisecond: where the system cannot tell whether one is still there, one
// silent this long has stopped. Where it can, a press that may have started one gives it this long to
// read for the first time while a thread waits for a processor (perhaps that one), and otherwise the
// short while a thread may take to get past a lock.
constexpr std::chrono::milliseconds kPollerGoneAfter{5000};
constexpr std::chrono::milliseconds kPollerStartSettle{20};
// Three reads of the clock: a pass that reads it after taking its samples and before stamping them has
// ended by the third. A poller silent this long without being starved is not waited for; the desktop
// itself passes over threads that do not poll the clock (a rasterizer with no open stroke). A starved
// poller is waited for: only a hung one meets the limit.
constexpr int kSettleReads = 3;
constexpr int kPollerQuietMs = 500;
constexpr int kSettleLimitMs = 30000;

Clock::time_point After(Clock::time_point start, double ms) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

struct ModifierRow {
    uint64_t flag;
    PF_Modifiers modifier;
};
constexpr std::array<ModifierRow, 5> kModifierRows{{
    {macos::kCommandKeyFlag, PF_Mod_CMD_CTRL_KEY},
    {macos::kShiftKeyFlag, PF_Mod_SHIFT_KEY},
    {macos::kCapsLockFlag, PF_Mod_CAPS_LOCK_KEY},
    {macos::kOptionKeyFlag, PF_Mod_OPT_ALT_KEY},
    {macos::kControlKeyFlag, PF_Mod_MAC_CONTROL_KEY},
}};

}  // namespace

PF_Modifiers EventModifiers(uint64_t modifierFlags) {
    PF_Modifiers modifiers = PF_Mod_NONE;
    for (const ModifierRow& row : kModifierRows) {
        if ((modifierFlags & row.flag) != 0) modifiers |= row.modifier;
    }
    return modifiers;
}

// --- WindowStrokeTarget

WindowStrokeTarget::WindowStrokeTarget(UiHost& ui, EffectModule& effect, EffectInstance* instance,
                                       UiWindow& window)
    : m_ui(ui), m_effect(effect), m_instance(instance), m_window(window) {}

PF_Point WindowStrokeTarget::ScreenOrigin() {
    return m_window.screenOrigin;
}

PF_Err WindowStrokeTarget::Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) {
    const PF_Err err = m_ui.DeliverPress(m_effect, m_instance, m_window, m_click, point, modifiers);
    wantsDrags = m_click.u.do_click.send_drag != 0;
    return err;
}

PF_Err WindowStrokeTarget::Drag(PF_Point point, PF_Modifiers modifiers, bool last, bool& wantsDrags) {
    m_click.u.do_click.modifiers = modifiers;
    const PF_Err err = m_ui.DeliverDrag(m_effect, m_instance, m_window, m_click, point, last);
    wantsDrags = m_click.u.do_click.send_drag != 0;
    return err;
}

PF_Err WindowStrokeTarget::Idle() {
    return m_ui.DeliverSimple(m_effect, m_instance, m_window, PF_Event_IDLE);
}

// --- StrokePlayback

/// The state of the press being played.
struct StrokePlayback::Press {
    bool down = false;
    uint32_t buttons = 0;  ///< the buttons held since the press
    bool wantsDrags = false;
    bool inProximity = false;
};

StrokePlayback::StrokePlayback(StrokeEventTarget& target, bool postTabletEvents)
    : m_target(target), m_postTabletEvents(postTabletEvents) {}

PF_Err StrokePlayback::IdleFor(double durationMs) {
    if (m_timeline != nullptr) {
        const double end = m_timeline->NowMs() + durationMs;
        do {
            if (PF_Err err = m_target.Idle()) return err;
            m_timeline->MoveTo(std::min(end, m_timeline->NowMs() + kIdleIntervalMs));
            Settle();
        } while (m_timeline->NowMs() < end);
        return PF_Err_NONE;
    }
    const Clock::time_point end = After(Clock::now(), durationMs);
    do {
        if (PF_Err err = m_target.Idle()) return err;
        std::this_thread::sleep_until(std::min(end, After(Clock::now(), kIdleIntervalMs)));
    } while (Clock::now() < end);
    return PF_Err_NONE;
}

// Idle events until a sample due at `dueMs` of the timeline: as many as fit before it, each moving the
// clock on by the interval, and the clock at the sample's time after them.
PF_Err StrokePlayback::IdleUntil(double dueMs) {
    while (m_timeline->NowMs() + kIdleIntervalMs <= dueMs) {
        if (PF_Err err = m_target.Idle()) return err;
        m_timeline->Advance(kIdleIntervalMs);
        Settle();
    }
    return PF_Err_NONE;
}

// Between presses the host idles; while a button is down it only tracks the mouse. The samples keep
// their real-time pace on a timeline too, so the effect's threads run at a hand's speed.
PF_Err StrokePlayback::Play(const PlayedStroke& stroke) {
    if (stroke.pauseBeforeMs > 0) {
        if (PF_Err err = IdleFor(stroke.pauseBeforeMs)) return err;
    }
    m_origin = m_target.ScreenOrigin();
    const Clock::time_point start = Clock::now();
    const double timelineStart = m_timeline != nullptr ? m_timeline->NowMs() : 0;
    Press press;
    double settledMs = 0;  // the rests at the press points so far
    bool letGo = false;    // a press of this stroke has been let go, and no idle has followed yet
    for (const StrokeSample& sample : stroke.samples) {
        const double offsetMs = sample.timeMs + settledMs;
        const Clock::time_point due = After(start, offsetMs);
        if (m_timeline != nullptr && !press.down) {
            if (PF_Err err = IdleUntil(timelineStart + offsetMs)) return err;
        }
        while (m_timeline == nullptr && !press.down && Clock::now() + std::chrono::milliseconds(1) < due) {
            if (PF_Err err = m_target.Idle()) return err;
            letGo = false;
            std::this_thread::sleep_until(std::min(due, After(Clock::now(), kIdleIntervalMs)));
        }
        // The host idles between a release and the next press, however late a loaded machine plays them.
        if (m_timeline == nullptr && letGo && sample.buttons != 0) {
            if (PF_Err err = m_target.Idle()) return err;
            letGo = false;
        }
        std::this_thread::sleep_until(due);
        if (m_timeline != nullptr) m_timeline->MoveTo(timelineStart + offsetMs);
        const bool pressing = !press.down && sample.buttons != 0;
        const bool releasing = press.down && sample.buttons == 0;
        if (PF_Err err = PlaySample(sample, press)) return err;
        if (pressing) settledMs += kPressSettleMs;
        letGo = letGo || releasing;
    }
    if (press.down) {
        if (PF_Err err = Release(stroke.samples.back(), press)) return err;
    }
    if (press.inProximity) PostPen(stroke.samples.back(), macos::EventType::kTabletProximity, false);
    return PF_Err_NONE;
}

PF_Err StrokePlayback::PlaySample(const StrokeSample& sample, Press& press) {
    const bool down = sample.buttons != 0;
    if (press.down && !down) return Release(sample, press);
    const PF_Modifiers modifiers = EventModifiers(sample.modifiers);
    if (!press.down && down) {
        if (!press.inProximity) PostPen(sample, macos::EventType::kTabletProximity, true);
        press.inProximity = true;
        // The server serves: the host's idle lets an effect that has not connected yet connect to it, and
        // its sampler take the connection, before the button goes down.
        if (std::exchange(m_idleBeforeFirstPress, false)) {
            if (PF_Err err = IdleInPlace()) return err;
        }
        if (PF_Err err = HoldModifierKeys(sample)) return err;
        MoveTo(sample);
        PostPen(sample, macos::EventType::kLeftMouseDown);
        SetPointer(sample, sample.buttons);
        // A running sampler holds the press before the host's event reaches the effect, which looks for it.
        AwaitPoll();
        Settle();
        press.down = true;
        press.buttons = sample.buttons;
        const PF_Err err = m_target.Press(WindowPoint(sample), modifiers, press.wantsDrags);
        m_pollerAlive = true;
        AwaitPoll(true);  // the press may have started a sampler
        return err;
    }
    PostPen(sample, down ? macos::EventType::kLeftMouseDragged : macos::EventType::kMouseMoved);
    SetPointer(sample, sample.buttons);
    AwaitPoll();
    Settle();
    if (!down || !press.wantsDrags) return PF_Err_NONE;
    return m_target.Drag(WindowPoint(sample), modifiers, false, press.wantsDrags);
}

// A hand brings the pointer to where it presses: a sampler that learns of the pen's press before it sees
// the button (from the tablet server's press time) then takes the press at the press point, never at
// wherever the pointer was before, which would draw a straight line from there.
void StrokePlayback::MoveTo(const StrokeSample& sample) {
    if (AtPointer(sample)) return;
    PostPen(sample, macos::EventType::kMouseMoved);
    SetPointer(sample, 0);
    AwaitPoll();
}

// The effect's own polling threads (the stroke rasterizer, every millisecond) catch up with the clock and
// the pointer before the host's next event, as they would behind a hand: each has run whole passes since.
// Without a timeline there is nothing to catch up with.
void StrokePlayback::Settle() {
    if (m_timeline == nullptr) return;
    macos::AwaitClockReaders(kSettleReads, kPollerQuietMs, kSettleLimitMs);
}

// A hand presses or lets go of its modifier keys before it clicks, and the host's idle in between shows
// them to the effect: the brush's click judgement, which its sampler asks as soon as it sees the button,
// reads them there. Without it a press looks as modified as the previous one until the host's press
// event arrives. Off the timeline (a click no sampler follows) the keys go down with the button.
PF_Err StrokePlayback::HoldModifierKeys(const StrokeSample& sample) {
    if (m_timeline == nullptr || sample.modifiers == macos::SystemModifierFlags()) return PF_Err_NONE;
    macos::SetSystemModifierFlags(sample.modifiers);
    return IdleInPlace();
}

// One idle event at the current time, the effect's polling threads caught up after it.
PF_Err StrokePlayback::IdleInPlace() {
    const PF_Err err = m_target.Idle();
    Settle();
    return err;
}

bool StrokePlayback::AtPointer(const StrokeSample& sample) const {
    return m_pointerSet && sample.x + static_cast<float>(m_origin.h) == m_pointer.x &&
           sample.y + static_cast<float>(m_origin.v) == m_pointer.y;
}

// Two more reads of the pointer's location: the first poll that read it after the move has ended.
void StrokePlayback::AwaitPoll(bool afterPress) {
    if (!AwaitsPolls()) return;
    const uint64_t from = macos::SystemPointerLocationReads();
    uint64_t seen = from;
    Clock::time_point lastRead = Clock::now();
    while (seen < from + 2) {
        const uint64_t reads = macos::SystemPointerLocationReads();
        if (reads != seen) {
            seen = reads;
            lastRead = Clock::now();
        } else if (!PollerMayStillRead(Clock::now() - lastRead, afterPress && seen == from)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Off a timeline the player waits only where the system tells a sampler that is there from none: else a
// press that starts none would cost kPollerGoneAfter.
bool StrokePlayback::AwaitsPolls() const {
    if (m_timeline != nullptr) return m_pollerAlive;
    return m_followSampler && macos::PointerPollerState() != macos::PointerPoller::kUnknown;
}

// Whether a silence of the pointer's poller is worth waiting out. A sampler the effect stopped has ended:
// nothing to wait for, unless the press that just came may have started another (`mayStart`). A sampler
// still there is waited for however long a loaded machine starves it, up to the limit that only a hung
// one meets. Where the system cannot tell, a long silence is a stop.
bool StrokePlayback::PollerMayStillRead(Clock::duration silent, bool mayStart) {
    switch (macos::PointerPollerState()) {
        case macos::PointerPoller::kRunning:
            if (silent <= m_pollWaitLimit) return true;
            throw std::runtime_error("stroke playback: the pointer sampler did not read the pointer within " +
                                     std::to_string(m_pollWaitLimit.count()) + " ms");
        case macos::PointerPoller::kStarting:
            return mayStart && UnsureSilenceGoesOn(silent);
        case macos::PointerPoller::kNone:
            return mayStart && silent <= kPollerStartSettle;
        case macos::PointerPoller::kUnknown:
            break;
    }
    m_pollerAlive = UnsureSilenceGoesOn(silent);
    return m_pollerAlive;
}

// A silence the system cannot explain is waited out up to kPollerGoneAfter; each wait that runs out counts.
bool StrokePlayback::UnsureSilenceGoesOn(Clock::duration silent) {
    if (silent <= kPollerGoneAfter) return true;
    ++m_unsureSilences;
    return false;
}

// The host sends the release as the click's last drag, and only to an effect that asked for drags.
// A hand lets go where the pointer has come: the pointer reaches a release point with the button still
// held, and the sampler sees it there before the button goes up. Moving and letting go at once would leave
// it to the sampler's timing whether its last sample is held at the release point, lifted there, or lifted
// at the point before, and the stroke's end would differ from run to run.
PF_Err StrokePlayback::Release(const StrokeSample& sample, Press& press) {
    if (!AtPointer(sample)) {
        SetPointer(sample, press.buttons);
        AwaitPoll();
        Settle();
    }
    PostPen(sample, macos::EventType::kLeftMouseUp);
    SetPointer(sample, 0);
    AwaitPoll();
    Settle();
    press.down = false;
    if (!press.wantsDrags) return PF_Err_NONE;
    return m_target.Drag(WindowPoint(sample), EventModifiers(sample.modifiers), true, press.wantsDrags);
}

// Location first and buttons last: the sampler never sees a press at the previous sample's place.
void StrokePlayback::SetPointer(const StrokeSample& sample, uint32_t buttons) {
    m_pointer = {sample.x + static_cast<float>(m_origin.h), sample.y + static_cast<float>(m_origin.v)};
    m_pointerSet = true;
    macos::SetSystemPointerLocation(m_pointer);
    macos::SetSystemModifierFlags(sample.modifiers);
    macos::SetSystemPressedMouseButtons(buttons);
}

// Pen events go out before the pointer changes, and the pointer waits until the tablet server has taken
// them, so the pen state is current when the effect's sampler sees the button or the move. Mouse events
// of a pen carry the tablet-point subtype; a proximity event enters or leaves.
void StrokePlayback::PostPen(const StrokeSample& sample, macos::EventType type, bool entering) {
    if (!m_postTabletEvents) return;
    AwaitStartingTabletServer();
    macos::Event event;
    event.type = type;
    if (event.type == macos::EventType::kTabletProximity) {
        event.subtype = macos::EventSubtype::kTabletProximity;
        event.hasProximity = true;
        event.proximity.pointerType = macos::PointingDeviceType::kPen;
        event.proximity.enteringProximity = entering;
    } else {
        event.subtype = macos::EventSubtype::kTabletPoint;
        event.pressure =
            event.type == macos::EventType::kLeftMouseUp || event.type == macos::EventType::kMouseMoved
                ? 0.0f
                : sample.pressure;
        event.tiltX = sample.tiltX;
        event.tiltY = sample.tiltY;
    }
    event.absoluteX = static_cast<int32_t>(std::lround(sample.x + m_origin.h));
    event.absoluteY = static_cast<int32_t>(std::lround(sample.y + m_origin.v));
    const auto within = m_timeline != nullptr ? m_penWaitLimit : kPenEventTakenWithin;
    bool taken = false;
    if (macos::PostGlobalEventsAndWait({&event, 1}, within, &taken) == 0) return;
    m_tabletReached = true;
    // On a timeline the pen state must be current for the sample that follows: moving on would paint
    // another stroke than the recorded one and call it a success.
    if (!taken && m_timeline != nullptr) {
        throw std::runtime_error("stroke playback: the tablet server did not take a pen event within " +
                                 std::to_string(m_penWaitLimit.count()) + " ms");
    }
}

// A loaded machine may start the tablet server after the effect has stopped waiting for it: its first
// pen events would reach nobody and the stroke would play without its pen. The player waits until the
// server has installed its monitor and answers on its connection, whichever it does last. A server that
// ends meanwhile is not waited for. On Windows the pen driver runs in the host's process: nothing starts.
void StrokePlayback::AwaitStartingTabletServer() {
    if (m_tabletServer.bundleIdentifier.empty()) return;
    const TabletServer server = std::exchange(m_tabletServer, {});
#ifndef _WIN32
    const auto ready = [&] {
        return macos::InstalledGlobalEventMonitors() > 0 && macos::Connection::Lookup(server.connectionName);
    };
    // The servers are followed by process from the first look on: a look by bundle reads every process's
    // files, and can miss a starting server in the instant it replaces its launcher with its program.
    const std::vector<pid_t> servers =
        macos::RunningApplicationsWithBundleIdentifier(server.bundleIdentifier);
    const auto anyRunning = [&] {
        return std::any_of(servers.begin(), servers.end(),
                           [](pid_t pid) { return !macos::ApplicationTerminated(pid); });
    };
    const Clock::time_point deadline = Clock::now() + m_penWaitLimit;
    while (!ready() && anyRunning() && Clock::now() < deadline) std::this_thread::sleep_for(kServerLookPause);
    // Waited for or not, a serving server may have come up after the effect stopped waiting: the effect
    // connects at its checkup, which the idle after the first pen event runs, as a host idles while the
    // pen nears the tablet.
    m_idleBeforeFirstPress = ready();
#endif
}

PF_Point StrokePlayback::WindowPoint(const StrokeSample& sample) const {
    return {static_cast<A_long>(std::lround(sample.x)), static_cast<A_long>(std::lround(sample.y))};
}

}  // namespace aehost

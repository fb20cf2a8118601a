// Plays pointer strokes as After Effects and the desktop deliver them: the system pointer (location,
// pressed buttons, modifier keys) follows the samples in real time, so that an effect's own pointer
// sampler sees the stroke, and the composition window receives the click, drag and idle events in the
// host's order. Pen pressure and tilt go to the tablet server through the desktop's global events.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ae/AE_EffectUI.h"
#include "aehost/SessionTimeline.h"
#include "aehost/UiWindows.h"
#include "macos/Events.h"
#include "macos/Pointer.h"

namespace aehost {

/// One pointer sample of a stroke.
struct StrokeSample {
    float x = 0;  ///< window point
    float y = 0;
    double timeMs = 0;       ///< from the stroke's start; never decreasing along a stroke
    uint32_t buttons = 0;    ///< macos::kPrimaryButtonBit and neighbours; 0 is a release or a hover
    uint64_t modifiers = 0;  ///< macos::kShiftKeyFlag and neighbours
    float pressure = 1;      ///< 0..1, reaches the effect only through a tablet server
    float tiltX = 0;         ///< -1..1
    float tiltY = 0;
};

/// Samples of one or more presses; a stroke that ends with a button down is released at its last sample.
struct PlayedStroke {
    std::vector<StrokeSample> samples;
    double pauseBeforeMs = 0;  ///< idle time before the first sample
};

/// Where the player sends a stroke's events.
class StrokeEventTarget {
  public:
    virtual ~StrokeEventTarget() = default;
    /// Where the window's point (0, 0) lies on the desktop, in global display points.
    virtual PF_Point ScreenOrigin() = 0;
    /// The mouse down; `wantsDrags` tells whether the effect asked for the drags of the click.
    virtual PF_Err Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) = 0;
    /// One drag of the click; `last` marks the release.
    virtual PF_Err Drag(PF_Point point, PF_Modifiers modifiers, bool last, bool& wantsDrags) = 0;
    virtual PF_Err Idle() = 0;
};

/// The events of a window of the headless host going to one effect instance.
class WindowStrokeTarget : public StrokeEventTarget {
  public:
    WindowStrokeTarget(UiHost& ui, EffectModule& effect, EffectInstance* instance, UiWindow& window);

    PF_Point ScreenOrigin() override;
    PF_Err Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) override;
    PF_Err Drag(PF_Point point, PF_Modifiers modifiers, bool last, bool& wantsDrags) override;
    PF_Err Idle() override;

  private:
    UiHost& m_ui;
    EffectModule& m_effect;
    EffectInstance* m_instance;
    UiWindow& m_window;
    PF_EventExtra m_click{};  ///< the last click event: its refcons and drag request carry on
};

/// The host's event modifiers for the desktop's modifier flags.
PF_Modifiers EventModifiers(uint64_t modifierFlags);

/// Interval of the idle events the host sends while no button is down.
inline constexpr double kIdleIntervalMs = 20;
/// The pointer rests this long at each press point before the stroke moves on, as a hand's press does:
/// a busy machine starts the effect's pointer sampler a little after the click.
inline constexpr double kPressSettleMs = 100;

/// How long, on a timeline, a pen event waits for the tablet server by default: generous for a starved
/// machine (a sanitizer build on two loaded cores).
inline constexpr int kPenWaitLimitMs = 30000;

/// How long, wherever the player waits for the effect's pointer sampler, a sampler that is still there
/// may stay silent before Play throws: generous for a starved machine, so only a hung sampler meets it.
inline constexpr int kPollWaitLimitMs = 30000;

/// A tablet server as the desktop knows it.
struct TabletServer {
    std::string bundleIdentifier;
    std::string connectionName;  ///< the name it registers its connection under
};

/// Plays strokes on one target. Not thread-safe; the desktop's pointer is the session's (macos/Session.h).
class StrokePlayback {
  public:
    /// With `postTabletEvents` the samples also reach the desktop's global event monitors as pen events.
    explicit StrokePlayback(StrokeEventTarget& target, bool postTabletEvents = false);

    /// Plays on `timeline`: the session's clock shows each sample's time and each idle's, and after every
    /// move of the pointer the player waits until the session's pointer poller (an effect's sampler) has
    /// seen it, so a run gives the same samples on every machine.
    void FollowTimeline(SessionTimeline& timeline) { m_timeline = &timeline; }
    /// Off a timeline too, after every move of the pointer the player waits until the effect's pointer
    /// sampler has seen it, so that a loaded machine's sampler misses no sample; the clock stays real.
    /// Only where the desktop tells whether a sampler is there (macos::PointerPollerState).
    void FollowSampler() { m_followSampler = true; }
    /// On a timeline, how long a pen event may wait for a tablet server that was reached to take it
    /// before Play throws: only a hung server meets it, however loaded the machine.
    void LimitPenWaitTo(std::chrono::milliseconds limit) { m_penWaitLimit = limit; }
    /// Before its first pen event, while the tablet server (the effect started it) runs in the session
    /// but has not yet installed its event monitor or does not answer on its connection, the player waits
    /// for it, at most as long as a pen event waits: a server still starting would miss the stroke's pen.
    /// Once the server serves, whether or not the player waited, an idle follows the press's first pen
    /// event, so that an effect whose own wait for the server ended first connects before the button goes
    /// down. Without a server (an empty identifier) the player never waits.
    void AwaitTabletServer(TabletServer server) { m_tabletServer = std::move(server); }
    /// How long a pointer sampler that is still there may stay silent before Play throws.
    void LimitPollWaitTo(std::chrono::milliseconds limit) { m_pollWaitLimit = limit; }

    /// Idles for the stroke's pause, then plays its samples at their times. The pointer moves to a press
    /// point with the button up before it presses there, and to a release point with the button held
    /// before it lets go there. Stops at the first error.
    /// Throws std::system_error when the desktop's pointer cannot be set, and std::runtime_error when on
    /// a timeline a tablet server does not take a pen event within the limit, or when a pointer sampler
    /// the player waits for is still there but reads nothing within its limit (it hangs).
    PF_Err Play(const PlayedStroke& stroke);
    /// Idle events for `durationMs`, one every kIdleIntervalMs and at least one; on a timeline the clock
    /// moves on by the interval with each.
    PF_Err IdleFor(double durationMs);
    /// Whether a pen event reached a monitor (a tablet server) of the session.
    bool TabletReached() const { return m_tabletReached; }
    /// How many waits for the pointer's poller ran the whole of the long silence the player grants a
    /// poller the system cannot tell from none: a play where the system tells a sampler that ended, or
    /// none at all, has none, however loaded the machine.
    int UnsureSilencesWaitedOut() const { return m_unsureSilences; }

  private:
    struct Press;
    PF_Err PlaySample(const StrokeSample& sample, Press& press);
    PF_Err Release(const StrokeSample& sample, Press& press);
    PF_Err IdleUntil(double dueMs);
    void MoveTo(const StrokeSample& sample);
    bool AtPointer(const StrokeSample& sample) const;
    PF_Err HoldModifierKeys(const StrokeSample& sample);
    PF_Err IdleInPlace();
    void SetPointer(const StrokeSample& sample, uint32_t buttons);
    void AwaitPoll(bool afterPress = false);
    bool AwaitsPolls() const;
    bool PollerMayStillRead(std::chrono::steady_clock::duration silent, bool mayStart);
    bool UnsureSilenceGoesOn(std::chrono::steady_clock::duration silent);
    void Settle();
    void PostPen(const StrokeSample& sample, macos::EventType type, bool entering = false);
    void AwaitStartingTabletServer();
    PF_Point WindowPoint(const StrokeSample& sample) const;

    StrokeEventTarget& m_target;
    bool m_postTabletEvents;
    bool m_tabletReached = false;
    TabletServer m_tabletServer;          ///< a server to wait for, until the first pen event
    bool m_idleBeforeFirstPress = false;  ///< the server serves: the effect may have yet to connect
    PF_Point m_origin{0, 0};
    SessionTimeline* m_timeline = nullptr;
    std::chrono::milliseconds m_penWaitLimit{kPenWaitLimitMs};
    std::chrono::milliseconds m_pollWaitLimit{kPollWaitLimitMs};
    bool m_followSampler = false;
    bool m_pollerAlive = true;  ///< false once a wait for a poll ran out, until the next press
    int m_unsureSilences = 0;
    bool m_pointerSet = false;
    macos::PointerLocation m_pointer;  ///< where the player last put the pointer
};

}  // namespace aehost

// What the stroke player's tests play into: an effect that records each event it sees with the desktop's
// pointer at that moment, on a desktop of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "aehost/DesktopSession.h"
#include "aehost/StrokePlayback.h"
#include "macos/Pointer.h"

namespace aehost::testing {

using Clock = std::chrono::steady_clock;

enum class Kind { kPress, kDrag, kRelease, kIdle };

/// One event as the target saw it, with the desktop's pointer at that moment.
struct SeenEvent {
    Kind kind;
    PF_Point point;
    PF_Modifiers modifiers;
    macos::PointerLocation location;
    uint32_t buttons;
    uint64_t modifierFlags;
    double msSinceStart;
};

/// A composition window with an effect that records what reaches it. It asks for drags unless told
/// otherwise, and stops asking after `dragsWanted` drags when that is set.
class RecordingTarget : public StrokeEventTarget {
  public:
    PF_Point ScreenOrigin() override { return origin; }
    PF_Err Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) override {
        Record(Kind::kPress, point, modifiers);
        m_drags = 0;
        wantsDrags = asksForDrags && dragsWanted != 0;
        return failPress;
    }
    PF_Err Drag(PF_Point point, PF_Modifiers modifiers, bool last, bool& wantsDrags) override {
        Record(last ? Kind::kRelease : Kind::kDrag, point, modifiers);
        ++m_drags;
        wantsDrags = !dragsWanted || m_drags < *dragsWanted;
        return PF_Err_NONE;
    }
    PF_Err Idle() override {
        Record(Kind::kIdle, {}, 0);
        return PF_Err_NONE;
    }
    std::vector<SeenEvent> Pointer() const {
        std::vector<SeenEvent> out;
        for (const SeenEvent& e : events)
            if (e.kind != Kind::kIdle) out.push_back(e);
        return out;
    }
    std::vector<Kind> PointerKinds() const {
        std::vector<Kind> out;
        for (const SeenEvent& e : Pointer()) out.push_back(e.kind);
        return out;
    }

    PF_Point origin{300, 200};
    bool asksForDrags = true;
    std::optional<int> dragsWanted;
    PF_Err failPress = PF_Err_NONE;
    std::vector<SeenEvent> events;
    Clock::time_point start = Clock::now();

  private:
    void Record(Kind kind, PF_Point point, PF_Modifiers modifiers) {
        const macos::PointerSource& system = macos::SystemPointer();
        events.push_back({kind, point, modifiers, system.Location(), system.PressedMouseButtons(),
                          system.ModifierFlags(),
                          std::chrono::duration<double, std::milli>(Clock::now() - start).count()});
    }
    int m_drags = 0;
};

inline StrokeSample Sample(float x, float y, double ms, uint32_t buttons = macos::kPrimaryButtonBit) {
    StrokeSample s;
    s.x = x;
    s.y = y;
    s.timeMs = ms;
    s.buttons = buttons;
    return s;
}

class StrokePlaybackTest : public ::testing::Test {
  protected:
    DesktopSession m_session;  // a pointer of this test's own
    RecordingTarget m_target;
};

}  // namespace aehost::testing

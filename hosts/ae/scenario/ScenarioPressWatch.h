// What the effect made of a stroke's presses, told from the host's undo history (the steps the Edit menu
// names), as a user of the real host tells it: a brush press the effect takes opens a stroke's undo step,
// or continues the open stroke whose step is still the last one (a press inside the stroke merge time);
// a press it refuses does neither, and closes the open stroke first, whose paint the effect keys in a
// step of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "aehost/AeHost.h"
#include "aehost/ProjectSuites.h"

namespace aehost {

/// The host undo step each stroke the effect takes opens.
inline constexpr char kStrokeUndoStepName[] = "Daubrix Stroke";

enum class PressOutcome { kNewStroke, kContinued, kRefused };

/// Brush presses of a stroke that the run judged, and those the effect refused.
struct StrokePresses {
    int judged = 0;
    int refused = 0;
    /// The effect took the presses but said why it kept nothing of the stroke, and keyed no paint.
    bool keptNothing = false;
    /// The brush never reached the stroke's layer: it painted nothing.
    bool offLayer = false;
    /// A fill stroke (the effect's bucket): whether its fill filled nothing.
    bool fill = false;
    bool filledNothing = false;
    /// A click on the composition window's toolbox: the button it pressed; null for none.
    const char* toolboxButton = nullptr;
};

/// Watches the host's undo groups while strokes are played; one instance at a time is worked on.
/// Not thread-safe: used on the thread that plays the strokes.
class PressWatch {
  public:
    /// Groups opened before it was made are no stroke's.
    explicit PressWatch(const ProjectSuites& project);
    /// Takes the groups opened since the last look as made while working on `instance`.
    void CatchUp(const EffectInstance& instance);
    /// Runs `press` (a brush press on the instance's window) and judges it by the groups it opened.
    PressOutcome Judge(const EffectInstance& instance, const std::function<void()>& press);

  private:
    std::vector<ProjectSuites::UndoGroupRecord> TakeNewGroups();
    void Follow(const EffectInstance& instance, const std::vector<ProjectSuites::UndoGroupRecord>& groups);

    const ProjectSuites& m_project;
    std::size_t m_seen = 0;
    /// Per instance: whether the last named step made while working on it is a stroke's.
    std::map<const EffectInstance*, bool> m_strokeStepLast;
};

}  // namespace aehost

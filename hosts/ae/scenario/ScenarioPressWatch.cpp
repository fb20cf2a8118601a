/*
 * Judges each brush press by the host's undo groups. The watch remembers how many groups it has
 * seen, takes only the ones added since, and keeps for each instance whether the last named group
 * was a stroke's. Judge catches up, runs the press, then classifies the groups that the press
 * added.
 */
#include "ScenarioPressWatch.h"

#include <algorithm>

namespace aehost {

namespace {

using Groups = std::vector<ProjectSuites::UndoGroupRecord>;

bool Opens(const Groups& groups, bool stroke) {
    return std::any_of(groups.begin(), groups.end(), [stroke](const ProjectSuites::UndoGroupRecord& group) {
        return !group.name.empty() && (group.name == kStrokeUndoStepName) == stroke;
    });
}

}  // namespace

PressWatch::PressWatch(const ProjectSuites& project)
    : m_project(project), m_seen(project.UndoGroups().size()) {}

Groups PressWatch::TakeNewGroups() {
    Groups groups = m_project.UndoGroups();
    // If the history is now shorter than what was seen, from is clamped to its size and no group
    // is returned.
    const std::size_t from = std::min(m_seen, groups.size());
    m_seen = groups.size();
    return Groups(groups.begin() + std::ptrdiff_t(from), groups.end());
}

// Anonymous groups (the monitor's imports, the effect's bookkeeping) join the step before: no step.
void PressWatch::Follow(const EffectInstance& instance, const Groups& groups) {
    bool& strokeLast = m_strokeStepLast[&instance];
    for (const ProjectSuites::UndoGroupRecord& group : groups)
        if (!group.name.empty()) strokeLast = group.name == kStrokeUndoStepName;
}

void PressWatch::CatchUp(const EffectInstance& instance) {
    Follow(instance, TakeNewGroups());
}

PressOutcome PressWatch::Judge(const EffectInstance& instance, const std::function<void()>& press) {
    CatchUp(instance);
    const bool strokeOpen = m_strokeStepLast[&instance];
    press();
    const Groups groups = TakeNewGroups();
    Follow(instance, groups);
    // Opening a stroke group means a new stroke. Otherwise the press continued only if a stroke's
    // step was last and the press opened no other named group.
    if (Opens(groups, true)) return PressOutcome::kNewStroke;
    return strokeOpen && !Opens(groups, false) ? PressOutcome::kContinued : PressOutcome::kRefused;
}

}  // namespace aehost

// Reading the strokes of a scenario and the steps after them.
#pragma once

#include <vector>

#include "Scenario.h"
#include "ScenarioJson.h"

namespace aehost {

/// The "strokes" list; `scenario` holds the composition and layers read before.
std::vector<ScenarioStroke> ReadStrokes(const Json& root, const Scenario& scenario);
/// The "steps" list.
std::vector<ScenarioStep> ReadSteps(const Json& root);

}  // namespace aehost

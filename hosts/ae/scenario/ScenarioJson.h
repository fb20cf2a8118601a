// The checks every reader of a scenario field shares: kinds, ranges, known keys and field names (those of
// every host file, whose faults ParseScenario names as the scenario's), and parameter values.
#pragma once

#include <string>
#include <vector>

#include "hostjson/JsonFields.h"

namespace aehost {

using hostjson::Json;
using hostjson::JsonType;

/// Largest side of a composition, and the bound of coordinates in it.
inline constexpr int kMaxSide = 30000;
/// Bound of a layer's start frame, before or after the composition's start: a day at 1000 frames a second
/// stays far inside the host's 32-bit time values.
inline constexpr int kMaxStartFrame = 1000000;

using hostjson::Indexed;
using hostjson::IntegerIn;
using hostjson::Join;
using hostjson::Member;
using hostjson::NumberIn;
using hostjson::OnlyKeys;
using hostjson::Required;
using hostjson::RequireKind;

/// Text as a script (and JSON) string literal: quotes, backslashes and control characters escaped, so a
/// folder name can never end the literal and run as script.
std::string ScriptString(const std::string& text);

struct ScenarioParam;
/// The members of a parameter object: each a number, a colour ([r, g, b] or [r, g, b, a], 0 to 255), a
/// pop-up choice's name or a layer ({"layer": N}).
std::vector<ScenarioParam> ReadParamValues(const Json& object, const std::string& field);

}  // namespace aehost

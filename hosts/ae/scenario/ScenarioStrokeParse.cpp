/*
 * Turns a scenario's "strokes" and "steps" JSON lists into ScenarioStroke and ScenarioStep values,
 * and stops through FailScenario with the field path of the first bad entry. Each stroke is an
 * object checked against kStrokeFields. Its frame and layer are bounded by the composition and
 * layers read before. Its draw choices and brush values become params, and its samples are read in
 * time order, each carrying the stroke's modifiers. Steps are matched by name, and a reopen is
 * taken only after an earlier save.
 */
#include "ScenarioStrokeParse.h"

#include <array>

#include "ScenarioFields.h"
#include "macos/Pointer.h"

namespace aehost {

namespace {

// Bounds both each sample's time and a stroke's "pause_before".
constexpr double kMaxStrokeMs = 600000;  // ten minutes of one stroke
constexpr int kMaxSamples = 100000;
// A sample array always holds x, y and t, then up to four more in the order pressure, tilt x, tilt
// y, buttons.
constexpr int kMinSampleFields = 3;
constexpr int kMaxSampleFields = 7;
// The largest buttons value a sample may give, 7 being three mask bits all set.
constexpr int kAllButtons = 7;

struct ModifierName {
    const char* name;
    uint64_t flag;
};
constexpr std::array<ModifierName, 4> kModifierNames{{
    {"shift", macos::kShiftKeyFlag},
    {"command", macos::kCommandKeyFlag},
    {"option", macos::kOptionKeyFlag},
    {"control", macos::kControlKeyFlag},
}};

struct StepName {
    const char* name;
    ScenarioStepKind kind;
};
constexpr std::array<StepName, 3> kStepNames{{
    {kStepSave, ScenarioStepKind::kSave},
    {kStepReopen, ScenarioStepKind::kReopen},
    {kStepUndo, ScenarioStepKind::kUndo},
}};

// A missing "modifiers" list means no modifier (0). Named flags are ORed together, so ["shift",
// "command"] sets both flags, and a repeated name adds nothing.
uint64_t ReadModifiers(const Json& stroke, const std::string& field) {
    const Json* list = Member(stroke, "modifiers");
    if (list == nullptr) return 0;
    const std::string listField = Join(field, "modifiers");
    RequireKind(*list, JsonType::Array, listField);
    uint64_t flags = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const Json& item = *(*list)[i];
        RequireKind(item, JsonType::String, Indexed(listField, i));
        bool known = false;
        for (const ModifierName& m : kModifierNames) {
            if (item.String() != m.name) continue;
            flags |= m.flag;
            known = true;
        }
        if (!known) FailScenario(Indexed(listField, i), "must be shift, command, option or control");
    }
    return flags;
}

// [x, y, t, pressure, tilt x, tilt y, buttons]; the last four may be left out (1, 0, 0, primary button).
StrokeSample ReadSample(const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Array, field);
    if (item.Count() < kMinSampleFields || item.Count() > kMaxSampleFields)
        FailScenario(field, "a sample holds x, y, t and optionally pressure, tilt x, tilt y and buttons");
    const auto number = [&](int i, double low, double high) {
        return NumberIn(*item[i], Indexed(field, i), low, high);
    };
    StrokeSample s;
    s.x = float(number(0, -kMaxSide, kMaxSide));
    s.y = float(number(1, -kMaxSide, kMaxSide));
    s.timeMs = number(2, 0, kMaxStrokeMs);
    // The default keeps a three-number sample pressed; only a seventh number overrides it.
    s.buttons = macos::kPrimaryButtonBit;
    if (item.Count() > 3) s.pressure = float(number(3, 0, 1));
    if (item.Count() > 4) s.tiltX = float(number(4, -1, 1));
    if (item.Count() > 5) s.tiltY = float(number(5, -1, 1));
    // A buttons value of 0 is a released sample.
    if (item.Count() > 6) s.buttons = uint32_t(IntegerIn(*item[6], Indexed(field, 6), 0, kAllButtons));
    return s;
}

PlayedStroke ReadPlayed(const Json& stroke, const std::string& field) {
    PlayedStroke played;
    if (const Json* pause = Member(stroke, "pause_before"))
        played.pauseBeforeMs = NumberIn(*pause, Join(field, "pause_before"), 0, kMaxStrokeMs);
    const std::string listField = Join(field, "samples");
    const Json& list = Required(stroke, "samples", field);
    RequireKind(list, JsonType::Array, listField);
    if (list.Count() == 0) FailScenario(listField, "no sample");
    if (list.Count() > kMaxSamples)
        FailScenario(listField, "more than " + std::to_string(kMaxSamples) + " samples");
    const uint64_t modifiers = ReadModifiers(stroke, field);
    for (int i = 0; i < list.Count(); ++i) {
        StrokeSample sample = ReadSample(*list[i], Indexed(listField, i));
        // Equal times are accepted but a step back is not: times 10 then 5 fail at the second
        // sample's "[2]".
        if (!played.samples.empty() && sample.timeMs < played.samples.back().timeMs)
            FailScenario(Indexed(listField, i) + "[2]", "comes before the sample ahead of it");
        // Modifiers are read once per stroke, so every sample of a stroke holds the same keys.
        sample.modifiers = modifiers;
        played.samples.push_back(sample);
    }
    // At least one sample must have a nonzero buttons value, or the stroke never presses.
    bool pressed = false;
    for (const StrokeSample& s : played.samples) pressed = pressed || s.buttons != 0;
    if (!pressed) FailScenario(listField, "no sample presses a button");
    return played;
}

// An explicit "layer" index must lie in 0 to layers.size() - 1 and name a layer with an effect.
// Without "layer", the first layer carrying an effect is taken, and a scenario with no such layer
// fails.
std::size_t ReadStrokeLayer(const Json& stroke, const std::string& field, const Scenario& scenario) {
    if (const Json* layer = Member(stroke, "layer")) {
        const std::string layerField = Join(field, "layer");
        const int index = IntegerIn(*layer, layerField, 0, int(scenario.layers.size()) - 1);
        if (!scenario.layers[std::size_t(index)].effect) FailScenario(layerField, "the layer has no effect");
        return std::size_t(index);
    }
    for (std::size_t i = 0; i < scenario.layers.size(); ++i)
        if (scenario.layers[i].effect) return i;
    FailScenario(Join(field, "layer"), "no layer carries the effect");
}

// A named choice or a number, given as the parameter of its own name.
void ReadChoice(const Json& stroke, std::string_view key, const char* paramName, const std::string& field,
                std::vector<ScenarioParam>& params) {
    // An absent key adds no parameter. A string becomes the param's choice, and anything else must
    // be an integer from 1 to 64 and becomes its value.
    const Json* item = Member(stroke, key);
    if (item == nullptr) return;
    const std::string itemField = Join(field, key);
    ScenarioParam param{itemField, paramName, 0, {}, {}};
    if (item->Type() == JsonType::String)
        param.choice = std::string(item->String());
    else
        param.value = IntegerIn(*item, itemField, 1, 64);
    params.push_back(param);
}

ScenarioStroke ReadStroke(const Json& item, const std::string& field, const Scenario& scenario) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, kStrokeFields);
    ScenarioStroke stroke;
    stroke.field = field;
    // The frame must lie in 0 to FrameCount() - 1 of the composition read before.
    stroke.frame = IntegerIn(Required(item, "frame", field), Join(field, "frame"), 0,
                             scenario.composition.FrameCount() - 1);
    stroke.layer = ReadStrokeLayer(item, field, scenario);
    // Params keep this order: draw mode, draw operation, then the brush values, and
    // StrokePainter::SetValues applies them in the same order.
    ReadChoice(item, "draw_mode", kDrawModeName, field, stroke.params);
    ReadChoice(item, "draw_operation", kDrawOperationName, field, stroke.params);
    if (const Json* brush = Member(item, "brush")) {
        for (ScenarioParam& p : ReadParamValues(*brush, Join(field, "brush")))
            stroke.params.push_back(std::move(p));
    }
    stroke.played = ReadPlayed(item, field);
    return stroke;
}

}  // namespace

// A missing "strokes" list gives no strokes. Each entry is read with its own indexed field path,
// so failures name the offending stroke.
std::vector<ScenarioStroke> ReadStrokes(const Json& root, const Scenario& scenario) {
    std::vector<ScenarioStroke> strokes;
    const Json* list = Member(root, "strokes");
    if (list == nullptr) return strokes;
    RequireKind(*list, JsonType::Array, "strokes");
    for (int i = 0; i < list->Count(); ++i)
        strokes.push_back(ReadStroke(*(*list)[i], Indexed("strokes", i), scenario));
    return strokes;
}

std::vector<ScenarioStep> ReadSteps(const Json& root) {
    std::vector<ScenarioStep> steps;
    const Json* list = Member(root, "steps");
    if (list == nullptr) return steps;
    RequireKind(*list, JsonType::Array, "steps");
    // Set by the first save and never cleared. ["save", "undo", "reopen"] passes, while ["reopen",
    // "save"] fails at its first entry.
    bool saved = false;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string field = Indexed("steps", i);
        const Json& item = *(*list)[i];
        RequireKind(item, JsonType::String, field);
        const StepName* found = nullptr;
        // The name is compared against the three known step names.
        for (const StepName& s : kStepNames)
            if (item.String() == s.name) found = &s;
        if (found == nullptr) FailScenario(field, "must be save, reopen or undo");
        if (found->kind == ScenarioStepKind::kReopen && !saved)
            FailScenario(field, "reopen needs a save before it");
        saved = saved || found->kind == ScenarioStepKind::kSave;
        steps.push_back({field, found->kind});
    }
    return steps;
}

}  // namespace aehost

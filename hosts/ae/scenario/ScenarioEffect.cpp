/*
 * Applies a scenario's description of an effect to an applied instance and renders the instance
 * through the effect's smart render calls. Parameter values are checked against each stream's
 * definition and written into both the definition and the stream's value. Keyframe data files
 * become arbitrary-data handles through the effect's unflatten callback. Layer parameters are
 * skipped by ConfigureEffect and must be filled by a later ConnectLayerParams call, once layer IDs
 * exist. DescribeParams and EntityKeyframes read the same streams back as rows and paint
 * identifiers.
 */
#include "ScenarioEffect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <sstream>
#include <stdexcept>

#include "ScenarioComposite.h"
#include "ScenarioData.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/SmartRender.h"
#include "foundation/OXLDSerializedData.h"

namespace aehost {

namespace {

// Keyframe kinds handed to PlaceDataFile, one for each paint stream: paint keyframes use
// kFramePaintKind and fill keyframes use kFillKind.
constexpr std::int32_t kFramePaintKind = 1;
constexpr std::int32_t kFillKind = 2;
// "Effect Data State": a 72-byte value naming the state and the glimmet paint shown.
constexpr char kEffectDataStateName[] = "Effect Data State";
// The state value is a zeroed 72-byte buffer: a default arb header, then the same identifier
// written at both offsets.
constexpr std::size_t kStateValueSize = 72;
constexpr std::size_t kStateUIDOffset = 56;
constexpr std::size_t kStateGlimmetUIDOffset = 64;

// A key counts as a position only when it is all decimal digits: "12" gives 12, while "1a", "-1"
// and "" fall through to lookup by name.
bool IsPosition(const std::string& key, std::size_t& index) {
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    return !key.empty() && error == std::errc() && end == key.data() + key.size();
}

std::string OutsideRange(double value, double low, double high) {
    std::ostringstream text;
    text << value << " is outside " << low << " to " << high;
    return text.str();
}

// A pop-up's choice by its name among the definition's "|"-separated names (1 for the first).
A_long ChoiceNumber(const PF_ParamDef& def, const ScenarioParam& param) {
    // Finds the choice's number by walking the names: for "Round|Flat|Soft" and the choice "Flat",
    // the first comparison fails, begin moves past the '|', and 2 is returned.
    const std::string names = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
    A_long number = 1;
    std::size_t begin = 0;
    // Using <= keeps the last name, which has no '|' after it, in the comparison.
    while (begin <= names.size()) {
        const std::size_t end = std::min(names.find('|', begin), names.size());
        if (names.compare(begin, end - begin, param.choice) == 0) return number;
        begin = end + 1;
        ++number;
    }
    // Reached only when no name matched, so the message lists all the names.
    FailScenario(param.field, "\"" + param.choice + "\" is none of " + names);
}

void SetColour(PF_ParamDef& def, const ScenarioParam& param) {
    const auto c = [&](std::size_t i) { return A_u_char(param.color[i]); };
    // PF_Pixel holds alpha first, so [10, 20, 30] becomes {255, 10, 20, 30}, and a fourth number
    // replaces the opaque alpha.
    def.u.cd.value = {param.color.size() == 4 ? c(3) : A_u_char(255), c(0), c(1), c(2)};
}

// A colour or a choice given to a numeric parameter is refused here, before its range is checked.
void RequireNumber(const ParamStream& stream, const ScenarioParam& param) {
    if (!param.color.empty() || !param.choice.empty())
        FailScenario(param.field, "the parameter \"" + stream.name + "\" takes a number");
}

// The value as the stream and its definition hold it; numbers, colours and pop-up choices can be set.
void SetValue(ParamStream& stream, const ScenarioParam& param) {
    PF_ParamDef& def = stream.def;
    const double v = param.value;
    // A {"layer": N} value and a layer parameter must come together; either one without the other
    // fails.
    if (param.layer.has_value() != (def.param_type == PF_Param_LAYER))
        FailScenario(param.field, param.layer ? "only a layer parameter takes {\"layer\": N}"
                                              : "the parameter \"" + stream.name + "\" takes {\"layer\": N}");
    if (param.layer) return;  // its layer exists once the composition is built: ConnectLayerParams
    // Every numeric case goes through this check before the value is written, so a value that
    // fails leaves the definition unchanged.
    const auto requireIn = [&](double low, double high, bool whole) {
        RequireNumber(stream, param);
        if (v < low || v > high) FailScenario(param.field, OutsideRange(v, low, high));
        if (whole && v != std::floor(v)) FailScenario(param.field, "must be a whole number");
    };
    switch (def.param_type) {
        case PF_Param_SLIDER:
            requireIn(def.u.slider_d.valid_min, def.u.slider_d.valid_max, true);
            // The whole-number check has already passed, so this truncation loses nothing.
            def.u.slider_d.value = A_long(v);
            break;
        case PF_Param_FLOAT_SLIDER:
            requireIn(def.u.fs_d.valid_min, def.u.fs_d.valid_max, false);
            def.u.fs_d.value = v;
            break;
        case PF_Param_CHECKBOX:
            requireIn(0, 1, true);
            def.u.bd.value = A_long(v);
            break;
        case PF_Param_POPUP:
            if (!param.choice.empty()) {
                def.u.pd.value = ChoiceNumber(def, param);
                // A choice returns early, so stream.value is set here from the resolved number and
                // not from param.value, which stays 0.
                stream.value = def.u.pd.value;
                return;
            }
            requireIn(1, def.u.pd.num_choices, true);
            def.u.pd.value = A_long(v);
            break;
        case PF_Param_COLOR:
            if (param.color.empty())
                FailScenario(param.field, "the parameter \"" + stream.name + "\" takes [r, g, b]");
            SetColour(def, param);
            // Returns before stream.value is set, so a colour lives only in the definition.
            return;
        default:
            FailScenario(param.field, "the parameter \"" + stream.name + "\" takes no value here");
    }
    stream.value = v;
}

void AddKeyframes(AeHost& host, EffectModule& effect, ParamStream& stream,
                  const std::vector<ScenarioKeyframe>& keys, std::int32_t kind,
                  const ScenarioComposition& comp, const std::string& dataFolder) {
    for (const ScenarioKeyframe& key : keys) {
        // Each key's data file is placed in the data folder first, and its value is then read back
        // for the effect to unflatten.
        const auto value = KeyframeValue(PlaceDataFile(key, kind, dataFolder));
        PF_Handle handle = nullptr;
        if (PF_Err err = ArbUnflatten(host, effect, stream.def, value, &handle))
            throw std::runtime_error(key.field + ": the effect refused the keyframe value with error " +
                                     std::to_string(err));
        Keyframe placed;
        // All times share the scale FrameTime gives, so sorting by value alone orders them.
        placed.time = FrameTime(comp, key.frame);
        placed.value = 0;
        placed.arb = handle;  // paint keyframes hold: the interpolations stay at their default
        stream.keyframes.push_back(placed);
    }
    // New keyframes are appended to any the stream already holds, and the whole list is then
    // re-sorted by time.
    std::sort(stream.keyframes.begin(), stream.keyframes.end(),
              [](const Keyframe& a, const Keyframe& b) { return a.time.value < b.time.value; });
}

// Returns the first arbitrary-data stream with the name; a stream of another type with the same
// name is passed over.
ParamStream& StreamNamed(EffectInstance& instance, const char* name, const std::string& field) {
    for (ParamStream& stream : instance.params)
        if (stream.name == name && stream.def.param_type == PF_Param_ARBITRARY_DATA) return stream;
    FailScenario(field, std::string("the effect has no parameter \"") + name + "\"");
}

std::string Number(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

// How a scenario names the layer a layer parameter reads: its index in "layers", top first.
constexpr char kLayerValueForm[] = "{\"layer\": N}";

std::string Between(double low, double high) {
    return Number(low) + " to " + Number(high);
}

// A slider's default as a new instance holds it: the host keeps every value inside the valid range, so
// a default declared outside it ("Frame Step" declares 0 below its minimum 1) is held at the nearest end.
template <class Slider>
double HeldDefault(const Slider& slider) {
    // For example, a default of 0 with a valid range of 1 to 100 is reported as 1.
    return std::clamp(double(slider.dephault), double(slider.valid_min), double(slider.valid_max));
}

// Type, range and default of a definition, as SetValue takes it.
void DescribeValue(const PF_ParamDef& def, ParamRow& row) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
            row.type = "slider";
            row.range = Between(def.u.slider_d.valid_min, def.u.slider_d.valid_max);
            row.fallback = Number(HeldDefault(def.u.slider_d));
            return;
        case PF_Param_FLOAT_SLIDER:
            row.type = "float";
            row.range = Between(def.u.fs_d.valid_min, def.u.fs_d.valid_max);
            row.fallback = Number(HeldDefault(def.u.fs_d));
            return;
        case PF_Param_CHECKBOX:
            row.type = "checkbox";
            row.range = "0 or 1";
            row.fallback = Number(def.u.bd.dephault);
            return;
        case PF_Param_POPUP:
            row.type = "popup";
            row.range = Between(1, def.u.pd.num_choices);
            row.fallback = Number(def.u.pd.dephault);
            row.choices = def.u.pd.u.namesptr != nullptr ? def.u.pd.u.namesptr : "";
            return;
        case PF_Param_COLOR: {
            const PF_Pixel& c = def.u.cd.dephault;
            row.type = "colour";
            row.range = "[r, g, b] or [r, g, b, a]";
            std::ostringstream text;
            text << "[" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << "]";
            row.fallback = text.str();
            return;
        }
        case PF_Param_LAYER:
            row.type = "layer";
            row.range = kLayerValueForm;
            row.fallback = "none";
            return;
        case PF_Param_ARBITRARY_DATA:
            row.type = "data (not set by value)";
            return;
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
            row.type = "group";
            return;
        default:
            row.type = "other (not set by value)";
    }
}

}  // namespace

// Position 0 is skipped. Each row lists the other positions with the same name: names at 3 and 7
// give row 3 sharedWith {7} and row 7 sharedWith {3}.
std::vector<ParamRow> DescribeParams(const EffectInstance& instance) {
    std::vector<ParamRow> rows;
    for (std::size_t i = 1; i < instance.params.size(); ++i) {
        ParamRow& row = rows.emplace_back();
        row.position = i;
        row.name = instance.params[i].name;
        DescribeValue(instance.params[i].def, row);
        for (std::size_t j = 1; j < instance.params.size(); ++j)
            if (j != i && instance.params[j].name == row.name) row.sharedWith.push_back(j);
    }
    return rows;
}

std::vector<EntityKeyframe> EntityKeyframes(AeHost& host, EffectModule& effect,
                                            const EffectInstance& instance) {
    std::vector<EntityKeyframe> found;
    // All paint keyframes are listed before any fill keyframe, because the outer loop goes through
    // the names in that order.
    for (const char* name : {kPaintKeyframesName, kFillKeyframesName})
        for (const ParamStream& stream : instance.params) {
            if (stream.name != name || stream.def.param_type != PF_Param_ARBITRARY_DATA) continue;
            for (const Keyframe& key : stream.keyframes) {
                std::vector<std::uint8_t> flat;
                // The identifier comes from the flattened bytes, so every keyframe handle is
                // flattened through the effect.
                if (PF_Err err = ArbFlatten(host, effect, stream.def, key.arb, flat))
                    throw std::runtime_error("flattening a paint keyframe failed with error " +
                                             std::to_string(err));
                found.push_back({name == kFillKeyframesName, key.time, KeyframeIdentifier(flat), key.inInterp,
                                 key.outInterp});
            }
        }
    return found;
}

std::string FrameText(const A_Time& time, double frameRate) {
    if (time.scale == 0) return "?";
    // Seconds times rate: {250, 2400} at 24 fps is 2.5, shown as "2.50", and {300, 2400} is "3".
    const double frame = double(time.value) / double(time.scale) * frameRate;
    char text[32];
    std::snprintf(text, sizeof text, frame == std::floor(frame) ? "%.0f" : "%.2f", frame);
    return text;
}

A_Time FrameTime(const ScenarioComposition& comp, int frame) {
    // The scale is the rate times 100 units: at 29.97 fps it is 2997, so frame 1 is {100, 2997},
    // one frame in seconds.
    return {A_long(frame) * kTimeUnitsPerFrame, A_u_long(std::llround(comp.frameRate * kTimeUnitsPerFrame))};
}

std::size_t ResolveParam(const EffectInstance& instance, const ScenarioParam& param, SharedNames shared) {
    std::size_t index = 0;
    const std::size_t count = instance.params.size();
    // A decimal key is taken as a position, even when a parameter also has that text as its name.
    if (IsPosition(param.key, index)) {
        if (index < 1 || index >= count)
            FailScenario(param.field, "no parameter at position " + param.key + " (1 to " +
                                          std::to_string(count - 1) + ")");
        return index;
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 1; i < count; ++i)
        if (instance.params[i].name == param.key) found.push_back(i);
    if (found.empty()) FailScenario(param.field, "no such parameter");
    // With kFirst a shared name silently resolves to the lowest position.
    if (found.size() > 1 && shared == SharedNames::kRefuse) {
        std::string positions;
        for (std::size_t i = 0; i < found.size(); ++i)
            positions += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + std::to_string(found[i]);
        FailScenario(param.field, "the name is shared by positions " + positions + "; give the position");
    }
    return found.front();
}

std::size_t SetParam(EffectInstance& instance, const ScenarioParam& param, SharedNames shared) {
    const std::size_t index = ResolveParam(instance, param, shared);
    SetValue(instance.params[index], param);
    return index;
}

void SetParams(EffectInstance& instance, const std::vector<ScenarioParam>& params, SharedNames shared) {
    for (const ScenarioParam& param : params) SetParam(instance, param, shared);
}

// The glimmet paint the effect shows: its data file in the data folder, named by "Effect Data State".
static void ShowGlimmetPaint(AeHost& host, EffectModule& effect, EffectInstance& instance,
                             const std::vector<ScenarioKeyframe>& files, const std::string& dataFolder) {
    // Only the first file's field is used, to name errors; all the files go to PlaceGlimmetPaint.
    const ScenarioKeyframe& file = files.front();
    const std::uint64_t id = PlaceGlimmetPaint(files, dataFolder);
    std::array<std::uint8_t, kStateValueSize> value{};
    const std::span<std::uint8_t> bytes(value);
    WriteDefaultArbHeader(bytes, false);
    WriteU64(bytes, kStateUIDOffset, id);
    WriteU64(bytes, kStateGlimmetUIDOffset, id);
    ParamStream& stream = StreamNamed(instance, kEffectDataStateName, file.field);
    PF_Handle handle = nullptr;
    // The old handle is disposed only after the new one unflattens, so a refused state leaves the
    // previous value in place.
    if (PF_Err err = ArbUnflatten(host, effect, stream.def, value, &handle))
        throw std::runtime_error(file.field + ": the effect refused the glimmet state with error " +
                                 std::to_string(err));
    if (stream.def.u.arb_d.value != nullptr) ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
    stream.def.u.arb_d.value = handle;
}

void ConfigureEffect(AeHost& host, EffectModule& effect, EffectInstance& instance,
                     const ScenarioEffect& described, const ScenarioComposition& comp,
                     const std::string& dataFolder) {
    // Values come first. Layer parameters pass through with only a check, because their IDs are
    // set later by ConnectLayerParams.
    SetParams(instance, described.params, SharedNames::kRefuse);
    // Each list is placed only when it is non-empty, so an effect without a paint stream fails
    // only when the scenario gives keyframes for it.
    if (!described.paintKeyframes.empty())
        AddKeyframes(host, effect,
                     StreamNamed(instance, kPaintKeyframesName, described.field + ".paint_keyframes"),
                     described.paintKeyframes, kFramePaintKind, comp, dataFolder);
    if (!described.fillKeyframes.empty())
        AddKeyframes(host, effect,
                     StreamNamed(instance, kFillKeyframesName, described.field + ".fill_keyframes"),
                     described.fillKeyframes, kFillKind, comp, dataFolder);
    if (!described.glimmetFiles.empty())
        ShowGlimmetPaint(host, effect, instance, described.glimmetFiles, dataFolder);
}

void ConnectLayerParams(EffectInstance& instance, const ScenarioEffect& described,
                        const std::function<AEGP_LayerIDVal(std::size_t)>& layerId) {
    for (const ScenarioParam& param : described.params)
        if (param.layer)
            instance.params[ResolveParam(instance, param, SharedNames::kRefuse)].value =
                layerId(*param.layer);
}

EffectFrame RenderEffectOver(AeHost& host, EffectModule& effect, EffectInstance& instance,
                             const ScenarioComposition& comp, int frame, int x, int y,
                             const PF_EffectWorld& output, AEGP_WorldType depth) {
    SmartRenderSession::Settings settings;
    settings.depth = depth;
    settings.time = FrameTime(comp, frame);
    SmartRenderSession session(host, instance, settings);
    const auto call = [&](PF_Cmd cmd, void* extra, const char* what) {
        EffectCall c;
        c.in = session.InData(effect);
        // One frame is kTimeUnitsPerFrame units, and the total time is the frame count in the same
        // units.
        c.in.time_step = c.in.local_time_step = kTimeUnitsPerFrame;
        c.in.total_time = A_long(comp.FrameCount()) * kTimeUnitsPerFrame;
        if (PF_Err err = host.CallPrepared(effect, cmd, c, &instance, extra))
            throw std::runtime_error(std::string("the effect returned error ") + std::to_string(err) +
                                     " for " + what + " at frame " + std::to_string(frame));
    };
    // Pre-render comes before render, because the session's render extra depends on what
    // pre-render checked out.
    call(PF_Cmd_SMART_PRE_RENDER, session.PreRenderExtra(), "smart pre-render");
    call(PF_Cmd_SMART_RENDER, session.RenderExtra(), "smart render");
    EffectFrame result;
    // Violations are collected even when the effect drew no output.
    result.problems = session.Violations();
    if (const PF_EffectWorld* drawn = session.Output()) {
        // The world's origin offsets its placement, so an output that grew beyond the layer still
        // lines up with the layer's pixel (0, 0) at (x, y).
        CompositeOver(*drawn, x + drawn->origin_x, y + drawn->origin_y, output, depth);
        result.drewOutput = true;
    }
    return result;
}

}  // namespace aehost

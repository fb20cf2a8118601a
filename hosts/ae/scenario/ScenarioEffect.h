// The effect of a scenario layer: its parameter values and paint and fill keyframes set on the applied
// instance, and its frames rendered as the host renders them, through the smart pre-render and smart
// render calls of the effect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "aehost/AeHost.h"

namespace aehost {

/// The parameters the keyframe lists go to.
inline constexpr char kPaintKeyframesName[] = "Paint Keyframes";
inline constexpr char kFillKeyframesName[] = "Fill Keyframes";

/// A frame's time: kTimeUnitsPerFrame units per frame at the composition's rate.
inline constexpr A_long kTimeUnitsPerFrame = 100;
A_Time FrameTime(const ScenarioComposition& comp, int frame);

/// What a name shared by several parameters means: a fault, or the first of them (the brush's own values
/// come before the onion-skin ones of the same names).
enum class SharedNames { kRefuse, kFirst };

/// The stream index a scenario parameter names (its name, or its position in decimal). Throws
/// ScenarioError for unknown names, and for shared ones unless told to take the first.
std::size_t ResolveParam(const EffectInstance& instance, const ScenarioParam& param,
                         SharedNames shared = SharedNames::kRefuse);
/// Sets one value on the instance's stream; returns the stream's index. Throws ScenarioError for a value
/// the parameter cannot take.
std::size_t SetParam(EffectInstance& instance, const ScenarioParam& param, SharedNames shared);
/// Sets the values on the instance's streams. Throws ScenarioError for a value the parameter cannot take.
void SetParams(EffectInstance& instance, const std::vector<ScenarioParam>& params, SharedNames shared);

/// One parameter as a scenario can name and set it.
struct ParamRow {
    std::size_t position = 0;
    std::string name;
    std::string type;      ///< "slider", "float", "checkbox", "popup", "colour", or the kind no scenario sets
    std::string range;     ///< "0 to 100", "1 to 3", "[r, g, b]"; empty when no value can be set
    std::string fallback;  ///< the default value
    std::string choices;   ///< a pop-up's names, "|"-separated
    std::vector<std::size_t> sharedWith;  ///< other positions of the same name: the name alone is refused
};

/// Every parameter of the instance after position 0 (the layer), in order.
std::vector<ParamRow> DescribeParams(const EffectInstance& instance);

/// Sets the values and the keyframes (their data files placed in `dataFolder`) on the instance.
/// Points the effect's layer parameters given as {"layer": N} at the layers, by the layer's ID.
void ConnectLayerParams(EffectInstance& instance, const ScenarioEffect& described,
                        const std::function<AEGP_LayerIDVal(std::size_t)>& layerId);
void ConfigureEffect(AeHost& host, EffectModule& effect, EffectInstance& instance,
                     const ScenarioEffect& described, const ScenarioComposition& comp,
                     const std::string& dataFolder);

/// A keyframe of a paint stream ("Paint Keyframes" or "Fill Keyframes") and the paint entity it names,
/// whose data file is "<identifier><extension>" (.tqf, .tqp); 0 names no paint.
struct EntityKeyframe {
    bool fill = false;
    A_Time time{0, 1};  ///< the layer's time
    std::uint64_t identifier = 0;
    AEGP_KeyframeInterpolationType inInterp = AEGP_KeyInterp_HOLD;
    AEGP_KeyframeInterpolationType outInterp = AEGP_KeyInterp_HOLD;
};

/// The paint keyframes of the instance, then its fill keyframes, each in time order, read through the
/// effect's flatten callback. Throws std::runtime_error when the effect cannot flatten one.
std::vector<EntityKeyframe> EntityKeyframes(AeHost& host, EffectModule& effect,
                                            const EffectInstance& instance);

/// The frame a time shows at the rate: "3", or "2.50" between frames; "?" for a time without a scale.
std::string FrameText(const A_Time& time, double frameRate);

/// What rendering one layer's effect gave.
struct EffectFrame {
    bool drewOutput = false;            ///< false: the effect checked out no output world
    std::vector<std::string> problems;  ///< misuse of the render callbacks the host saw
};

/// Renders the instance at `frame` and lays its output over `comp` (of `depth`) with the layer's pixel
/// (0, 0) at (x, y). Throws std::runtime_error when the effect returns an error.
EffectFrame RenderEffectOver(AeHost& host, EffectModule& effect, EffectInstance& instance,
                             const ScenarioComposition& comp, int frame, int x, int y,
                             const PF_EffectWorld& output, AEGP_WorldType depth);

}  // namespace aehost

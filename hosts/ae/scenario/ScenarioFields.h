// The fields a scenario may hold, object by object. The reader refuses any other field, and the scenario
// guide (docs/scenario.md) names every one: both read this one table.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace aehost {

inline constexpr std::string_view kRootFields[] = {"composition", "layers", "strokes",
                                                   "steps",       "frames", "contact_sheet"};
inline constexpr std::string_view kCompositionFields[] = {"width", "height", "frame_rate", "duration",
                                                          "depth"};
inline constexpr std::string_view kLayerFields[] = {"footage", "position", "visible", "start_frame",
                                                    "effect"};
inline constexpr std::string_view kEffectFields[] = {"params", "paint_keyframes", "fill_keyframes",
                                                     "glimmet_file", "glimmet_keyframes"};
inline constexpr std::string_view kKeyframeFields[] = {"frame", "time", "file"};
inline constexpr std::string_view kLayerValueFields[] = {"layer"};
inline constexpr std::string_view kStrokeFields[] = {"frame",          "layer",   "draw_mode",
                                                     "draw_operation", "brush",   "modifiers",
                                                     "pause_before",   "samples", "panel_reply"};
inline constexpr std::string_view kContactSheetFields[] = {"columns", "thumbnail_width"};

/// One kind of object in a scenario and the fields it may hold.
struct ScenarioObjectFields {
    std::string_view object;  ///< where the object stands, as the guide calls it
    std::span<const std::string_view> fields;
};

inline constexpr std::array<ScenarioObjectFields, 8> kScenarioObjects{{
    {"the root", kRootFields},
    {"composition", kCompositionFields},
    {"layers[]", kLayerFields},
    {"layers[].effect", kEffectFields},
    {"a keyframe (paint_keyframes, fill_keyframes, glimmet_keyframes)", kKeyframeFields},
    {"a layer parameter's value", kLayerValueFields},
    {"strokes[]", kStrokeFields},
    {"contact_sheet", kContactSheetFields},
}};

}  // namespace aehost

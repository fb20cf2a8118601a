// A render scenario of the headless host: the composition, its layers with their footage, the effect on a
// layer with its parameter values and its paint and fill data files keyed at frames, and the frames to
// render. Read from a JSON file whose relative paths are taken from the file's own folder:
//
//   {
//     "composition": {"width": 320, "height": 180, "frame_rate": 24, "duration": 2, "depth": 8},
//     "layers": [                                   top layer first
//       {"footage": "plate.png", "position": [0, 0],  position: top-left corner in the composition;
//                                                      absent: the layer is centred
//        "visible": false,                            left out of the composite (pass layers); default true
//        "start_frame": 2,                            the composition frame its own frame 0 shows at
//                                                     (default 0): its footage, its effect's keyframes
//                                                     and the times its effect sees are its own frames
//        "effect": {"params": {"Render Paint": 2, "4": 1},   by name, or by position after the input
//                   "paint_keyframes": [{"frame": 3, "file": "stroke.tqf"}],   or {"time": 0.125, ...}
//                   "fill_keyframes": [],
//                   "glimmet_file": "glued.tqg"}}            glimmet paint shown by the effect
//                                                   ("glimmet_keyframes": [{"frame": 0, "file": ...},
//                                                   {"frame": 3, "file": ...}]: paint laid at those
//                                                   frames, shown together at every time, later
//                                                   frames over earlier ones)
//     ],
//     "strokes": [                                  painted in order, each at its frame, on the layer's
//       {"frame": 5, "layer": 0,                    effect (absent: the first layer with the effect)
//        "draw_mode": "Frame", "draw_operation": "Draw",   a choice's name or its number
//        "brush": {"Size": 12, "Color": [255, 0, 0], "Stroke Merge Time": 0.3},   by name or position
//        "modifiers": ["shift"],                    shift, command, option, control
//        "pause_before": 400,                       idle milliseconds before the first sample
//        "samples": [[10, 20, 0], [30, 25, 16, 0.8, 0.1, -0.2, 1], [31, 25, 32, 0, 0, 0, 0]],
//        "panel_reply": "brush.json"}               optional: the brush palette panel's reply
//     ],                                            [x, y, t ms, pressure, tilt x, tilt y, buttons];
//                                                   x, y in composition pixels; buttons 0 releases
//     "steps": ["save", "reopen", "undo"],          after the strokes, before the renders
//     "frames": [2, 3, 4],                          absent: every frame of the duration
//     "contact_sheet": {"columns": 3, "thumbnail_width": 160}   optional
//   }
//
// A stroke's "panel_reply" names a file holding one JSON object, the brush palette panel's answer to
// "dbx_data_callback();" ("BrushTipShape_Size", "Main_Opacity", ...). Before the stroke the panel asks the
// effect to take its state, as the real panel does through "Query P2S"; the stroke's "brush" values are
// set after it and have the last word.
// "depth" is 8, 16 (PNG frames) or 32 (float, EXR frames); "duration" is in seconds. Parameter values are
// numbers, [r, g, b] or [r, g, b, a] (0 to 255) for colours, a choice's name for pop-ups, or {"layer": N}
// for a layer parameter, N an index in "layers" (top first): "Glimmet Pass": {"layer": 1}.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aehost/StrokePlayback.h"

namespace aehost {

/// A scenario that cannot be run; the message names the field ("scenario: layers[1].footage: ...").
class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Throws ScenarioError "scenario: <field>: <problem>".
[[noreturn]] void FailScenario(const std::string& field, const std::string& problem);

struct ScenarioComposition {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double duration = 0;  ///< seconds
    int depth = 8;        ///< bits per channel: 8, 16 or 32
    /// Frames in the duration (at least 1).
    int FrameCount() const;
};

/// One data file keyed on "Paint Keyframes" or "Fill Keyframes".
struct ScenarioKeyframe {
    std::string field;  ///< where it stands in the scenario, for messages
    int frame = 0;
    std::string file;  ///< absolute path
};

/// A parameter value as written: the key is a parameter name or a position in decimal. One of: a number,
/// a colour (3 or 4 components, 0 to 255) or a pop-up choice's name.
struct ScenarioParam {
    std::string field;
    std::string key;
    double value = 0;
    std::vector<double> color;
    std::string choice;
    std::optional<std::size_t> layer;  ///< {"layer": N}: the layer at index N of the scenario's layers
};

struct ScenarioEffect {
    std::string field;
    std::vector<ScenarioParam> params;
    std::vector<ScenarioKeyframe> paintKeyframes;
    /// Glimmet paint the effect shows (.tqg data files): one file, or several laid in frame order.
    std::vector<ScenarioKeyframe> glimmetFiles;
    std::vector<ScenarioKeyframe> fillKeyframes;
};

struct ScenarioLayer {
    std::string field;
    std::string footage;  ///< absolute path
    std::optional<std::pair<int, int>> position;
    bool visible = true;  ///< false: rendered for the effects that read it, left out of the composite
    int startFrame = 0;   ///< the composition frame at which the layer's own frame 0 shows
    std::optional<ScenarioEffect> effect;
};

struct ScenarioSheet {
    int columns = 0;         ///< 0: as square as the frame count allows
    int thumbnailWidth = 0;  ///< 0: the composition's width, at most kDefaultThumbnailWidth
};

/// The effect's parameters that pick a stroke's tool.
inline constexpr char kDrawModeName[] = "Draw Mode";
inline constexpr char kDrawOperationName[] = "Draw Operation";
/// The "Draw Mode" of the fill tool (the paint bucket), and its "Draw Operation".
inline constexpr double kFillToolDrawMode = 4;
inline constexpr double kFillDrawOperation = 8;

/// A stroke in the composition window on a layer's effect at a frame, its values set just before.
struct ScenarioStroke {
    std::string field;
    int frame = 0;
    std::size_t layer = 0;              ///< index in the layers, top first; the layer carries the effect
    std::vector<ScenarioParam> params;  ///< draw mode, draw operation and brush values
    std::string panelReply;             ///< the brush palette's JSON reply; empty: no panel
    PlayedStroke played;                ///< samples in composition pixels
};

/// What the host does after the strokes.
enum class ScenarioStepKind { kSave, kReopen, kUndo };
inline constexpr char kStepSave[] = "save";
inline constexpr char kStepReopen[] = "reopen";
inline constexpr char kStepUndo[] = "undo";

struct ScenarioStep {
    std::string field;
    ScenarioStepKind kind = ScenarioStepKind::kSave;
};

struct Scenario {
    ScenarioComposition composition;
    std::vector<ScenarioLayer> layers;  ///< top layer first
    std::vector<ScenarioStroke> strokes;
    std::vector<ScenarioStep> steps;
    std::vector<int> frames;
    ScenarioSheet sheet;
    /// Of the scenario's text and the folder its paths are taken from: what a run plays, so that a data
    /// folder can be told to hold another scenario's paint.
    std::uint64_t digest = 0;
    bool UsesEffect() const;
};

/// Reads and checks a scenario file. Throws ScenarioError naming the faulty field.
Scenario ReadScenario(const std::string& path);
/// The same over text; relative paths are taken from `folder`.
Scenario ParseScenario(std::string_view text, const std::string& folder);

}  // namespace aehost

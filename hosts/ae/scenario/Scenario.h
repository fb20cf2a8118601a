// A render scenario of the headless host: the composition, its layers with their footage, the effect on a
// layer with its parameter values and its paint and fill data files keyed at frames, and the frames to
// render. Read from a JSON file whose relative paths are taken from the file's own folder:
//
//   {
//     "composition": {"width": 320, "height": 180, "frame_rate": 24, "duration": 2, "depth": 8},
//     "layers": [                                   top layer first
//       {"footage": "plate.png", "position": [0, 0],  position: top-left corner in the composition;
//                                                      absent: the layer is centred
//        "effect": {"params": {"Render Paint": 2, "4": 1},   by name, or by position after the input
//                   "paint_keyframes": [{"frame": 3, "file": "stroke.tqf"}],   or {"time": 0.125, ...}
//                   "fill_keyframes": []}}
//     ],
//     "frames": [2, 3, 4],                          absent: every frame of the duration
//     "contact_sheet": {"columns": 3, "thumbnail_width": 160}   optional
//   }
//
// "depth" is 8, 16 (PNG frames) or 32 (float, EXR frames); "duration" is in seconds.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

/// A parameter value as written: the key is a parameter name or a position in decimal.
struct ScenarioParam {
    std::string field;
    std::string key;
    double value = 0;
};

struct ScenarioEffect {
    std::string field;
    std::vector<ScenarioParam> params;
    std::vector<ScenarioKeyframe> paintKeyframes;
    std::vector<ScenarioKeyframe> fillKeyframes;
};

struct ScenarioLayer {
    std::string field;
    std::string footage;  ///< absolute path
    std::optional<std::pair<int, int>> position;
    std::optional<ScenarioEffect> effect;
};

struct ScenarioSheet {
    int columns = 0;         ///< 0: as square as the frame count allows
    int thumbnailWidth = 0;  ///< 0: the composition's width, at most kDefaultThumbnailWidth
};

struct Scenario {
    ScenarioComposition composition;
    std::vector<ScenarioLayer> layers;  ///< top layer first
    std::vector<int> frames;
    ScenarioSheet sheet;
    bool UsesEffect() const;
};

/// Reads and checks a scenario file. Throws ScenarioError naming the faulty field.
Scenario ReadScenario(const std::string& path);
/// The same over text; relative paths are taken from `folder`.
Scenario ParseScenario(std::string_view text, const std::string& folder);

}  // namespace aehost

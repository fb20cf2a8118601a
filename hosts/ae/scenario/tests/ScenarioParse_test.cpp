/*
 * Checks how scenario JSON is parsed: every malformed field raises a ScenarioError whose message
 * starts with "scenario: " and the path of the field at fault, and well-formed text reads back
 * with its defaults filled in. Test documents are built from text pieces: Doc joins a composition,
 * a layers array and any extra top-level fields, and EffectLayer, Strokes and Stroke nest effects
 * and strokes inside it. The fixture writes placeholder files into a scratch folder because the
 * parser checks that footage and keyframe files exist, and relative names resolve against that
 * folder. Bad inputs are listed as tables of BadCase and run through ExpectEachRefused.
 */
#include <gtest/gtest.h>

#include <span>

#include "Scenario.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::ParseScenario;
using aehost::ScenarioError;

// 2 seconds at 24 frames per second gives 48 frames, numbered 0 to 47; the "48 is outside 0 to 47"
// messages below depend on these numbers.
constexpr char kComp[] = R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 2})";
// A single layer with no effect; cases that need a layer carrying the effect use EffectLayer
// instead.
constexpr char kLayers[] = R"([{"footage": "plate.png"}])";

// `more` is pasted straight after the layers array, so it must begin with a comma, e.g. R"(,
// "frames": [1])". Composition and layers are always present, so a case that leaves one out writes
// its own text.
std::string Doc(const std::string& comp = kComp, const std::string& layers = kLayers,
                const std::string& more = "") {
    return R"({"composition": )" + comp + R"(, "layers": )" + layers + more + "}";
}

// One layer on plate.png carrying the given effect object as its "effect" field.
std::string EffectLayer(const std::string& effect) {
    return R"([{"footage": "plate.png", "effect": )" + effect + "}]";
}

// Each test gets a fresh scratch folder, which serves as the folder that relative file names are
// resolved against.
class ScenarioParseTest : public ::testing::Test {
  protected:
    // The contents are arbitrary: parsing only checks that the files exist, so no real image or
    // paint data is needed.
    void SetUp() override {
        aehost::testing::WriteText(m_folder.File("plate.png"), "not read while parsing");
        aehost::testing::WriteText(m_folder.File("stroke.tqf"), "not read while parsing");
    }
    aehost::testing::Scratch m_folder;
};

// One input the parser must refuse, with a label for failure messages and the expected start of
// the error text.
struct BadCase {
    const char* fault;
    std::string text;
    std::string message;  // the start of the error
};

// A case passes only if ParseScenario throws a ScenarioError whose message begins with `message`
// (rfind at 0 returning 0 is a prefix test). Matching on a prefix lets a case end at "file not
// found: " without knowing the scratch path. Any other exception type escapes and fails the whole
// test.
void ExpectEachRefused(std::span<const BadCase> cases, const std::string& folder) {
    for (const BadCase& c : cases) {
        try {
            ParseScenario(c.text, folder);
            ADD_FAILURE() << c.fault << ": accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.fault << ": " << error.what();
        }
    }
}

// In "two keyframes at one frame", time 0.125 s at 24 fps falls on frame 3, so it collides with
// the explicit frame 3. The colour cases show that channels are checked one by one, with the index
// of the failing channel in the path.
TEST_F(ScenarioParseTest, EachBadFieldIsNamed) {
    const BadCase cases[] = {
        {"not an object", "[1, 2]", "scenario: root: must be a JSON object"},
        {"text after the root", Doc() + " }x", "scenario: line 1, column "},
        {"unknown top-level key", Doc(kComp, kLayers, R"(, "frame": [1])"), "scenario: frame: unknown field"},
        {"no composition", R"({"layers": [{"footage": "plate.png"}]})", "scenario: composition: missing"},
        {"width zero", Doc(R"({"width": 0, "height": 36, "frame_rate": 24, "duration": 2})"),
         "scenario: composition.width: 0 is outside 1 to 30000"},
        {"height as text", Doc(R"({"width": 64, "height": "36", "frame_rate": 24, "duration": 2})"),
         "scenario: composition.height: must be a number, not a text"},
        {"no frame rate", Doc(R"({"width": 64, "height": 36, "duration": 2})"),
         "scenario: composition.frame_rate: missing"},
        {"no frame in the duration", Doc(R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 0})"),
         "scenario: composition.duration: holds 0 frames"},
        {"depth 12", Doc(R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 2, "depth": 12})"),
         "scenario: composition.depth: must be 8, 16 or 32"},
        {"fractional width", Doc(R"({"width": 64.5, "height": 36, "frame_rate": 24, "duration": 2})"),
         "scenario: composition.width: must be a whole number"},
        {"no layer", Doc(kComp, "[]"), "scenario: layers: no layer to render"},
        {"layers not a list", Doc(kComp, "{}"), "scenario: layers: must be an array, not an object"},
        {"footage missing", Doc(kComp, R"([{"footage": "plate.png"}, {"footage": "gone.png"}])"),
         "scenario: layers[1].footage: file not found: "},
        {"layer without footage", Doc(kComp, R"([{"position": [0, 0]}])"),
         "scenario: layers[0].footage: missing"},
        {"position of one number", Doc(kComp, R"([{"footage": "plate.png", "position": [3]}])"),
         "scenario: layers[0].position: must hold two numbers"},
        {"misspelt layer key", Doc(kComp, R"([{"footage": "plate.png", "fotage": 1}])"),
         "scenario: layers[0].fotage: unknown field"},
        {"parameter object without its layer", Doc(kComp, EffectLayer(R"({"params": {"Render Paint": {}}})")),
         "scenario: layers[0].effect.params.Render Paint.layer: missing"},
        {"colour of two numbers", Doc(kComp, EffectLayer(R"({"params": {"Color": [1, 2]}})")),
         "scenario: layers[0].effect.params.Color: a colour holds 3 or 4 numbers"},
        {"colour above 255", Doc(kComp, EffectLayer(R"({"params": {"Color": [1, 2, 256]}})")),
         "scenario: layers[0].effect.params.Color[2]: 256 is outside 0 to 255"},
        {"keyframe without time", Doc(kComp, EffectLayer(R"({"paint_keyframes": [{"file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[0]: needs one of \"frame\" and \"time\""},
        {"keyframe with both frame and time",
         Doc(kComp, EffectLayer(R"({"paint_keyframes": [{"frame": 1, "time": 0.5, "file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[0]: gives both \"frame\" and \"time\": give one of "
         "them"},
        {"keyframe after the end",
         Doc(kComp, EffectLayer(R"({"paint_keyframes": [{"frame": 48, "file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[0].frame: 48 is outside 0 to 47"},
        {"keyframe time after the end",
         Doc(kComp, EffectLayer(R"({"paint_keyframes": [{"time": 2, "file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[0].time: lies after the last frame"},
        {"fill file missing",
         Doc(kComp, EffectLayer(R"({"fill_keyframes": [{"frame": 1, "file": "fill.tqf"}]})")),
         "scenario: layers[0].effect.fill_keyframes[0].file: file not found: "},
        {"two keyframes at one frame",
         Doc(kComp,
             EffectLayer(
                 R"({"paint_keyframes": [{"frame": 3, "file": "stroke.tqf"}, {"time": 0.125, "file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[1]: a second keyframe at frame 3"},
        {"unknown effect key", Doc(kComp, EffectLayer(R"({"parameters": {}})")),
         "scenario: layers[0].effect.parameters: unknown field"},
        {"fractional frame", Doc(kComp, kLayers, R"(, "frames": [2, 1.5])"),
         "scenario: frames[1]: must be a whole number"},
        {"no frames", Doc(kComp, kLayers, R"(, "frames": [])"), "scenario: frames: no frame to render"},
        {"zero columns", Doc(kComp, kLayers, R"(, "contact_sheet": {"columns": 0})"),
         "scenario: contact_sheet.columns: 0 is outside 1 to 256"},
        {"visible as text", Doc(kComp, R"([{"footage": "plate.png", "visible": "no"}])"),
         "scenario: layers[0].visible: must be a number"},
        {"a fractional start frame", Doc(kComp, R"([{"footage": "plate.png", "start_frame": 0.5}])"),
         "scenario: layers[0].start_frame: must be a whole number"},
        {"a layer index past the layers",
         Doc(kComp, EffectLayer(R"({"params": {"Glimmet Pass": {"layer": 1}}})")),
         "scenario: layers[0].effect.params.Glimmet Pass.layer: no layer at index 1"},
        {"a layer reference with another key",
         Doc(kComp, EffectLayer(R"({"params": {"Glimmet Pass": {"index": 0}}})")),
         "scenario: layers[0].effect.params.Glimmet Pass.index: unknown field"},
        {"a negative layer index", Doc(kComp, EffectLayer(R"({"params": {"Glimmet Pass": {"layer": -1}}})")),
         "scenario: layers[0].effect.params.Glimmet Pass.layer: -1 is outside"},
    };
    // Relative names such as plate.png and stroke.tqf resolve against the scratch folder, where
    // SetUp placed them.
    ExpectEachRefused(cases, m_folder.Path());
}

// The layer's empty effect object still counts as carrying the effect, so strokes have a target at
// layer 0.
std::string Strokes(const std::string& strokes, const std::string& more = "") {
    return Doc(kComp, EffectLayer("{}"), R"(, "strokes": )" + strokes + more);
}

// Two samples of x, y, t with t rising from 0 to 10. With no pressure or buttons given, the
// defaults count as a press, so they pass the "presses a button" check.
constexpr char kSamples[] = R"("samples": [[1, 2, 0], [3, 4, 10]])";

// Puts frame 5 in front of the given fields; `fields` must not end with a comma.
std::string Stroke(const std::string& fields) {
    return std::string(R"([{"frame": 5, )") + fields + "}]";
}

// Sample paths index the column as well: [2] is the time, [3] the pressure, [5] the tilt and [6]
// the buttons. A sample holds 3 to 7 numbers, so both 2 and 8 are refused. The step cases show
// that reopen is refused unless an earlier save exists.
TEST_F(ScenarioParseTest, EachBadStrokeOrStepFieldIsNamed) {
    const BadCase cases[] = {
        {"strokes not a list", Strokes("{}"), "scenario: strokes: must be an array, not an object"},
        {"stroke without frame", Strokes(std::string("[{") + kSamples + "}]"),
         "scenario: strokes[0].frame: missing"},
        {"stroke after the end", Strokes(std::string(R"([{"frame": 48, )") + kSamples + "}]"),
         "scenario: strokes[0].frame: 48 is outside 0 to 47"},
        {"misspelt stroke key", Strokes(Stroke(std::string(R"("brsh": {}, )") + kSamples)),
         "scenario: strokes[0].brsh: unknown field"},
        {"stroke on a layer without effect",
         Doc(kComp, R"([{"footage": "plate.png"}])", R"(, "strokes": )" + Stroke(kSamples)),
         "scenario: strokes[0].layer: no layer carries the effect"},
        {"layer out of range", Strokes(Stroke(std::string(R"("layer": 1, )") + kSamples)),
         "scenario: strokes[0].layer: 1 is outside 0 to 0"},
        {"no samples", Strokes(Stroke(R"("samples": [])")), "scenario: strokes[0].samples: no sample"},
        {"samples missing", Strokes(Stroke(R"("brush": {})")), "scenario: strokes[0].samples: missing"},
        {"sample of two numbers", Strokes(Stroke(R"("samples": [[1, 2]])")),
         "scenario: strokes[0].samples[0]: a sample holds x, y, t"},
        {"sample of eight numbers", Strokes(Stroke(R"("samples": [[1, 2, 0, 1, 0, 0, 1, 9]])")),
         "scenario: strokes[0].samples[0]: a sample holds x, y, t"},
        {"time going back", Strokes(Stroke(R"("samples": [[1, 2, 10], [1, 2, 5]])")),
         "scenario: strokes[0].samples[1][2]: comes before the sample ahead of it"},
        {"negative time", Strokes(Stroke(R"("samples": [[1, 2, -1]])")),
         "scenario: strokes[0].samples[0][2]: -1 is outside 0 to 600000"},
        {"pressure above 1", Strokes(Stroke(R"("samples": [[1, 2, 0, 1.5]])")),
         "scenario: strokes[0].samples[0][3]: 1.5 is outside 0 to 1"},
        {"tilt below -1", Strokes(Stroke(R"("samples": [[1, 2, 0, 1, 0, -2]])")),
         "scenario: strokes[0].samples[0][5]: -2 is outside -1 to 1"},
        {"fractional buttons", Strokes(Stroke(R"("samples": [[1, 2, 0, 1, 0, 0, 0.5]])")),
         "scenario: strokes[0].samples[0][6]: must be a whole number"},
        {"no press", Strokes(Stroke(R"("samples": [[1, 2, 0, 1, 0, 0, 0]])")),
         "scenario: strokes[0].samples: no sample presses a button"},
        {"x far outside", Strokes(Stroke(R"("samples": [[1e9, 2, 0]])")),
         "scenario: strokes[0].samples[0][0]: 1000000000 is outside -30000 to 30000"},
        {"unknown modifier", Strokes(Stroke(std::string(R"("modifiers": ["hyper"], )") + kSamples)),
         "scenario: strokes[0].modifiers[0]: must be shift, command, option or control"},
        {"negative pause", Strokes(Stroke(std::string(R"("pause_before": -5, )") + kSamples)),
         "scenario: strokes[0].pause_before: -5 is outside 0 to 600000"},
        {"draw mode zero", Strokes(Stroke(std::string(R"("draw_mode": 0, )") + kSamples)),
         "scenario: strokes[0].draw_mode: 0 is outside 1 to 64"},
        {"brush not an object", Strokes(Stroke(std::string(R"("brush": [1], )") + kSamples)),
         "scenario: strokes[0].brush: must be an object, not an array"},
        {"brush colour of five",
         Strokes(Stroke(std::string(R"("brush": {"Color": [1, 2, 3, 4, 5]}, )") + kSamples)),
         "scenario: strokes[0].brush.Color: a colour holds 3 or 4 numbers"},
        {"steps not a list", Doc(kComp, kLayers, R"(, "steps": "save")"),
         "scenario: steps: must be an array, not a text"},
        {"unknown step", Doc(kComp, kLayers, R"(, "steps": ["save", "redo"])"),
         "scenario: steps[1]: must be save, reopen or undo"},
        {"reopen before save", Doc(kComp, kLayers, R"(, "steps": ["reopen", "save"])"),
         "scenario: steps[0]: reopen needs a save before it"},
    };
    // The same folder rule applies here: footage and keyframe names resolve against the scratch
    // folder.
    ExpectEachRefused(cases, m_folder.Path());
}

// Layer 0 has no effect, so the stroke with no "layer" field goes to layer 1. The third sample
// releases every button (buttons 0), which ends the stroke.
TEST_F(ScenarioParseTest, StrokesReadWithTheirValuesSamplesAndDefaults) {
    const aehost::Scenario s =
        ParseScenario(Doc(kComp, R"([{"footage": "plate.png"}, {"footage": "plate.png", "effect": {}}])",
                          R"(, "strokes": [{"frame": 5, "draw_mode": "Frame", "draw_operation": 2,
                  "brush": {"Size": 12, "Color": [255, 0, 10], "Paint Mode": "Full Render"},
                  "modifiers": ["shift", "option"], "pause_before": 250,
                  "samples": [[1.5, 2, 0], [3, 4, 16, 0.5, 0.25, -0.5, 1], [3, 4, 20, 0, 0, 0, 0]]}],
                 "steps": ["save", "reopen", "undo"])"),
                      m_folder.Path());
    ASSERT_EQ(s.strokes.size(), 1u);
    const aehost::ScenarioStroke& stroke = s.strokes[0];
    EXPECT_EQ(stroke.frame, 5);
    EXPECT_EQ(stroke.layer, 1u) << "the first layer with the effect";
    // The five entries are draw_mode, draw_operation, then the brush's three keys in the order
    // written, so Color is at index 3 and Paint Mode at 4. A named choice fills `choice` and a
    // number fills `value`.
    ASSERT_EQ(stroke.params.size(), 5u);
    EXPECT_EQ(stroke.params[0].key, "Draw Mode");
    EXPECT_EQ(stroke.params[0].choice, "Frame");
    EXPECT_EQ(stroke.params[1].key, "Draw Operation");
    EXPECT_EQ(stroke.params[1].value, 2);
    EXPECT_EQ(stroke.params[3].color, (std::vector<double>{255, 0, 10}));
    EXPECT_EQ(stroke.params[4].choice, "Full Render");
    EXPECT_EQ(stroke.played.pauseBeforeMs, 250);
    ASSERT_EQ(stroke.played.samples.size(), 3u);
    // The first sample gives only x, y and t, so its pressure and buttons come from the defaults.
    const aehost::StrokeSample& first = stroke.played.samples[0];
    EXPECT_FLOAT_EQ(first.x, 1.5f);
    EXPECT_FLOAT_EQ(first.pressure, 1.0f) << "a sample without pressure is a full press";
    EXPECT_EQ(first.buttons, 1u) << "a sample without buttons holds the primary one";
    EXPECT_FLOAT_EQ(stroke.played.samples[1].tiltY, -0.5f);
    EXPECT_EQ(stroke.played.samples[2].buttons, 0u);
    // The stroke-level modifiers list is copied onto every sample, not only the first.
    for (const aehost::StrokeSample& sample : stroke.played.samples)
        EXPECT_EQ(sample.modifiers, 5u) << "shift | option";
    // Each step records its own field path for later messages, e.g. "steps[2]".
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[1].kind, aehost::ScenarioStepKind::kReopen);
    EXPECT_EQ(s.steps[2].field, "steps[2]");
}

// A duration of 0.25 s at 24 fps is 6 frames, so with no "frames" list the scenario renders frames
// 0 to 5. The second layer has neither a position nor an effect.
TEST_F(ScenarioParseTest, AGoodScenarioReadsWithItsDefaults) {
    const aehost::Scenario s =
        ParseScenario(Doc(R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 0.25, "depth": 32})",
                          R"([{"footage": "plate.png", "position": [-3, 4],
                 "effect": {"params": {"Render Paint": 2, "4": 1, "Glimmet Pass": {"layer": 1}},
                            "paint_keyframes": [{"time": 0.125, "file": "stroke.tqf"}]}},
                {"footage": "plate.png", "visible": false, "start_frame": -2}])"),
                      m_folder.Path());
    EXPECT_EQ(s.composition.depth, 32);
    EXPECT_EQ(s.composition.FrameCount(), 6);
    EXPECT_EQ(s.frames, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "no list: every frame";
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].position, std::make_pair(-3, 4));
    EXPECT_FALSE(s.layers[1].position.has_value());
    EXPECT_EQ(s.layers[1].footage, m_folder.File("plate.png")) << "relative to the scenario's folder";
    ASSERT_TRUE(s.layers[0].effect.has_value());
    // Params stay in the order written, and a key that is a number in text form ("4") is kept as
    // text.
    ASSERT_EQ(s.layers[0].effect->params.size(), 3u);
    EXPECT_EQ(s.layers[0].effect->params[1].key, "4");
    // An object parameter reads as a layer index rather than a value; index 1 must name an
    // existing layer, which the second layer provides.
    EXPECT_EQ(s.layers[0].effect->params[2].layer, std::optional<std::size_t>(1));
    EXPECT_TRUE(s.layers[0].visible) << "visible unless it says otherwise";
    EXPECT_FALSE(s.layers[1].visible);
    EXPECT_EQ(s.layers[0].startFrame, 0) << "starts with the composition unless it says otherwise";
    EXPECT_EQ(s.layers[1].startFrame, -2);
    ASSERT_EQ(s.layers[0].effect->paintKeyframes.size(), 1u);
    // 0.125 s × 24 fps = frame 3, so a keyframe given by time is stored as a frame number.
    EXPECT_EQ(s.layers[0].effect->paintKeyframes[0].frame, 3) << "0.125 s at 24 frames per second";
    EXPECT_TRUE(s.UsesEffect());
}

// ReadScenario, unlike ParseScenario, opens the file itself. The message holds the full scratch
// path, so the test searches for the tail with find instead of matching a prefix.
TEST_F(ScenarioParseTest, AMissingScenarioFileIsNamed) {
    try {
        aehost::ReadScenario(m_folder.File("none.json"));
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
        EXPECT_NE(std::string(error.what()).find("none.json: file not found"), std::string::npos)
            << error.what();
    }
}

}  // namespace

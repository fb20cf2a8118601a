#include <gtest/gtest.h>

#include "Scenario.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::ParseScenario;
using aehost::ScenarioError;

constexpr char kComp[] = R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 2})";
constexpr char kLayers[] = R"([{"footage": "plate.png"}])";

std::string Doc(const std::string& comp = kComp, const std::string& layers = kLayers,
                const std::string& more = "") {
    return R"({"composition": )" + comp + R"(, "layers": )" + layers + more + "}";
}

std::string EffectLayer(const std::string& effect) {
    return R"([{"footage": "plate.png", "effect": )" + effect + "}]";
}

class ScenarioParseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::testing::WriteText(m_folder.File("plate.png"), "not read while parsing");
        aehost::testing::WriteText(m_folder.File("stroke.tqf"), "not read while parsing");
    }
    aehost::testing::Scratch m_folder;
};

struct BadCase {
    const char* fault;
    std::string text;
    std::string message;  // the start of the error
};

TEST_F(ScenarioParseTest, EachBadFieldIsNamed) {
    const BadCase cases[] = {
        {"not an object", "[1, 2]", "scenario: root: must be a JSON object"},
        {"text after the root", Doc() + " }x", "scenario: line 1: not valid JSON here"},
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
        {"parameter value as text", Doc(kComp, EffectLayer(R"({"params": {"Render Paint": "two"}})")),
         "scenario: layers[0].effect.params.Render Paint: must be a number, not a text"},
        {"keyframe without time", Doc(kComp, EffectLayer(R"({"paint_keyframes": [{"file": "stroke.tqf"}]})")),
         "scenario: layers[0].effect.paint_keyframes[0]: needs one of \"frame\" and \"time\""},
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
    };
    for (const BadCase& c : cases) {
        try {
            ParseScenario(c.text, m_folder.Path());
            ADD_FAILURE() << c.fault << ": accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.fault << ": " << error.what();
        }
    }
}

TEST_F(ScenarioParseTest, AGoodScenarioReadsWithItsDefaults) {
    const aehost::Scenario s =
        ParseScenario(Doc(R"({"width": 64, "height": 36, "frame_rate": 24, "duration": 0.25, "depth": 32})",
                          R"([{"footage": "plate.png", "position": [-3, 4],
                 "effect": {"params": {"Render Paint": 2, "4": 1},
                            "paint_keyframes": [{"time": 0.125, "file": "stroke.tqf"}]}},
                {"footage": "plate.png"}])"),
                      m_folder.Path());
    EXPECT_EQ(s.composition.depth, 32);
    EXPECT_EQ(s.composition.FrameCount(), 6);
    EXPECT_EQ(s.frames, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "no list: every frame";
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].position, std::make_pair(-3, 4));
    EXPECT_FALSE(s.layers[1].position.has_value());
    EXPECT_EQ(s.layers[1].footage, m_folder.File("plate.png")) << "relative to the scenario's folder";
    ASSERT_TRUE(s.layers[0].effect.has_value());
    ASSERT_EQ(s.layers[0].effect->params.size(), 2u);
    EXPECT_EQ(s.layers[0].effect->params[1].key, "4");
    ASSERT_EQ(s.layers[0].effect->paintKeyframes.size(), 1u);
    EXPECT_EQ(s.layers[0].effect->paintKeyframes[0].frame, 3) << "0.125 s at 24 frames per second";
    EXPECT_TRUE(s.UsesEffect());
}

TEST_F(ScenarioParseTest, AMissingScenarioFileIsNamed) {
    try {
        aehost::ReadScenario(m_folder.File("none.json"));
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
        EXPECT_NE(std::string(error.what()).find("none.json: cannot be read"), std::string::npos)
            << error.what();
    }
}

}  // namespace

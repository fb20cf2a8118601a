// A scenario stroke that carries the brush palette panel's reply: the reply's brush values reach the
// effect through the panel exchange, and the stroke paints with them. A reply that is missing or not a
// JSON object stops the scenario with a message naming the field.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FramePaintCheck.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

// A hard red line across the middle of the layer whose size and opacity only the panel gives.
std::string Scenario(const std::string& reply) {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [{"frame": 5, "draw_mode": "Frame", "draw_operation": "Draw", "panel_reply": ")"
         << reply << R"(",
                     "brush": {"Color": [255, 0, 0], "Paint Mode": "Full Render"},
                     "samples": [)";
    for (int i = 0; i < 12; ++i) text << "[" << 2 + i << ", 4, " << 8 * i << "], ";
    text << R"([13, 4, 100, 0, 0, 0, 0]]}], "steps": ["save"], "frames": [5]})";
    return text.str();
}

std::string Reply(int size) {
    return R"({"Main_Opacity": 100, "Main_Flow": 100, "BrushTipShape_Size": )" + std::to_string(size) +
           R"(, "BrushTipShape_Hardness": 100, "Transfer_Opacity": 100})";
}

class ScenarioPanelReplyTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }

    // The rows that hold paint after a run whose panel answers `reply`.
    std::set<int> PaintedRows(const std::string& reply) {
        WriteText(m_folder.File("reply.json"), reply);
        WriteText(m_folder.File("scenario.json"), Scenario("reply.json"));
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File("out");
        options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
        options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
        const auto result =
            aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), options);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        std::set<int> rows;
        if (result.paintKeyframes.size() != 1) {
            ADD_FAILURE() << "one paint keyframe expected";
            return rows;
        }
        const std::string file =
            (fs::path(result.dataFolder) / (std::to_string(result.paintKeyframes[0].identifier) + ".tqf"))
                .string();
        for (const Sample& s : DecodeFramePaintFile(file))
            if (s.paint > 0) rows.insert(s.y);
        return rows;
    }
    std::string ParseError(const std::string& scenario) {
        try {
            aehost::ParseScenario(scenario, m_folder.Path());
        } catch (const aehost::ScenarioError& error) {
            return error.what();
        }
        return "";
    }

    aehost::testing::Scratch m_folder;
};

// Without the panel the stroke would paint with the brush record's size of 30, over every row of the
// layer; the reply's size of 2 paints a thin line.
TEST_F(ScenarioPanelReplyTest, TheStrokePaintsWithTheBrushSizeOfThePanelsReply) {
    const std::set<int> rows = PaintedRows(Reply(2));
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), 3u) << "rows " << ::testing::PrintToString(rows);
    EXPECT_TRUE(rows.count(4)) << "the stroke's row";
}

TEST_F(ScenarioPanelReplyTest, AMissingOrBrokenReplyIsNamed) {
    EXPECT_EQ(ParseError(Scenario("absent.json")),
              "scenario: strokes[0].panel_reply: file not found: " + m_folder.File("absent.json"));
    WriteText(m_folder.File("list.json"), "[1, 2]");
    EXPECT_EQ(ParseError(Scenario("list.json")), "scenario: strokes[0].panel_reply: must hold a JSON object");
    WriteText(m_folder.File("good.json"), Reply(5));
    const aehost::Scenario read = aehost::ParseScenario(Scenario("good.json"), m_folder.Path());
    ASSERT_EQ(read.strokes.size(), 1u);
    EXPECT_EQ(read.strokes[0].panelReply, Reply(5));
}

}  // namespace

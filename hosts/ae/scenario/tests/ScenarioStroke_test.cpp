// End to end: a stroke played on the composition window of the real effect (with the monitor) at frame 5
// becomes one undo step and one paint keyframe naming a new entity; its data file, read apart from the
// effect, gives the frames rendered around it, and so after save and reopen; undo takes it all back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FramePaintCheck.h"
#include "ScenarioEffect.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::HostImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

constexpr int kStrokeFrame = 5;
constexpr char kStrokeUndoName[] = "Daubrix Stroke";

// A hard red line across the middle of the layer; "Full Render" closes the stroke at the release.
std::string Scenario(const std::string& steps) {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [{"frame": )"
         << kStrokeFrame << R"(, "draw_mode": "Frame", "draw_operation": "Draw",
                     "brush": {"Size": 3, "Hardness": 100, "Color": [255, 0, 0], "16": 100,
                               "Paint Mode": "Full Render"},
                     "samples": [)";
    for (int i = 0; i < 12; ++i) text << "[" << 2 + i << ", 4, " << 8 * i << "], ";
    text << R"([13, 4, 100, 0, 0, 0, 0]]}],
        "steps": [)"
         << steps << R"(], "frames": [4, 5, 6]})";
    return text.str();
}

class ScenarioStrokeTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }

    aehost::ScenarioRunResult Run(const std::string& out, const std::string& steps,
                                  const std::string& cache = "") {
        WriteText(m_folder.File("scenario.json"), Scenario(steps));
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File(out);
        options.cacheDir = cache;
        options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
        options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
        auto result = aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), options);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        return result;
    }

    aehost::testing::Scratch m_folder;
};

std::string DataFileOf(const aehost::ScenarioRunResult& result, const aehost::RunPaintKeyframe& key) {
    return (fs::path(result.dataFolder) / (std::to_string(key.identifier) + ".tqf")).string();
}

// Each rendered frame is the footage with the paint of the run's keyframe file where the keyframe governs.
void ExpectFramesOfTheDataFile(const aehost::ScenarioRunResult& result) {
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    const aehost::RunPaintKeyframe& key = result.paintKeyframes[0];
    const std::string file = DataFileOf(result, key);
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::vector<Sample> paint = DecodeFramePaintFile(file);
    ASSERT_FALSE(paint.empty());
    const std::vector<Key> keys{
        {kStrokeFrame, key.inInterp == AEGP_KeyInterp_LINEAR, key.outInterp == AEGP_KeyInterp_LINEAR, 0}};
    const HostImage footage = FootageImage(false);
    const std::vector<int> frames{4, 5, 6};
    ASSERT_EQ(result.frameFiles.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::optional<int> governing = GoverningFile(keys, frames[i]);
        EXPECT_EQ(CompareFrame(ReadBack(result.frameFiles[i]),
                               ExpectedFrame(footage, governing ? &paint : nullptr)),
                  "")
            << "frame " << frames[i];
    }
}

// A save keeps the stroke's data file after the run (the project refers to it).
TEST_F(ScenarioStrokeTest, AStrokeBecomesOneUndoStepAndAPaintKeyframeWhoseFileGivesTheFrames) {
    const auto result = Run("painted", R"("save")");
    EXPECT_EQ(std::count(result.undoGroups.begin(), result.undoGroups.end(), kStrokeUndoName), 1)
        << "undo groups: " << ::testing::PrintToString(result.undoGroups);
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    const aehost::RunPaintKeyframe& key = result.paintKeyframes[0];
    const A_Time strokeTime = aehost::FrameTime({kWidth, kHeight, kFrameRate, 1, 8}, kStrokeFrame);
    EXPECT_EQ(std::int64_t(key.time.value) * strokeTime.scale,
              std::int64_t(strokeTime.value) * key.time.scale);
    ASSERT_NE(key.identifier, 0u);
    ASSERT_TRUE(fs::exists(DataFileOf(result, key)));
    const std::vector<Sample> paint = DecodeFramePaintFile(DataFileOf(result, key));
    const bool anyRed = std::any_of(paint.begin(), paint.end(), [](const Sample& s) {
        return s.y == 4 && s.paint > 0 && s.colour.red > 0.9 && s.colour.green < 0.1;
    });
    EXPECT_TRUE(anyRed) << "the stroke's row holds red paint";
    ExpectFramesOfTheDataFile(result);
}

// Paint that no saved project refers to is gone with the session: after a run without "save" no data
// file of the stroke is left in the data folder.
TEST_F(ScenarioStrokeTest, AStrokeNeverSavedLeavesNoDataFileBehind) {
    const auto result = Run("unsaved", "");
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    EXPECT_FALSE(fs::exists(DataFileOf(result, result.paintKeyframes[0])));
    for (const auto& entry : fs::directory_iterator(result.dataFolder))
        ADD_FAILURE() << "left in the data folder: " << entry.path();
}

// Two runs never paint a live stroke pixel for pixel alike, so the reopened project is held to its own
// data file: the paint it reads back renders as the file says.
TEST_F(ScenarioStrokeTest, SavedAndReopenedThePaintRendersAsItsDataFileSays) {
    const auto reopened = Run("reopened", R"("save", "reopen")");
    ExpectFramesOfTheDataFile(reopened);
}

TEST_F(ScenarioStrokeTest, UndoTakesTheKeyframeAndThePaintBack) {
    const auto undone = Run("undone", R"("undo")");
    EXPECT_TRUE(undone.paintKeyframes.empty());
    const HostImage footage = FootageImage(false);
    for (const std::string& file : undone.frameFiles)
        EXPECT_EQ(CompareFrame(ReadBack(file), ExpectedFrame(footage, nullptr)), "") << file;
}

// The folder the user picks reaches the effect through a script: quotes and backslashes in its name
// stay part of the name.
TEST_F(ScenarioStrokeTest, ADataFolderNamedWithQuotesAndBackslashesIsPickedAsItIs) {
    const auto result = Run("odd", R"("save")", m_folder.File("data \"folder' \\ x"));
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    EXPECT_NE(result.dataFolder.find("data \"folder' \\ x"), std::string::npos) << result.dataFolder;
    EXPECT_TRUE(fs::exists(DataFileOf(result, result.paintKeyframes[0])));
}

}  // namespace

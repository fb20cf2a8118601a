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
#include "GlimmetMessages.h"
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

// What the stroke paints: frame paint, or glimmet paint with or without a UV pass layer under the plate.
struct StrokeKind {
    const char* drawMode = "Frame";
    bool uvPass = false;
};

// A hard red line across the middle of the layer; "Full Render" closes the stroke at the release.
std::string Scenario(const std::string& steps, const StrokeKind& kind = {}) {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0)"
         << (kind.uvPass ? R"(, "Glimmet Pass": {"layer": 1})" : "") << "}}}"
         << (kind.uvPass ? R"(, {"footage": "uv.exr", "position": [0, 0], "visible": false})" : "") << R"(],
        "strokes": [{"frame": )"
         << kStrokeFrame << R"(, "draw_mode": ")" << kind.drawMode << R"(", "draw_operation": "Draw",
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
    void SetUp() override {
        WriteFootage(m_folder.File("plate.png"), FootageImage(false));
        WriteFootage(m_folder.File("uv.exr"), UVPassImage());
    }

    // u by column, v by row: every pixel a surface.
    static HostImage UVPassImage() {
        HostImage image{kWidth, kHeight, AEGP_WorldType_32,
                        std::vector<unsigned char>(std::size_t(kWidth) * kHeight * sizeof(PF_PixelFloat))};
        auto* pixels = reinterpret_cast<PF_PixelFloat*>(image.pixels.data());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[y * kWidth + x] = PF_PixelFloat{1.0f, float(x) / kWidth, float(y) / kHeight, 0.5f};
        return image;
    }

    aehost::ScenarioRunResult Run(const std::string& out, const std::string& steps,
                                  const std::string& cache = "", const StrokeKind& kind = {}) {
        WriteText(m_folder.File("scenario.json"), Scenario(steps, kind));
        return aehost::testing::RunBuiltScenario(m_folder, out, cache);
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

// A glimmet stroke without a pass layer paints nothing and says why in the run's notes. With the pass it
// makes glimmet paint, whose data file the saved project keeps, and leaves the frame paint alone.
TEST_F(ScenarioStrokeTest, AGlimmetStrokeSaysWhyItPaintedNothingOrKeepsItsGlimmetPaint) {
    const std::string needsPass = tavrin::kGlimmetNeedsPassMessage;
    const auto bare = Run("bare", R"("save")", "", {"Glimmet", false});
    EXPECT_NE(std::find(bare.notes.begin(), bare.notes.end(), needsPass), bare.notes.end())
        << ::testing::PrintToString(bare.notes);
    EXPECT_TRUE(bare.paintKeyframes.empty());

    const auto glued = Run("glued", R"("save")", "", {"Glimmet", true});
    EXPECT_EQ(std::find(glued.notes.begin(), glued.notes.end(), needsPass), glued.notes.end());
    EXPECT_TRUE(glued.paintKeyframes.empty()) << "glimmet paint is no frame paint";
    int glimmetFiles = 0;
    for (const auto& entry : fs::directory_iterator(glued.dataFolder))
        glimmetFiles += entry.path().extension() == ".tqg";
    EXPECT_EQ(glimmetFiles, 1) << "the saved project's glimmet paint";

    const auto unsaved = Run("unsaved", "", "", {"Glimmet", true});
    for (const auto& entry : fs::directory_iterator(unsaved.dataFolder))
        ADD_FAILURE() << "glimmet paint no project refers to is left: " << entry.path();
}

// Glimmet paint renders through the UV pass on every frame, not only where a keyframe governs: the
// stroke's red lies on its row in each frame, and so after save and reopen; undo takes it back.
TEST_F(ScenarioStrokeTest, GlimmetPaintRendersOnEveryFrameThroughSaveReopenAndUndo) {
    const auto strokeRed = [](const std::string& file) {
        const Colour c = PixelOf(ReadBack(file), 7, 4);
        return c.red > 0.9 && c.green < 0.1;
    };
    for (const char* steps : {"", R"("save", "reopen")"}) {
        const auto result = Run(steps[0] == '\0' ? "glimmet" : "reopened", steps, "", {"Glimmet", true});
        ASSERT_EQ(result.frameFiles.size(), 3u);
        for (const std::string& file : result.frameFiles)
            EXPECT_TRUE(strokeRed(file)) << steps << " " << file;
    }
    const auto undone = Run("undone", R"("undo")", "", {"Glimmet", true});
    for (const std::string& file : undone.frameFiles) EXPECT_FALSE(strokeRed(file)) << file;
}

}  // namespace

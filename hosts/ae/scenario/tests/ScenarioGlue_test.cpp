// End to end: a stroke painted in Draw Mode "Glimmet" at frame 0 on a layer whose "Glimmet Pass" is an image
// sequence of a surface that moves 8 pixels right and 4 down a frame: the stroke rides on the surface,
// frame after frame, after save and reopen too; undo takes it back. A "Glue" stroke over frame paint, with
// an ID pass sequence too, takes that paint off the frame and makes it ride the same way. The Windows tree
// plays the same through Daubrix.dll, its passes in 16-bit PNG files (its host reads no OpenEXR).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FramePaintCheck.h"
#include "GlimmetMessages.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"
#include "StoreMessages.h"

namespace {

using aehost::HostImage;
using aehost::framepaint::PixelOf;
using aehost::testing::FloatImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

constexpr int kSide = 64;
constexpr int kMoveX = 8, kMoveY = 4;  // a frame
constexpr int kRow = 20;               // the stroke's row at frame 0, from column 16 to 27
// The footage files: float images, or 16-bit ones where the host reads no OpenEXR.
const std::string kFootageExtension = aehost::kHostHasExr ? ".exr" : ".png";

// A float image as the footage file holds it: 16-bit channels run 0 to 32768.
HostImage AsFootage(const HostImage& image) {
    if (aehost::kHostHasExr) return image;
    HostImage sixteen{image.width, image.height, AEGP_WorldType_16,
                      std::vector<unsigned char>(image.pixels.size() / 2)};
    const auto* in = reinterpret_cast<const float*>(image.pixels.data());
    auto* out = reinterpret_cast<std::uint16_t*>(sixteen.pixels.data());
    for (std::size_t i = 0; i < image.pixels.size() / 4; ++i)
        out[i] = std::uint16_t(std::lround(std::min(std::max(in[i], 0.0f), 1.0f) * 32768.0f));
    return sixteen;
}

// The surface moved by (dx, dy): black (nothing seen) where none of it shows. A u shift wraps u past 1 back
// to 0, as on a cylinder's seam.
HostImage UVPass(int dx, int dy, float uShift = 0.0f) {
    std::vector<PF_PixelFloat> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(x >= dx && y >= dy
                                 ? PF_PixelFloat{1.0f, std::fmod((x - dx + 0.5f) / kSide + uShift, 1.0f),
                                                 (y - dy + 0.5f) / kSide, 0.5f}
                                 : PF_PixelFloat{1.0f, 0.0f, 0.0f, 0.0f});
    return FloatImage(kSide, kSide, pixels);
}

// The moving object's ID colour where the surface is; black elsewhere.
HostImage IDPass(int dx, int dy) {
    std::vector<PF_PixelFloat> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(x >= dx && y >= dy ? PF_PixelFloat{1.0f, 0.5f, 0.25f, 1.0f}
                                                : PF_PixelFloat{1.0f, 0.0f, 0.0f, 0.0f});
    return FloatImage(kSide, kSide, pixels);
}

// A stroke along the row at frame 0, from column 16 to 27, or over the same surface points at a later frame.
std::string Stroke(const char* drawMode, int size, const char* colour, int frame = 0) {
    const int dx = frame * kMoveX, row = kRow + frame * kMoveY;
    std::ostringstream text;
    text << R"({"frame": )" << frame << R"(, "draw_mode": ")" << drawMode
         << R"(", "draw_operation": "Draw", "pause_before": 100,
                "brush": {"Size": )"
         << size << R"(, "Hardness": 100, "Color": )" << colour
         << R"(, "16": 100, "Paint Mode": "Full Render"},
                "samples": [)";
    for (int i = 0; i < 12; ++i) text << "[" << 16 + dx + i << ", " << row << ", " << 8 * i << "], ";
    text << "[" << 27 + dx << ", " << row << ", 100, 0, 0, 0, 0]]}";
    return text.str();
}

const std::string kGlimmetStroke = Stroke("Glimmet", 3, "[255, 0, 0]");
const std::string kFrameStroke = Stroke("Frame", 3, "[255, 0, 0]");
// Red frame paint, then a wider glue brush over all of it.
const std::string kGluedFramePaint = kFrameStroke + ", " + Stroke("Glue", 9, "[0, 0, 255]");

// Glimmet paint shown, and the ID pass sequence named too.
constexpr char kNoIDPass[] = R"("Render Glue": 1)";
constexpr char kIDPass[] = R"("Render Glue": 1, "Glimmet ID": {"layer": 2})";
// Only the frame paint shown.
constexpr char kFramePaintOnly[] = R"("Render Glue": 0, "Glimmet ID": {"layer": 2})";

std::string Scenario(const std::string& strokes, const std::string& steps, const std::string& params,
                     int compHeight = kSide) {
    std::ostringstream text;
    text << R"({"composition": {"width": 64, "height": )" << compHeight
         << R"(, "frame_rate": 24, "duration": 1, "depth": 32},
        "layers": [
          {"footage": "plate)"
         << kFootageExtension << R"(", "position": [0, 0],
           "effect": {"params": {"Paint on Transparent": 1, "Edge Anti-aliasing": 1,
                                 "Glimmet Pass": {"layer": 1})"
         << ", " << params << R"(}}},
          {"footage": "uv_####)"
         << kFootageExtension << R"(", "position": [0, 0], "visible": false},
          {"footage": "id_####)"
         << kFootageExtension << R"(", "position": [0, 0], "visible": false}],
        "strokes": [)"
         << strokes << R"(], "steps": [)" << steps << R"(], "frames": [0, 1, 2]})";
    return text.str();
}

bool Red(const HostImage& frame, int x, int y) {
    const aehost::framepaint::Colour c = PixelOf(frame, x, y);
    return c.alpha > 0.5 && c.red > 0.9 && c.green < 0.1;
}

class ScenarioGlueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFootage(m_folder.File("plate" + kFootageExtension),
                     AsFootage(FloatImage(kSide, kSide,
                                          std::vector<PF_PixelFloat>(kSide * kSide, {1, 0.1f, 0.1f, 0.1f}))));
        for (int f = 0; f < 3; ++f) {
            const std::string number = "_000" + std::to_string(f) + kFootageExtension;
            WriteFootage(m_folder.File("uv" + number), AsFootage(UVPass(f * kMoveX, f * kMoveY)));
            WriteFootage(m_folder.File("id" + number), AsFootage(IDPass(f * kMoveX, f * kMoveY)));
        }
    }
    std::vector<HostImage> Frames(const std::string& out, const std::string& steps,
                                  const std::string& strokes = kGlimmetStroke,
                                  const std::string& params = kNoIDPass, int compHeight = kSide) {
        WriteText(m_folder.File("scenario.json"), Scenario(strokes, steps, params, compHeight));
        m_last = aehost::testing::RunBuiltScenario(m_folder, out);
        std::vector<HostImage> frames;
        for (const std::string& file : m_last.frameFiles) frames.push_back(ReadBack(file));
        return frames;
    }
    /// The glimmet paint data files of the last run.
    int GlimmetFiles() const {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_last.dataFolder))
            files += entry.path().extension() == ".tqg";
        return files;
    }
    aehost::testing::Scratch m_folder;
    aehost::ScenarioRunResult m_last;
};

// Where the ID pass shows no object (black), glimmet paint would show on no frame: the stroke makes none,
// keeps no data file and says why, rather than leave paint that nothing shows.
TEST_F(ScenarioGlueTest, AGlimmetStrokeWhereTheIDPassShowsNoObjectSaysSoAndMakesNothing) {
    for (int f = 0; f < 3; ++f)
        WriteFootage(m_folder.File("id_000" + std::to_string(f) + kFootageExtension),
                     AsFootage(FloatImage(
                         kSide, kSide, std::vector<PF_PixelFloat>(kSide * kSide, {1.0f, 0.0f, 0.0f, 0.0f}))));
    WriteText(m_folder.File("scenario.json"), Scenario(kGlimmetStroke, R"("save")", kIDPass));
    const aehost::ScenarioRunResult result = aehost::testing::RunBuiltScenario(m_folder, "no-object");
    const std::string why = tavrin::kGlimmetNoObjectMessage;
    EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), why), result.notes.end())
        << ::testing::PrintToString(result.notes);
    for (const auto& entry : std::filesystem::directory_iterator(result.dataFolder))
        EXPECT_NE(entry.path().extension(), ".tqg")
            << "glimmet paint that shows on no frame: " << entry.path();
}

// Without the monitor no paint can be kept: the effect says so as it loads, once, and a glimmet stroke
// shows no paint that no file holds.
TEST_F(ScenarioGlueTest, WithoutTheMonitorTheEffectSaysNoPaintCanBeKept) {
    WriteText(m_folder.File("scenario.json"), Scenario(kGlimmetStroke, "", kNoIDPass));
    aehost::ScenarioRunOptions options = aehost::testing::BuiltPluginOptions(m_folder.File("unkept"));
    options.monitorPath.clear();
    const aehost::ScenarioRunResult result =
        aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), options);
    EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), std::string(kMonitorMissingMessage)), 1)
        << ::testing::PrintToString(result.notes);
    ASSERT_EQ(result.frameFiles.size(), 3u);
    for (int f = 0; f < 3; ++f)
        EXPECT_FALSE(Red(ReadBack(result.frameFiles[f]), 21 + f * kMoveX, kRow + f * kMoveY)) << f;
}

TEST_F(ScenarioGlueTest, AGlimmetStrokeRidesOnTheMovingSurfaceThroughSaveAndReopen) {
    for (const char* steps : {"", R"("save", "reopen")"}) {
        const std::vector<HostImage> frames = Frames(steps[0] == '\0' ? "played" : "reopened", steps);
        ASSERT_EQ(frames.size(), 3u);
        if (steps[0] != '\0') {
            EXPECT_EQ(GlimmetFiles(), 1) << "the saved project's glimmet paint";
        }
        for (int f = 0; f < 3; ++f) {
            EXPECT_TRUE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
            EXPECT_TRUE(Red(frames[f], 25 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
            if (f > 0) {
                EXPECT_FALSE(Red(frames[f], 21, kRow)) << "left behind at frame " << f;
            }
        }
    }
}

// A stroke at frame 2 is laid on the surface that frame 2's pass shows, not frame 0's: it rides back to the
// frame-0 stroke's place on frame 0.
TEST_F(ScenarioGlueTest, AStrokeAtALaterFrameIsLaidOnThatFramesSurface) {
    const std::vector<HostImage> frames = Frames("at-frame-2", "", Stroke("Glimmet", 3, "[255, 0, 0]", 2));
    ASSERT_EQ(frames.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << "frame " << f;
        EXPECT_TRUE(Red(frames[f], 25 + f * kMoveX, kRow + f * kMoveY)) << "frame " << f;
    }
    EXPECT_FALSE(Red(frames[0], 21 + 2 * kMoveX, kRow + 2 * kMoveY)) << "laid through frame 0's pass";
}

// The surface's u wraps from 1 to 0 between columns 21 and 22, under the stroke: the paint stays on both
// sides of the seam, and nothing is painted along the rest of the row, where the seam's two sides lie apart.
TEST_F(ScenarioGlueTest, AGlimmetStrokeAcrossASeamPaintsOnlyWhereItWasLaid) {
    constexpr int kSeamColumn = 22;
    for (int f = 0; f < 3; ++f)
        WriteFootage(m_folder.File("uv_000" + std::to_string(f) + kFootageExtension),
                     AsFootage(UVPass(f * kMoveX, f * kMoveY, 1.0f - float(kSeamColumn) / kSide)));
    const std::vector<HostImage> frames = Frames("across-seam", "");
    ASSERT_EQ(frames.size(), 3u);
    for (int x : {18, kSeamColumn - 1, kSeamColumn, 25})
        EXPECT_TRUE(Red(frames[0], x, kRow)) << "column " << x;
    for (int x = 0; x < kSide; ++x) {
        if (x >= 12 && x <= 31) continue;  // the stroke and its rounded ends
        EXPECT_FALSE(Red(frames[0], x, kRow)) << "column " << x;
    }
}

TEST_F(ScenarioGlueTest, UndoTakesTheGlimmetStrokeBack) {
    const std::vector<HostImage> frames = Frames("undone", R"("undo")");
    ASSERT_EQ(frames.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_FALSE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << f;
}

// The glued paint rides on the object; the frame paint under the glue brush is taken off the frame (it
// would paint the frame-0 place twice); undo gives the frame paint back and nothing rides.
TEST_F(ScenarioGlueTest, AGlueStrokeOverAnIDSequenceMakesTheFramePaintRide) {
    for (const char* steps : {"", R"("save", "reopen")"}) {
        const std::vector<HostImage> frames =
            Frames(steps[0] == '\0' ? "glued" : "glued-reopened", steps, kGluedFramePaint, kIDPass);
        ASSERT_EQ(frames.size(), 3u);
        for (int f = 0; f < 3; ++f) {
            EXPECT_TRUE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
            EXPECT_TRUE(Red(frames[f], 25 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
        }
    }
    const std::vector<HostImage> unglued = Frames("unglued", "", kFrameStroke, kFramePaintOnly);
    ASSERT_EQ(unglued.size(), 3u);
    ASSERT_TRUE(Red(unglued[0], 21, kRow)) << "frame paint shows without glimmet paint";
    const std::vector<HostImage> framePaint = Frames("frame-paint", "", kGluedFramePaint, kFramePaintOnly);
    ASSERT_EQ(framePaint.size(), 3u);
    EXPECT_FALSE(Red(framePaint[0], 21, kRow)) << "the glued paint is still frame paint";
    EXPECT_FALSE(Red(framePaint[0], 25, kRow)) << "the glued paint is still frame paint";

    const std::vector<HostImage> undone = Frames("glue-undone", R"("undo")", kGluedFramePaint, kIDPass);
    ASSERT_EQ(undone.size(), 3u);
    EXPECT_TRUE(Red(undone[0], 21, kRow)) << "the frame paint is back";
    for (int f = 1; f < 3; ++f) EXPECT_FALSE(Red(undone[f], 21 + f * kMoveX, kRow + f * kMoveY)) << f;
}

// "Glimmet all" in the composition window's toolbox glues the whole frame's paint: a click on its button
// after a frame stroke makes that stroke ride on the surface. The composition is tall enough for the
// window to show the toolbox's last group; the layer keeps the top 64 x 64.
TEST_F(ScenarioGlueTest, GlimmetAllInTheToolboxMakesTheFramesPaintRide) {
    // The button's centre in window points (toolbox at the window's corner, fourth group, first button),
    // less the pasteboard the scenario's window shows left of and above the composition.
    const std::string click = R"({"frame": 0, "samples": [[-78, 311, 0], [-78, 311, 40, 0, 0, 0, 0]]})";
    constexpr int kTall = 360;
    const std::vector<HostImage> glued =
        Frames("glimmet-all", "", kFrameStroke + ", " + click, kIDPass, kTall);
    // The click did its work: the run tells of no click that painted nothing off its layer.
    for (const std::string& note : m_last.notes)
        EXPECT_EQ(note.find("strokes[1]: "), std::string::npos) << note;
    const std::vector<HostImage> unglued = Frames("frame-only", "", kFrameStroke, kIDPass, kTall);
    ASSERT_EQ(glued.size(), 3u);
    ASSERT_EQ(unglued.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(Red(glued[f], 21 + f * kMoveX, kRow + f * kMoveY)) << "frame " << f;
        EXPECT_TRUE(Red(glued[f], 25 + f * kMoveX, kRow + f * kMoveY)) << "frame " << f;
    }
    EXPECT_TRUE(Red(unglued[0], 21, kRow)) << "the frame paint at its own frame";
    for (int f = 1; f < 3; ++f)
        EXPECT_FALSE(Red(unglued[f], 21 + f * kMoveX, kRow + f * kMoveY))
            << "frame paint rides on frame " << f;
}

}  // namespace

// End to end: a stroke painted in Draw Mode "Glimmet" at frame 0 on a layer whose "Glimmet Pass" is an image
// sequence of a surface that moves 8 pixels right and 4 down a frame: the stroke rides on the surface,
// frame after frame, after save and reopen too; undo takes it back.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FramePaintCheck.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

using aehost::HostImage;
using aehost::framepaint::PixelOf;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

constexpr int kSide = 64;
constexpr int kMoveX = 8, kMoveY = 4;  // a frame
constexpr int kRow = 20;               // the stroke's row at frame 0, from column 16 to 27

HostImage FloatImage(const std::vector<PF_PixelFloat>& pixels) {
    HostImage image{kSide, kSide, AEGP_WorldType_32, std::vector<unsigned char>(pixels.size() * 16)};
    std::memcpy(image.pixels.data(), pixels.data(), image.pixels.size());
    return image;
}

// The surface moved by (dx, dy): black (nothing seen) where none of it shows.
HostImage UVPass(int dx, int dy) {
    std::vector<PF_PixelFloat> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(x >= dx && y >= dy
                                 ? PF_PixelFloat{1.0f, (x - dx + 0.5f) / kSide, (y - dy + 0.5f) / kSide, 0.5f}
                                 : PF_PixelFloat{1.0f, 0.0f, 0.0f, 0.0f});
    return FloatImage(pixels);
}

std::string Scenario(const std::string& steps) {
    std::ostringstream text;
    text << R"({"composition": {"width": 64, "height": 64, "frame_rate": 24, "duration": 1, "depth": 32},
        "layers": [
          {"footage": "plate.exr", "position": [0, 0],
           "effect": {"params": {"Paint on Transparent": 1, "Render Glue": 1, "Edge Anti-aliasing": 1,
                                 "Glimmet Pass": {"layer": 1}}}},
          {"footage": "uv_####.exr", "position": [0, 0], "visible": false}],
        "strokes": [{"frame": 0, "draw_mode": "Glimmet", "draw_operation": "Draw",
                     "brush": {"Size": 3, "Hardness": 100, "Color": [255, 0, 0], "16": 100,
                               "Paint Mode": "Full Render"},
                     "samples": [)";
    for (int i = 0; i < 12; ++i) text << "[" << 16 + i << ", " << kRow << ", " << 8 * i << "], ";
    text << "[27, " << kRow << R"(, 100, 0, 0, 0, 0]]}],
        "steps": [)"
         << steps << R"(], "frames": [0, 1, 2]})";
    return text.str();
}

bool Red(const HostImage& frame, int x, int y) {
    const aehost::framepaint::Colour c = PixelOf(frame, x, y);
    return c.alpha > 0.5 && c.red > 0.9 && c.green < 0.1;
}

class ScenarioGlueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFootage(m_folder.File("plate.exr"),
                     FloatImage(std::vector<PF_PixelFloat>(kSide * kSide, {1, 0.1f, 0.1f, 0.1f})));
        for (int f = 0; f < 3; ++f)
            WriteFootage(m_folder.File("uv_000" + std::to_string(f) + ".exr"),
                         UVPass(f * kMoveX, f * kMoveY));
    }
    std::vector<HostImage> Frames(const std::string& out, const std::string& steps) {
        WriteText(m_folder.File("scenario.json"), Scenario(steps));
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File(out);
        options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
        options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
        const aehost::ScenarioRunResult result =
            aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), options);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        std::vector<HostImage> frames;
        for (const std::string& file : result.frameFiles) frames.push_back(ReadBack(file));
        return frames;
    }
    aehost::testing::Scratch m_folder;
};

TEST_F(ScenarioGlueTest, AGlimmetStrokeRidesOnTheMovingSurfaceThroughSaveAndReopen) {
    for (const char* steps : {"", R"("save", "reopen")"}) {
        const std::vector<HostImage> frames = Frames(steps[0] == '\0' ? "played" : "reopened", steps);
        ASSERT_EQ(frames.size(), 3u);
        for (int f = 0; f < 3; ++f) {
            EXPECT_TRUE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
            EXPECT_TRUE(Red(frames[f], 25 + f * kMoveX, kRow + f * kMoveY)) << steps << " frame " << f;
            if (f > 0) {
                EXPECT_FALSE(Red(frames[f], 21, kRow)) << "left behind at frame " << f;
            }
        }
    }
}

TEST_F(ScenarioGlueTest, UndoTakesTheGlimmetStrokeBack) {
    const std::vector<HostImage> frames = Frames("undone", R"("undo")");
    ASSERT_EQ(frames.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_FALSE(Red(frames[f], 21 + f * kMoveX, kRow + f * kMoveY)) << f;
}

}  // namespace

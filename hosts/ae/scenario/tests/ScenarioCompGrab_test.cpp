// The composition-buffer grabs in `daubrix-host run`: the window shows the composition past a pasteboard,
// so its presses must land on the composition pixels under them. A Shift press captures the composition
// as frame paint; an Option press picks the brush colour from the pixel under it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FramePaintCheck.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

constexpr int kFrame = 5;

// The footage shown in the composition under the paint; the strokes are given as the scenario's text.
std::string Scenario(const std::string& strokes) {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [)"
         << strokes << R"(], "steps": ["save"], "frames": [5]})";
    return text.str();
}

// A press and release at one composition point, with the given modifier.
std::string Click(int x, int y, const char* modifier) {
    std::ostringstream text;
    text << R"({"frame": )" << kFrame << R"(, "modifiers": [")" << modifier << R"("], "samples": [[)" << x
         << ", " << y << ", 0], [" << x << ", " << y << ", 40, 0, 0, 0, 0]]}";
    return text.str();
}

bool Near(double expected, double actual) {
    return std::fabs(expected - actual) <= 1.5 / 255;
}

class ScenarioCompGrabTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }

    aehost::ScenarioRunResult Run(const std::string& out, const std::string& strokes) {
        WriteText(m_folder.File("scenario.json"), Scenario(strokes));
        return aehost::testing::RunBuiltScenario(m_folder, out);
    }

    aehost::testing::Scratch m_folder;
};

// The capture keys one sample per layer pixel, each in the colour the composition shows there.
TEST_F(ScenarioCompGrabTest, AShiftPressCapturesTheCompositionAsFramePaint) {
    const auto result = Run("captured", Click(7, 4, "shift"));
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    const std::string file =
        (fs::path(result.dataFolder) / (std::to_string(result.paintKeyframes[0].identifier) + ".tqf"))
            .string();
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::vector<Sample> paint = DecodeFramePaintFile(file);
    // Every layer pixel but the one the composition leaves empty (the footage's transparent pixel).
    ASSERT_EQ(paint.size(), std::size_t(kWidth) * kHeight - 1);
    int opaqueChecked = 0;
    for (const Sample& s : paint) {
        EXPECT_FALSE(s.x == 8 && s.y == 1) << "the empty pixel";
        const Colour footage = Footage(s.x, s.y, false);
        if (footage.alpha < 1) continue;  // half-covered pixels show their colour over the empty background
        ++opaqueChecked;
        EXPECT_TRUE(Near(footage.red, s.colour.red) && Near(footage.green, s.colour.green) &&
                    Near(footage.blue, s.colour.blue) && Near(1, s.colour.alpha))
            << "pixel " << s.x << "," << s.y << ": " << s.colour.red << " " << s.colour.green << " "
            << s.colour.blue << " " << s.colour.alpha;
    }
    EXPECT_GT(opaqueChecked, kWidth * kHeight / 2);
}

// The colour picked at composition pixel (4, 2) paints the next stroke, which names no colour of its own.
TEST_F(ScenarioCompGrabTest, AnOptionPressPicksTheColourTheNextStrokePaints) {
    std::ostringstream line;
    line << R"({"frame": 5, "draw_mode": "Frame", "draw_operation": "Draw",
        "brush": {"Size": 3, "Hardness": 100, "16": 100, "Paint Mode": "Full Render"}, "samples": [)";
    for (int i = 0; i < 12; ++i) line << "[" << 2 + i << ", 6, " << 8 * i << "], ";
    line << "[13, 6, 100, 0, 0, 0, 0]]}";
    const auto result = Run("picked", Click(4, 2, "option") + ", " + line.str());
    ASSERT_EQ(result.frameFiles.size(), 1u);
    const Colour picked = Footage(4, 2, false);
    const Colour painted = PixelOf(ReadBack(result.frameFiles[0]), 7, 6);
    EXPECT_TRUE(Near(picked.red, painted.red) && Near(picked.green, painted.green) &&
                Near(picked.blue, painted.blue))
        << "painted " << painted.red << " " << painted.green << " " << painted.blue;
}

}  // namespace

// Strokes through Daubrix.dll in the Windows host under wine: the player moves the cursor and presses the
// button of the host's driven desktop and hands the pen's pressure and tilt to the stand-in WinTab driver
// beside the test; the effect's sampler reads them (the cursor, the button state, WinTab) and the stroke
// is painted. The
// paint lies along the stroke's path, and where the brush size follows pressure a light stroke covers
// fewer pixels than a hard one (with no pen, both paint at the full size); a tilted pen, where the size
// follows the tilt, paints narrower than an upright one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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

constexpr double kLightPressure = 0.1;
constexpr double kHardPressure = 0.3;

std::string PluginFile(const char* name) {
    return (fs::path(DAUBRIX_PLUGIN_DIR) / name).string();
}

struct Painted {
    std::vector<Sample> samples;  // the painted ones
    double amount = 0;
};

class ScenarioPenWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }

    Painted Paint(const std::string& name, double pressure, const std::string& brush, double tiltX = 0) {
        WriteText(m_folder.File(name + ".json"), PenLineScenario(pressure, brush, tiltX));
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File(name);
        options.effectPath = PluginFile("Daubrix.dll");
        options.monitorPath = PluginFile("Daubrix_monitor.dll");
        const auto result = aehost::RunScenario(aehost::ReadScenario(m_folder.File(name + ".json")), options);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), aehost::kMouseStrokesNote), 0)
            << "the stand-in WinTab driver took the pen events (run with WINEDLLOVERRIDES=wintab32=n)";
        if (result.paintKeyframes.size() != 1) {
            ADD_FAILURE() << name << ": " << result.paintKeyframes.size() << " paint keyframes";
            return {};
        }
        const fs::path file =
            fs::path(result.dataFolder) / (std::to_string(result.paintKeyframes[0].identifier) + ".tqf");
        EXPECT_TRUE(fs::exists(file)) << file;
        Painted painted;
        if (!fs::exists(file)) return painted;
        for (const Sample& s : DecodeFramePaintFile(file.string())) {
            const double amount = s.paint * s.colour.alpha;
            if (amount <= 0) continue;
            painted.samples.push_back(s);
            painted.amount += amount;
        }
        return painted;
    }

    aehost::testing::Scratch m_folder;
};

// Every painted pixel lies within `reach` of the path, and the path's own row is painted along it.
void ExpectPaintAlongThePath(const Painted& painted, int reach) {
    ASSERT_FALSE(painted.samples.empty());
    std::vector<bool> onPath(kWidth, false);
    for (const Sample& s : painted.samples) {
        EXPECT_LE(std::abs(s.y - kPenLineY), reach) << s.x << ", " << s.y;
        EXPECT_GE(s.x, kPenLineFirstX - reach) << s.x << ", " << s.y;
        EXPECT_LE(s.x, kPenLineLastX + reach) << s.x << ", " << s.y;
        if (s.y == kPenLineY) onPath[std::size_t(s.x)] = true;
    }
    for (int x = kPenLineFirstX + 1; x < kPenLineLastX; ++x)
        EXPECT_TRUE(onPath[std::size_t(x)]) << "x = " << x;
}

TEST_F(ScenarioPenWindowsTest, AStrokePaintsAlongItsPathAtTheWidthOfItsPressure) {
    const std::string brush = R"("Size": 20, "Size Control": "Pen Pressure", "Minimum Size": 0,
                                 "Opacity Control": "None")";
    const Painted light = Paint("light", kLightPressure, brush);
    const Painted hard = Paint("hard", kHardPressure, brush);
    // Size 20 at pressure 0.1: a radius of 1 pixel, and a pixel of the path's smoothing.
    ExpectPaintAlongThePath(light, 2);
    EXPECT_LT(hard.samples.size(), std::size_t(kWidth * kHeight)) << "the hard stroke fits the layer";
    EXPECT_LT(light.samples.size(), hard.samples.size());
    EXPECT_LT(light.amount, hard.amount * 0.75) << light.amount << " against " << hard.amount;
}

// The player tilts the stand-in pen: a pen laid flat halves the brush where the size follows the tilt
// (the client reads the tilt in degrees from upright), an upright one paints at the full size.
TEST_F(ScenarioPenWindowsTest, ATiltedPenPaintsNarrowerWhereTheSizeFollowsTheTilt) {
    const std::string brush = R"("Size": 8, "Size Control": "Pen Tilt", "Minimum Size": 0,
                                 "Opacity Control": "None")";
    const Painted upright = Paint("upright", 1.0, brush);
    const Painted tilted = Paint("tilted", 1.0, brush, 1.0);
    ExpectPaintAlongThePath(tilted, 3);
    EXPECT_LT(tilted.samples.size(), upright.samples.size());
}

}  // namespace

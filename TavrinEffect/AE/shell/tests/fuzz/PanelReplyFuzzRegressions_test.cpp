// Replays the inputs the panel reply fuzz target kept through the target's own checks (linked in here:
// a failed check aborts the test), and every prefix of a whole reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KeptFuzzInputs.h"

namespace {

namespace fs = std::filesystem;

TEST(PanelReplyFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "panel-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(PanelReplyFuzzRegressions, EveryPrefixOfAWholeReplyEndsDefined) {
    const std::string text =
        R"({"Main_Filename": "/b/a, b (old).png", "Main_Opacity": "80", "Main_Flow": 1e400,)"
        R"( "BrushTipShape_Size": "-12px", "BrushTipShape_Angle": "nan", "Scattering_Count": 99,)"
        R"( "Transfer_OpacityControl": "Fade", "ShapeDynamics_SizeJitter": -1e308, "x": [1, {"y": 2}]})";
    for (size_t size = 0; size <= text.size(); ++size)
        EXPECT_EQ(ReplayFuzzText(std::string_view(text).substr(0, size)), 0) << size;
}

}  // namespace

// Replays the inputs the panel reply fuzz target kept through the target's own checks (linked in here:
// a failed check aborts the test), and every prefix of a whole reply.
#include <gtest/gtest.h>

#include "KeptFuzzInputs.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

int Replay(const std::string& text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(PanelReplyFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept = KeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "panel-fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_EQ(Replay(input.Text()), 0) << input.name;
}

TEST(PanelReplyFuzzRegressions, EveryPrefixOfAWholeReplyEndsDefined) {
    const std::string text =
        R"({"Main_Filename": "/b/a, b (old).png", "Main_Opacity": "80", "Main_Flow": 1e400,)"
        R"( "BrushTipShape_Size": "-12px", "BrushTipShape_Angle": "nan", "Scattering_Count": 99,)"
        R"( "Transfer_OpacityControl": "Fade", "ShapeDynamics_SizeJitter": -1e308, "x": [1, {"y": 2}]})";
    for (size_t size = 0; size <= text.size(); ++size) EXPECT_EQ(Replay(text.substr(0, size)), 0) << size;
}

}  // namespace

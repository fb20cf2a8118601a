// Replays the inputs the scenario fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix of the demo's scenario.
#include <gtest/gtest.h>

#include "KeptFuzzInputs.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int Replay(std::string_view text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ScenarioFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept = KeptFuzzInputs(fs::path(SCENARIO_TEST_DATA) / "fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_EQ(Replay(input.Text()), 0) << input.name;
}

TEST(ScenarioFuzzRegressions, EveryPrefixOfTheDemoScenarioEndsDefined) {
    const std::string text = FileText(DEMO_SCENARIO);
    ASSERT_GT(text.size(), 100u);
    for (size_t size = 0; size <= text.size(); ++size)
        EXPECT_EQ(Replay(std::string_view(text).substr(0, size)), 0);
}

}  // namespace

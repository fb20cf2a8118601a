// Replays the inputs the scenario fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix of the demo's scenario.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeptFuzzInputs.h"

namespace {

namespace fs = std::filesystem;

TEST(ScenarioFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(SCENARIO_TEST_DATA) / "fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(ScenarioFuzzRegressions, EveryPrefixOfTheDemoScenarioEndsDefined) {
    const std::string text = WholeFileText(DEMO_SCENARIO);
    ASSERT_GT(text.size(), 100u);
    for (size_t size = 0; size <= text.size(); ++size)
        EXPECT_EQ(ReplayFuzzText(std::string_view(text).substr(0, size)), 0);
}

}  // namespace

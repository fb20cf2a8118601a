// Replays the inputs the grab-tuning fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix of a text naming every key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeptFuzzInputs.h"

namespace {

TEST(GrabTuningFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(std::filesystem::path(BRUSH_TEST_DATA) / "tuning-fuzz-regressions",
                         FuzzTargetEndsDefined);
}

TEST(GrabTuningFuzzRegressions, EveryPrefixOfAFullTextEndsDefined) {
    const std::string text =
        "overreachScanRadius 4\noverreachMinToMaxRatio 1e39\noverreachSecondToMaxRatio +2\n"
        "mfdScanRadius 64\nmfdLimitFactor nan\nradiusMultiplier 3.4e38\n";
    for (size_t size = 0; size <= text.size(); ++size)
        EXPECT_EQ(ReplayFuzzText(std::string_view(text).substr(0, size)), 0) << size;
}

}  // namespace

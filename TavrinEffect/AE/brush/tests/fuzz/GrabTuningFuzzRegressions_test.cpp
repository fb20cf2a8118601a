// Replays the inputs the grab-tuning fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix of a text naming every key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeptFuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int Replay(const std::string& text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(GrabTuningFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept =
        KeptFuzzInputs(std::filesystem::path(BRUSH_TEST_DATA) / "tuning-fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_EQ(Replay(input.Text()), 0) << input.name;
}

TEST(GrabTuningFuzzRegressions, EveryPrefixOfAFullTextEndsDefined) {
    const std::string text =
        "overreachScanRadius 4\noverreachMinToMaxRatio 1e39\noverreachSecondToMaxRatio +2\n"
        "mfdScanRadius 64\nmfdLimitFactor nan\nradiusMultiplier 3.4e38\n";
    for (size_t size = 0; size <= text.size(); ++size) EXPECT_EQ(Replay(text.substr(0, size)), 0) << size;
}

}  // namespace

// Replays the inputs the options-record fuzz target kept through the target's own checks (linked in here:
// a failed check aborts the test), and stored records of every length around both layouts' sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "KeptFuzzInputs.h"
#include "parsers/TavrinParserOptions.h"

namespace {

TEST(OptionsFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(std::filesystem::path(PARSERS_TEST_DATA) / "options-fuzz-regressions",
                         FuzzTargetEndsDefined);
}

TEST(OptionsFuzzRegressions, EveryStoredLengthEndsDefined) {
    std::vector<uint8_t> stored(tavrin::kMacOptionsSize + 16);
    ASSERT_TRUE(tavrin::WriteDefaultOptions(stored, tavrin::OptionsLayout::MacOS));
    for (size_t size = 0; size <= stored.size(); ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(stored.data(), size), 0) << size;
}

}  // namespace

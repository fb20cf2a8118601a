// Replays the inputs the options-record fuzz target kept through the target's own checks (linked in here:
// a failed check aborts the test), and stored records of every length around both layouts' sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "KeptFuzzInputs.h"
#include "parsers/TavrinParserOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(OptionsFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept =
        KeptFuzzInputs(std::filesystem::path(PARSERS_TEST_DATA) / "options-fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept)
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size()), 0) << input.name;
}

TEST(OptionsFuzzRegressions, EveryStoredLengthEndsDefined) {
    std::vector<uint8_t> stored(tavrin::kMacOptionsSize + 16);
    ASSERT_TRUE(tavrin::WriteDefaultOptions(stored, tavrin::OptionsLayout::MacOS));
    for (size_t size = 0; size <= stored.size(); ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(stored.data(), size), 0) << size;
}

}  // namespace

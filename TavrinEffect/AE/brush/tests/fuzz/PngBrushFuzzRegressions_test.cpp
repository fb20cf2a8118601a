// Replays the inputs the PNG brush fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix and single-bit flip of a small tip.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "KeptFuzzInputs.h"
#include "PngBrush.h"

namespace {

namespace fs = std::filesystem;

TEST(PngBrushFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(BRUSH_TEST_DATA) / "png-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(PngBrushFuzzRegressions, EveryPrefixAndBitFlipOfATipEndsDefined) {
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29 + 3);
    std::vector<uint8_t> tip;
    ASSERT_TRUE(tavrin::EncodePng(rgba, 3, 2, tip));
    ASSERT_FALSE(tip.empty());
    for (size_t size = 0; size <= tip.size(); ++size)
        EXPECT_TRUE(FuzzTargetEndsDefined({tip.begin(), tip.begin() + std::ptrdiff_t(size)})) << size;
    for (size_t index = 0; index < tip.size(); ++index)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = tip;
            flipped[index] ^= uint8_t(1 << bit);
            EXPECT_TRUE(FuzzTargetEndsDefined(flipped)) << index << " bit " << bit;
        }
}

}  // namespace

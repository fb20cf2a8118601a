// Replays the inputs the PNG brush fuzz target kept through the target's own checks (linked in here: a
// failed check aborts the test), and every prefix and single-bit flip of a small tip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KeptFuzzInputs.h"
#include "PngBrush.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

int Replay(const std::vector<uint8_t>& bytes) {
    return LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

TEST(PngBrushFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept =
        KeptFuzzInputs(fs::path(BRUSH_TEST_DATA) / "png-fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_EQ(Replay(input.bytes), 0) << input.name;
}

TEST(PngBrushFuzzRegressions, EveryPrefixAndBitFlipOfATipEndsDefined) {
    const fs::path path = fs::temp_directory_path() / ("png-fuzz-tip-" + std::to_string(::getpid()) + ".png");
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29 + 3);
    ASSERT_TRUE(tavrin::EncodePngFile(path.string(), rgba, 3, 2));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> tip((std::istreambuf_iterator<char>(in)), {});
    fs::remove(path);
    ASSERT_FALSE(tip.empty());
    for (size_t size = 0; size <= tip.size(); ++size)
        EXPECT_EQ(Replay({tip.begin(), tip.begin() + std::ptrdiff_t(size)}), 0) << size;
    for (size_t index = 0; index < tip.size(); ++index)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = tip;
            flipped[index] ^= uint8_t(1 << bit);
            EXPECT_EQ(Replay(flipped), 0) << index << " bit " << bit;
        }
}

}  // namespace

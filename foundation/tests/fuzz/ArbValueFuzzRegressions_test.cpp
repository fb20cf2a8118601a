// Replays the inputs the arbitrary-data value fuzz target kept through the target's own checks (linked
// in here: a failed check aborts the test), and every prefix and bit flip of a saved state value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "KeptFuzzInputs.h"
#include "foundation/OXLDSerializedData.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

TEST(ArbValueFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(FOUNDATION_TEST_DATA) / "arb-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(ArbValueFuzzRegressions, EveryPrefixAndBitFlipOfASavedStateValueEndsDefined) {
    Bytes state(72, 0);
    WriteDefaultArbHeader(state, true);
    WriteI32(state, kArbPayloadSizeOffset, 24);
    WriteU64(state, 56, 0x1111);
    EXPECT_TRUE(CheckFlatArbValue(state).empty());
    for (size_t size = 0; size <= state.size(); ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(state.data(), size), 0);
    for (size_t index = 0; index < state.size(); ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = state;
            flipped[index] ^= uint8_t(1 << bit);
            EXPECT_EQ(LLVMFuzzerTestOneInput(flipped.data(), flipped.size()), 0) << index << " bit " << bit;
        }
    }
}

}  // namespace

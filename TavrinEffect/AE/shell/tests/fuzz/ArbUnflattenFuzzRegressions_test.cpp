// Replays the saved values the unflatten fuzz target kept through the target's own checks (linked in
// here: a failed check aborts the test), and every prefix and bit flip of a saved state value and a
// shared value with its payload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "KeptFuzzInputs.h"
#include "foundation/OXLDSerializedData.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes SavedValue(size_t size, bool shareOnLoad, int32_t payloadSize) {
    Bytes value(size, 0);
    WriteDefaultArbHeader(value, shareOnLoad);
    WriteI32(value, kArbPayloadSizeOffset, payloadSize);
    for (size_t i = kArbHeaderSize; i < size; ++i) value[i] = uint8_t(i * 7);
    return value;
}

TEST(ArbUnflattenFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "arb-unflatten-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(ArbUnflattenFuzzRegressions, EveryPrefixAndBitFlipOfASavedValueEndsDefined) {
    for (const Bytes& saved : {SavedValue(72, false, 24), SavedValue(60, true, 12)}) {
        ASSERT_TRUE(CheckFlatArbValue(saved).empty());
        for (size_t size = 0; size <= saved.size(); ++size)
            EXPECT_EQ(LLVMFuzzerTestOneInput(saved.data(), size), 0) << size;
        for (size_t index = 0; index < saved.size(); ++index) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes flipped = saved;
                flipped[index] ^= uint8_t(1 << bit);
                EXPECT_EQ(LLVMFuzzerTestOneInput(flipped.data(), flipped.size()), 0)
                    << index << " bit " << bit;
            }
        }
    }
}

}  // namespace

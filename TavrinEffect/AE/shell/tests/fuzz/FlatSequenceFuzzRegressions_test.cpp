// Replays the inputs the flat sequence data fuzz target kept, and runs its checks over every bit flip
// of a handle our writer made, so that the fuzz harness's rules are exercised by every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "FlatSequenceReplay.h"
#include "KeptFuzzInputs.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(FlatSequenceFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "flat-fuzz-regressions", ReplayFlatSequenceInput);
}

TEST(FlatSequenceFuzzRegressions, EveryBitFlipOfASavedHandleEndsDefined) {
    FlatSequenceState state;
    state.stateUID = 5;
    state.cacheFolder = "/cache";
    BrushParams& brush = state.gallery.brushParams[7];
    brush.uid = 7;
    brush.name = "chalk";
    const std::vector<uint8_t> handle = FlatHandleWithHeader(state);
    ASSERT_EQ(handle.size(), FlatSequenceDataSize(state));
    ASSERT_TRUE(ReplayFlatSequenceInput(handle));
    for (size_t index = 0; index < handle.size(); ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = handle;
            flipped[index] ^= uint8_t(1 << bit);
            EXPECT_TRUE(ReplayFlatSequenceInput(flipped)) << "byte " << index << " bit " << bit;
        }
    }
}

}  // namespace
}  // namespace tavrin

// Replays the inputs the element tree fuzz target kept through the target's own checks (linked in here:
// a failed check aborts the test), and every prefix and bit flip of a tree our writer stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "KeptFuzzInputs.h"
#include "ui/DataContainer.h"
#include "ui/OX_UIGlobalData.h"
#include "ui/SimpleBox.h"
#include "ui/UIClassFactory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

TEST(TreeFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(UI_TEST_DATA) / "tree-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(TreeFuzzRegressions, EveryPrefixAndBitFlipOfAStoredTreeEndsDefined) {
    OX_UIGlobalData globalData;
    DataContainer root(&globalData);
    auto box = std::make_unique<SimpleBox>(&globalData);
    box->SetRect(OX_Rect{1, 2, 3, 4});
    root.AddChild(std::move(box));
    const Bytes stored = WriteElementTree(root);
    for (size_t size = 0; size <= stored.size(); ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(stored.data(), size), 0);
    for (size_t index = 0; index < stored.size(); ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = stored;
            flipped[index] ^= uint8_t(1 << bit);
            EXPECT_EQ(LLVMFuzzerTestOneInput(flipped.data(), flipped.size()), 0) << index << " bit " << bit;
        }
    }
}

}  // namespace

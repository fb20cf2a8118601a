// Replays the inputs the shortcut-file fuzz target kept through the target's own checks (linked in
// here: a failed check aborts the test), and every prefix of a file naming every word.
#include <gtest/gtest.h>

#include "KeptFuzzInputs.h"

#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

int Replay(const std::string& text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ShortcutsFuzzRegressions, EveryKeptInputEndsDefined) {
    const std::vector<KeptFuzzInput> kept = KeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "shortcuts-fuzz-regressions");
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_EQ(Replay(input.Text()), 0) << input.name;
}

TEST(ShortcutsFuzzRegressions, EveryPrefixOfAFullFileEndsDefined) {
    const std::string text =
        R"([{"type":"brush","key":"b"},{"type":"matte","key":"m","mods":["alt","shift","control"]},)"
        R"({type:"clear glue paint",key:"\u00e9","mods":["command"]},{"type":"refresh","key":"r"}])";
    for (size_t size = 0; size <= text.size(); ++size) EXPECT_EQ(Replay(text.substr(0, size)), 0) << size;
}

}  // namespace

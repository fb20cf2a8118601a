// Replays the inputs the shortcut-file fuzz target kept through the target's own checks (linked in
// here: a failed check aborts the test), and every prefix of a file naming every word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KeptFuzzInputs.h"

namespace {

namespace fs = std::filesystem;

TEST(ShortcutsFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(SHELL_TEST_DATA) / "shortcuts-fuzz-regressions", FuzzTargetEndsDefined);
}

TEST(ShortcutsFuzzRegressions, EveryPrefixOfAFullFileEndsDefined) {
    const std::string text =
        R"([{"type":"brush","key":"b"},{"type":"matte","key":"m","mods":["alt","shift","control"]},)"
        R"({type:"clear glue paint",key:"\u00e9","mods":["command"]},{"type":"refresh","key":"r"}])";
    for (size_t size = 0; size <= text.size(); ++size)
        EXPECT_EQ(ReplayFuzzText(std::string_view(text).substr(0, size)), 0) << size;
}

}  // namespace

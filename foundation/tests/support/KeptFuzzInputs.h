// The inputs a fuzz target kept as regression cases: every file of its folder but the README.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

struct KeptFuzzInput {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

/// Reads every kept input of `folder` in name order (a missing folder gives none).
inline std::vector<KeptFuzzInput> KeptFuzzInputs(const std::filesystem::path& folder) {
    std::vector<KeptFuzzInput> kept;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        kept.push_back({entry.path().filename().string(),
                        std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {})});
    }
    std::sort(kept.begin(), kept.end(),
              [](const KeptFuzzInput& a, const KeptFuzzInput& b) { return a.name < b.name; });
    return kept;
}

/// Replays every kept input of `folder` through `endsDefined`, which takes the input's bytes and says
/// whether it ended defined; each that did not fails the test under its name. With none kept the test is
/// skipped: a target that never found a fault has nothing to replay. Call it last in a test body (the
/// skip returns from here only).
template <typename EndsDefined>
void ReplayKeptFuzzInputs(const std::filesystem::path& folder, EndsDefined endsDefined) {
    const std::vector<KeptFuzzInput> kept = KeptFuzzInputs(folder);
    if (kept.empty()) GTEST_SKIP() << "the fuzz target has kept no input";
    for (const KeptFuzzInput& input : kept) EXPECT_TRUE(endsDefined(input.bytes)) << input.name;
}

/// A whole file's bytes as text ("" when it cannot be read): a real input whose prefixes a test replays.
inline std::string WholeFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// The fuzz target linked into the test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

/// Runs the linked fuzz target on `text`; a failed check of the target aborts the test.
inline int ReplayFuzzText(std::string_view text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

/// Whether the linked fuzz target ended `bytes` defined (returned 0); a failed check aborts the test.
inline bool FuzzTargetEndsDefined(const std::vector<uint8_t>& bytes) {
    return LLVMFuzzerTestOneInput(bytes.data(), bytes.size()) == 0;
}

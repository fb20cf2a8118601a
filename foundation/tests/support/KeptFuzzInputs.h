// The inputs a fuzz target kept as regression cases: every file of its folder but the README.
#pragma once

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

// The inputs a fuzz target kept as regression cases: every file of its folder but the README.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

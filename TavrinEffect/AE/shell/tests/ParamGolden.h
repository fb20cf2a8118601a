#pragma once

// The hand-written golden list of the effect's parameter definitions (tests/data/params_golden.txt).

#include <fstream>
#include <string>
#include <vector>

inline constexpr char kParamGoldenPath[] =
    DAUBRIX_SOURCE_DIR "/TavrinEffect/AE/shell/tests/data/params_golden.txt";

/// The list's definition lines, comments and blank lines dropped.
inline std::vector<std::string> ReadParamGoldenLines() {
    std::ifstream file(kParamGoldenPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

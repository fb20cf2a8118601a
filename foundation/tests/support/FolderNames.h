// What a test finds in a folder: the names of its entries, sorted, and the bytes of a file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Empty when the file cannot be read.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of each entry `FolderNames` lists, in its order.
inline std::vector<std::string> FolderFileBytes(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const std::string& name : FolderNames(folder)) files.push_back(FileBytes(folder / name));
    return files;
}

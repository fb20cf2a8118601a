#pragma once

// Scratch files for the shell tests: a fresh folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

class ShellTempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::temp_directory_path() /
                   (std::string("daubrix_shell_") + info->test_suite_name() + "_" + info->name() + "_" +
                    std::to_string(std::random_device()()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    /// Writes `bytes` to `name` inside the folder (binary) and returns the file's UTF-8 path.
    std::string WriteFile(std::string_view name, std::string_view bytes) {
        const std::filesystem::path path = m_folder / Utf8Path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Utf8(path);
    }
    /// UTF-8 path of `name` inside the folder, whether or not it exists.
    std::string PathOf(std::string_view name) const { return Utf8(m_folder / Utf8Path(name)); }
    /// The folder's UTF-8 path with a trailing separator.
    std::string FolderWithSeparator() const { return Utf8(m_folder / ""); }

    static std::filesystem::path Utf8Path(std::string_view name) {
        return std::filesystem::path(
            std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
    }
    static std::string Utf8(const std::filesystem::path& path) {
        const std::u8string units = path.u8string();
        return std::string(units.begin(), units.end());
    }

    std::filesystem::path m_folder;
};

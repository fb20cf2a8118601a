#include "foundation/TLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The debug log's file is named in UTF-8 (a user folder outside the ANSI code page on Windows): the
// lines land in the file of that very name.
TEST(TLogPath, WritesIntoAFileWhoseNameIsNotAscii) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("daubrix_tlog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(folder);
    const std::string path = Utf8Text(folder) + "/log_\xC3\xBC_\xD0\x96_\xE7\xAC\x94.txt";
    TLog::SetFile(path);
    ASSERT_NE(TLog::Stream(), nullptr);
    TLog().Text() << "first line";
    std::FILE* opened = TLog::Stream();
    TLog::SetFile("");
    std::fclose(opened);
    std::ifstream in(Utf8Path(path), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A text file: the line ends as the platform ends lines.
    EXPECT_TRUE(text == "first line\n" || text == "first line\r\n") << text;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

// Whole-file writes on every system (natively and under wine): a file takes the place of the one that
// stood there in one step, under a name that is not ASCII too, and nothing is left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/OX_InputFile.h"

namespace {

namespace fs = std::filesystem;

// Latin, Cyrillic and CJK letters together: outside every single-byte code page.
const char kUtf8Name[] = "Bild_\xC3\xBC_\xD0\x96_\xE7\xAC\x94.png";

fs::path Utf8Path(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplaceWholeTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(m_folder); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    size_t Entries() const { return size_t(std::distance(fs::directory_iterator(m_folder), {})); }
    WholeFileWrite Put(const std::string& path, const std::string& bytes) const {
        return ReplaceWhole(path, bytes.data(), bytes.size());
    }
    const fs::path m_folder =
        fs::temp_directory_path() /
        ("daubrix_replace_whole_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(ReplaceWholeTest, AFileTakesThePlaceOfTheOneThatStood) {
    const std::string path = Utf8Text(m_folder) + "/" + kUtf8Name;
    ASSERT_EQ(Put(path, std::string("first, the longer one")), WholeFileWrite::kWritten);
    EXPECT_EQ(Bytes(m_folder / Utf8Path(kUtf8Name)), "first, the longer one");
    ASSERT_EQ(Put(path, std::string("then\0short", 10)), WholeFileWrite::kWritten);
    EXPECT_EQ(Bytes(m_folder / Utf8Path(kUtf8Name)), std::string("then\0short", 10));
    EXPECT_EQ(Entries(), 1u);
}

// A folder where the file goes is not written over, and nothing is left beside it.
TEST_F(ReplaceWholeTest, AFolderWhereTheFileGoesStays) {
    fs::create_directories(m_folder / "frame.png");
    EXPECT_EQ(Put(Utf8Text(m_folder / "frame.png"), "pixels"), WholeFileWrite::kCannotCreate);
    EXPECT_TRUE(fs::is_directory(m_folder / "frame.png"));
    EXPECT_EQ(Entries(), 1u);
}

// A write given up in its writer leaves the file that stood there, and nothing beside it: the file beside
// goes while its writer still holds it.
TEST_F(ReplaceWholeTest, AWriteGivenUpLeavesTheOneThatStoodAndNothingBeside) {
    const std::string path = Utf8Text(m_folder / "frame.png");
    ASSERT_EQ(Put(path, "earlier"), WholeFileWrite::kWritten);
    const auto givenUp = [](std::FILE* file) { return std::fputs("part of it", file) != EOF && false; };
    EXPECT_EQ(ReplaceWhole(path, givenUp), WholeFileWrite::kCannotWrite);
    EXPECT_EQ(Bytes(m_folder / "frame.png"), "earlier");
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace

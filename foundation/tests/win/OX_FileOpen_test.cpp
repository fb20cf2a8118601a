/*
 * Checks file functions that take UTF-8 paths: fopenUTF opens files, removeUTF deletes files but
 * never folders, and renameUTF moves a file over an existing target. Each test works in a
 * temporary folder under the system temp directory that is removed at the end. Results are checked
 * through std::filesystem with paths built from UTF-8, so the name on disk must be exactly the
 * intended one. Failures show up as a null file or a false result.
 */
#include "foundation/OX_FileOpen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A name outside every single-byte code page: Latin, Cyrillic and CJK letters together.
const char kUtf8Name[] = "Pinsel_\xC3\xBC_\xD0\x96_\xE7\xAC\x94.tqb";

fs::path Utf8Path(const std::string& text) {
    // Going through std::u8string makes the path take the bytes as UTF-8 rather than in the local
    // code page.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Created on construction and removed with all its contents on destruction; removal errors go into
// an error code, so the destructor does not throw.
struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("daubrix_fopen_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string Utf8Text(const fs::path& path) {
    // u8string gives the path's UTF-8 bytes, copied into a plain string for the functions under
    // test.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(FopenUTF, WritesAndReadsAFileWhoseNameIsNotAscii) {
    TempFolder folder;
    const std::string path = Utf8Text(folder.path) + "/" + kUtf8Name;
    std::FILE* out = fopenUTF(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("paint", out);
    std::fclose(out);

    // The file carries the intended name, not a code-page mangling of it.
    EXPECT_TRUE(fs::exists(folder.path / Utf8Path(kUtf8Name)));

    std::FILE* in = fopenUTF(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char text[16] = {};
    // The five bytes come back, and the zeroed buffer terminates them for the comparison.
    EXPECT_EQ(std::fread(text, 1, sizeof text, in), 5u);
    std::fclose(in);
    EXPECT_STREQ(text, "paint");
}

TEST(FopenUTF, MissingFileGivesNull) {
    TempFolder folder;
    const std::string path = Utf8Text(folder.path) + "/none_" + kUtf8Name;
    // Opening a missing file for reading gives null.
    EXPECT_EQ(fopenUTF(path.c_str(), "rb"), nullptr);
}

#ifdef _WIN32
// Windows converts whole code points: a malformed sequence names no file at all, rather than the
// replacement-character name of another file.
TEST(FopenUTF, MalformedUtf8OpensAndRemovesNothing) {
    TempFolder folder;
    // A cut-off two-byte sequence and a stray continuation byte.
    for (const std::string name : {"cut_\xC3", "lone_\x80_byte"}) {
        const std::string path = Utf8Text(folder.path) + "/" + name;
        EXPECT_EQ(fopenUTF(path.c_str(), "wb"), nullptr) << name;
        EXPECT_FALSE(removeUTF(path.c_str())) << name;
    }
    // No file was created under any name.
    EXPECT_TRUE(fs::is_empty(folder.path));
}
#endif

TEST(RemoveUTF, RemovesAFileByItsOwnNameButNeverAFolder) {
    TempFolder folder;
    const std::string path = Utf8Text(folder.path) + "/" + kUtf8Name;
    std::ofstream(folder.path / Utf8Path(kUtf8Name)) << "paint";
    ASSERT_TRUE(fs::exists(folder.path / Utf8Path(kUtf8Name)));

    EXPECT_TRUE(removeUTF(path.c_str()));
    EXPECT_FALSE(fs::exists(folder.path / Utf8Path(kUtf8Name)));
    EXPECT_FALSE(removeUTF(path.c_str()));  // gone already

    const fs::path subfolder = folder.path / Utf8Path(kUtf8Name + std::string("_folder"));
    fs::create_directory(subfolder);
    // A folder with the same kind of name is refused and stays in place.
    EXPECT_FALSE(removeUTF(Utf8Text(subfolder).c_str()));
    EXPECT_TRUE(fs::is_directory(subfolder));
}

TEST(RenameUTF, ReplacesAnExistingFileAndFailsWithoutTheSource) {
    TempFolder folder;
    const std::string target = Utf8Text(folder.path) + "/" + kUtf8Name;
    const std::string source = target + ".part";
    std::ofstream(folder.path / Utf8Path(kUtf8Name), std::ios::binary) << "old paint";
    std::ofstream(folder.path / Utf8Path(kUtf8Name + std::string(".part")), std::ios::binary) << "new";

    // The target already exists, and the rename still succeeds by replacing its content with the
    // source's.
    EXPECT_TRUE(renameUTF(source.c_str(), target.c_str()));
    EXPECT_FALSE(fs::exists(folder.path / Utf8Path(kUtf8Name + std::string(".part"))));
    std::ifstream in(folder.path / Utf8Path(kUtf8Name), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");

    // Without a source nothing happens to the target.
    EXPECT_FALSE(renameUTF(source.c_str(), target.c_str()));
    // After the failed rename the target is still there.
    EXPECT_TRUE(fs::exists(folder.path / Utf8Path(kUtf8Name)));
}

}  // namespace

// The host's image files on Windows (the imaging component under wine): 8- and 16-bit PNG keep every
// channel, straight colour under alpha 0 included; a PNG that cannot be written is an error; EXR is
// refused with a message, as the README says.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "aehost/ImageFiles.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 text and paths: the host's files take UTF-8, std::filesystem on Windows takes the code page.
fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}
std::string ToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class ImageFilesWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() / ("aehost_images_win_" + std::to_string(GetCurrentProcessId()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return ToUtf8(m_dir / FromUtf8(name)); }

    fs::path m_dir;
};

// A padded world over `bytes` (rows of `width` pixels of `pixelBytes`, 8 bytes of padding each).
PF_EffectWorld WorldOver(std::vector<unsigned char>& bytes, int width, int height, int pixelBytes) {
    PF_EffectWorld world{};
    world.width = width, world.height = height;
    world.rowbytes = width * pixelBytes + 8;
    bytes.assign(std::size_t(world.rowbytes) * height, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    world.data = bytes.data();
    return world;
}

// The world's pixels compact, as a read-back image holds them.
std::vector<unsigned char> Compact(const PF_EffectWorld& world, int pixelBytes) {
    std::vector<unsigned char> out;
    for (int y = 0; y < world.height; ++y) {
        const auto* row = static_cast<const unsigned char*>(world.data) + std::ptrdiff_t(world.rowbytes) * y;
        out.insert(out.end(), row, row + std::size_t(world.width) * pixelBytes);
    }
    return out;
}

TEST_F(ImageFilesWindowsTest, EightBitPngKeepsEveryChannelUnderAnyAlpha) {
    std::vector<unsigned char> bytes;
    PF_EffectWorld world = WorldOver(bytes, 7, 3, 4);
    // Alpha 0 over colour, and alpha 255: straight colour survives both.
    bytes[0] = 0, bytes[1] = 200, bytes[2] = 100, bytes[3] = 50;
    bytes[4] = 255;
    const std::string path = Path("eight.png");
    ASSERT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_8), "");
    const aehost::ImageReadResult read = aehost::ReadImageFile(path);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.image.type, AEGP_WorldType_8);
    EXPECT_EQ(read.image.width, 7);
    EXPECT_EQ(read.image.height, 3);
    EXPECT_EQ(read.image.pixels, Compact(world, 4));
}

TEST_F(ImageFilesWindowsTest, SixteenBitPngKeepsTheHostsRange) {
    std::vector<unsigned char> bytes;
    PF_EffectWorld world = WorldOver(bytes, 5, 4, 8);
    // Channels within the host's 0..32768.
    for (int y = 0; y < world.height; ++y) {
        auto* row = reinterpret_cast<A_u_short*>(bytes.data() + std::ptrdiff_t(world.rowbytes) * y);
        for (int i = 0; i < world.width * 4; ++i) row[i] = A_u_short((y * 977 + i * 1231) % 32769);
    }
    const std::string path = Path("sixteen.png");
    ASSERT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_16), "");
    const aehost::ImageReadResult read = aehost::ReadImageFile(path);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.image.type, AEGP_WorldType_16);
    EXPECT_EQ(read.image.pixels, Compact(world, 8));
}

// The first image row of a one-row PNG file, inflated: its filter byte, then the row's bytes.
std::vector<unsigned char> FirstRowOfPng(const std::string& path, std::size_t rowBytes) {
    std::ifstream in(FromUtf8(path), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t idat = file.find("IDAT");
    if (idat == std::string::npos || idat < 4) return {};
    const auto* length = reinterpret_cast<const unsigned char*>(file.data() + idat - 4);
    std::vector<unsigned char> row(1 + rowBytes);
    uLongf size = uLongf(row.size());
    const uLong packed = uLong(length[0]) << 24 | uLong(length[1]) << 16 | uLong(length[2]) << 8 | length[3];
    if (uncompress(row.data(), &size, reinterpret_cast<const Bytef*>(file.data() + idat + 4), packed) != Z_OK)
        return {};
    return row;
}

// PNG holds 16-bit channels big-endian, whatever order the system's encoder takes them in.
TEST_F(ImageFilesWindowsTest, SixteenBitPngIsWrittenInFileOrder) {
    std::vector<unsigned char> bytes;
    PF_EffectWorld world = WorldOver(bytes, 1, 1, 8);
    const A_u_short argb[4] = {32768, 1, 16384, 0};
    std::memcpy(bytes.data(), argb, sizeof argb);
    const std::string path = Path("order.png");
    ASSERT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_16), "");
    // 1 of 32768 is 2 of 65535; 16384 is 32768 (0x8000).
    const std::vector<unsigned char> expected = {0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    std::vector<unsigned char> row = FirstRowOfPng(path, 8);
    ASSERT_EQ(row.size(), 9u);
    row[0] = 0;  // a one-pixel row reads the same under every filter
    EXPECT_EQ(row, expected);
}

TEST_F(ImageFilesWindowsTest, PathsOutsideTheAnsiCodePageAreUsed) {
    std::vector<unsigned char> bytes;
    const PF_EffectWorld world = WorldOver(bytes, 2, 2, 4);
    const std::string path = Path("\xE5\x86\x99\xE7\x9C\x9F-\xC3\xB1.png");  // 写真-ñ
    ASSERT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_8), "");
    EXPECT_TRUE(fs::exists(FromUtf8(path)));
    EXPECT_EQ(aehost::ReadImageFile(path).error, "");
}

TEST_F(ImageFilesWindowsTest, FilesThatCannotBeWrittenOrReadAreErrors) {
    std::vector<unsigned char> bytes;
    const PF_EffectWorld world = WorldOver(bytes, 2, 2, 4);
    EXPECT_NE(aehost::WriteImageFile(Path("missing-folder/frame.png"), world, AEGP_WorldType_8), "");
    EXPECT_NE(aehost::ReadImageFile(Path("absent.png")).error, "");
    std::ofstream(FromUtf8(Path("text.png"))) << "not an image";
    EXPECT_NE(aehost::ReadImageFile(Path("text.png")).error, "");
}

TEST_F(ImageFilesWindowsTest, ExrIsRefusedWithAMessage) {
    std::vector<unsigned char> bytes;
    const PF_EffectWorld world = WorldOver(bytes, 2, 2, 16);
    EXPECT_NE(aehost::WriteImageFile(Path("float.exr"), world, AEGP_WorldType_32).find("Windows"),
              std::string::npos);
    EXPECT_NE(aehost::ReadImageFile(Path("float.exr")).error.find("Windows"), std::string::npos);
}

}  // namespace

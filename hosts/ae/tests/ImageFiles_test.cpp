/*
 * Tests of the host's image file reader and writer. Each world depth must survive its file format,
 * and bad or unsupported files must give an error and no pixels. OpenEXR files written by OpenEXR
 * itself must be placed by their display and data windows and keep their channel names. Each test
 * works in its own temporary folder, named from the run's random seed and the test name, which
 * TearDown removes. Worlds come from the fixture's AeHost and are released back to it.
 */
#include "aehost/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ExrFiles.h"
#include "aehost/AeHost.h"

namespace {

class ImageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both the seed and the test name go into the folder name, so no two tests or runs share
        // files such as the reused window.exr.
        m_dir = std::filesystem::temp_directory_path() /
                ("aehost_images_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    aehost::AeHost m_host;
    std::filesystem::path m_dir;
};

// Writes a padded world of each depth with distinct values, reads it back compact, compares pixel bytes.
TEST_F(ImageFilesTest, EachDepthSurvivesItsFileFormat) {
    // pixelBytes is four channels at the depth's channel size of 1, 2 or 4 bytes, giving 4, 8 and
    // 16.
    const struct {
        AEGP_WorldType type;
        const char* file;
        int pixelBytes;
    } cases[] = {{AEGP_WorldType_8, "eight.png", 4},
                 {AEGP_WorldType_16, "sixteen.png", 8},
                 {AEGP_WorldType_32, "float.exr", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(c.type, 5, 3, true);
        // The world must be padded past five pixels' bytes, so the comparison below shows that the
        // reader returns compact rows and does not copy padding.
        ASSERT_GT(world->rowbytes, 5 * c.pixelBytes);
        for (A_long y = 0; y < 3; ++y)
            for (A_long x = 0; x < 5; ++x) {
                auto* p = static_cast<unsigned char*>(world->data) + std::ptrdiff_t(world->rowbytes) * y +
                          x * c.pixelBytes;
                // Channels vary with x and y in different ways, so swapped rows or columns change
                // the bytes. For example, 8-bit pixel (2,1) is alpha 201, red 100, green 7, blue
                // 255.
                if (c.type == AEGP_WorldType_8)
                    *reinterpret_cast<PF_Pixel*>(p) = {A_u_char(200 + y), A_u_char(x * 50), 7, 255};
                if (c.type == AEGP_WorldType_16)
                    *reinterpret_cast<PF_Pixel16*>(p) = {32768, A_u_short(x * 8000 + y), 1,
                                                         A_u_short(32767 - x)};
                // The float values include negative numbers and numbers above 1, and the bytes
                // only match if the file keeps them as floats.
                if (c.type == AEGP_WorldType_32)
                    *reinterpret_cast<PF_PixelFloat*>(p) = {0.5f, x * 1.25f, -0.5f, y * 3.0f};
            }
        ASSERT_EQ(aehost::WriteImageFile(Path(c.file), *world, c.type), "");
        const aehost::ImageReadResult read = aehost::ReadImageFile(Path(c.file));
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.image.type, c.type);
        ASSERT_EQ(read.image.width, 5);
        ASSERT_EQ(read.image.height, 3);
        // The read image has width*pixelBytes per row, while each world row starts at y*rowbytes.
        // For example, 16-bit row 2 is read at offset 2*5*8 = 80.
        for (A_long y = 0; y < 3; ++y)
            EXPECT_EQ(
                std::memcmp(read.image.pixels.data() + size_t(y) * 5 * c.pixelBytes,
                            static_cast<unsigned char*>(world->data) + std::ptrdiff_t(world->rowbytes) * y,
                            size_t(5 * c.pixelBytes)),
                0)
                << "row " << y;
        m_host.GetWorlds().ReleaseWorld(world);
    }
}

TEST_F(ImageFilesTest, BadFilesGiveAnErrorAndNoImage) {
    // The file holds a PNG signature and the start of a header chunk with nothing after it, and
    // reading it must fail rather than give a partial image.
    std::ofstream(Path("truncated.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    std::ofstream(Path("garbage.exr"), std::ios::binary) << "not an exr file at all";
    // The four cases are a truncated PNG, a bad EXR, a file that was never written, and a file
    // with another extension. Each must give error text and an empty pixel vector.
    for (const char* name : {"truncated.png", "garbage.exr", "missing.png", "picture.bmp"}) {
        const aehost::ImageReadResult read = aehost::ReadImageFile(Path(name));
        EXPECT_NE(read.error, "") << name;
        EXPECT_TRUE(read.image.pixels.empty()) << name;
    }
    PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_32, 2, 2, true);
    // Writing a float world to PNG must be refused with error text rather than writing narrowed
    // pixels.
    EXPECT_NE(aehost::WriteImageFile(Path("float.png"), *world, AEGP_WorldType_32), "")
        << "PNG cannot hold float";
    m_host.GetWorlds().ReleaseWorld(world);
}

// An OpenEXR file's display window is the image; its data window's pixels lie where the file puts them in
// it (past its edges: overscan, cut off; inside: an auto-cropped render, with transparent zero around).
TEST_F(ImageFilesTest, ExrDataWindowLiesWhereTheFilePutsIt) {
    const struct {
        const char* name;
        Imath::Box2i display, data;
    } cases[] = {{"same", aehost::testing::Window(0, 0, 7, 4), aehost::testing::Window(0, 0, 7, 4)},
                 {"overscan", aehost::testing::Window(0, 0, 7, 4), aehost::testing::Window(-3, -2, 10, 6)},
                 {"cropped", aehost::testing::Window(0, 0, 7, 4), aehost::testing::Window(2, 1, 4, 3)},
                 {"display off the origin", aehost::testing::Window(10, 20, 17, 24),
                  aehost::testing::Window(12, 19, 20, 22)}};
    // Channel k of file pixel (x, y); alpha 1.
    const auto value = [](int k, int x, int y) {
        // Alpha (channel 0) is 1, and colour channel k is x*100 + y + k/4. For example, file pixel
        // (12,20) has green 1220.5, so every pixel and channel differs.
        return k == 0 ? 1.0f : float(x * 100 + y) + 0.25f * float(k);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name is rewritten for each case in the test's own folder.
        const std::string path = Path("window.exr");
        aehost::testing::WriteExr(path, c.display, c.data, {"A", "R", "G", "B"}, value);
        const aehost::ImageReadResult read = aehost::ReadImageFile(path);
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.image.width, c.display.max.x - c.display.min.x + 1);
        ASSERT_EQ(read.image.height, c.display.max.y - c.display.min.y + 1);
        const auto* pixels = reinterpret_cast<const PF_PixelFloat*>(read.image.pixels.data());
        for (A_long y = 0; y < read.image.height; ++y)
            for (A_long x = 0; x < read.image.width; ++x) {
                // Output pixel (x,y) is file pixel display.min + (x,y). In "display off the
                // origin", output (0,0) is file (10,20), left of the data window's x of 12, so it
                // must read zero.
                const int fx = c.display.min.x + x, fy = c.display.min.y + y;
                // A box tested against a point reports whether the point lies inside it, edges
                // included.
                const bool inData = c.data.intersects(Imath::V2i(fx, fy));
                const PF_PixelFloat p = pixels[y * read.image.width + x];
                // Outside the data window every channel, alpha included, must be exactly zero.
                // Inside it, the file's values must come back exactly, since they are compared
                // with EXPECT_EQ.
                const float expected[4] = {inData ? value(0, fx, fy) : 0.0f, inData ? value(1, fx, fy) : 0.0f,
                                           inData ? value(2, fx, fy) : 0.0f,
                                           inData ? value(3, fx, fy) : 0.0f};
                EXPECT_EQ(p.alpha, expected[0]) << x << "," << y;
                EXPECT_EQ(p.red, expected[1]) << x << "," << y;
                EXPECT_EQ(p.green, expected[2]) << x << "," << y;
                EXPECT_EQ(p.blue, expected[3]) << x << "," << y;
            }
    }
}

// The file's own channel names come with the image: a pass without R and G can be told apart from one
// that shows nothing.
TEST_F(ImageFilesTest, ExrChannelNamesComeWithTheImage) {
    const std::string path = Path("uv.exr");
    // This file has only the channels A, u and v, and no R, G or B.
    aehost::testing::WriteExr(path, aehost::testing::Window(0, 0, 3, 2), aehost::testing::Window(0, 0, 3, 2),
                              {"A", "u", "v"}, [](int, int, int) { return 0.5f; });
    const aehost::ImageReadResult read = aehost::ReadImageFile(path);
    ASSERT_EQ(read.error, "");
    // The image carries the file's channel names, so a caller can see that R and G are absent
    // rather than zero.
    EXPECT_EQ(read.image.channels, (std::vector<std::string>{"A", "u", "v"}));
}

}  // namespace

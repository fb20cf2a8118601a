#include "aehost/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "aehost/AeHost.h"

namespace {

class ImageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        ASSERT_GT(world->rowbytes, 5 * c.pixelBytes);
        for (A_long y = 0; y < 3; ++y)
            for (A_long x = 0; x < 5; ++x) {
                auto* p = static_cast<unsigned char*>(world->data) + std::ptrdiff_t(world->rowbytes) * y +
                          x * c.pixelBytes;
                if (c.type == AEGP_WorldType_8)
                    *reinterpret_cast<PF_Pixel*>(p) = {A_u_char(200 + y), A_u_char(x * 50), 7, 255};
                if (c.type == AEGP_WorldType_16)
                    *reinterpret_cast<PF_Pixel16*>(p) = {32768, A_u_short(x * 8000 + y), 1,
                                                         A_u_short(32767 - x)};
                if (c.type == AEGP_WorldType_32)
                    *reinterpret_cast<PF_PixelFloat*>(p) = {0.5f, x * 1.25f, -0.5f, y * 3.0f};
            }
        ASSERT_EQ(aehost::WriteImageFile(Path(c.file), *world, c.type), "");
        const aehost::ImageReadResult read = aehost::ReadImageFile(Path(c.file));
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.image.type, c.type);
        ASSERT_EQ(read.image.width, 5);
        ASSERT_EQ(read.image.height, 3);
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
    std::ofstream(Path("truncated.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    std::ofstream(Path("garbage.exr"), std::ios::binary) << "not an exr file at all";
    for (const char* name : {"truncated.png", "garbage.exr", "missing.png", "picture.bmp"}) {
        const aehost::ImageReadResult read = aehost::ReadImageFile(Path(name));
        EXPECT_NE(read.error, "") << name;
        EXPECT_TRUE(read.image.pixels.empty()) << name;
    }
    PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_32, 2, 2, true);
    EXPECT_NE(aehost::WriteImageFile(Path("float.png"), *world, AEGP_WorldType_32), "")
        << "PNG cannot hold float";
    m_host.GetWorlds().ReleaseWorld(world);
}

}  // namespace

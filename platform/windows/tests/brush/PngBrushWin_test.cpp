// PNG brush tips on Windows: decoded with GDI+ from the file's bytes, read by UTF-8 names, the size
// still checked from the header before anything is decoded, and damaged or foreign files refused.
#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PngBrush.h"
#include "platform/OX_GdiplusSession.h"
#include "platform/OX_WideText.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// GDI+'s built-in PNG and BMP encoders.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr CLSID kBmpEncoder = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

std::string Utf8(const fs::path& path) {
    const std::u8string units = path.u8string();
    return std::string(units.begin(), units.end());
}

class PngBrushWinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::path(DAUBRIX_TEST_DIR_OUT) / fs::path(u8"png_brush_\u00e9t\u00e9");
        fs::create_directories(m_dir);
    }
    // A w × h tip whose pixel (x, y) is red x, green y, blue 7, alpha 100 + x.
    std::string WriteTip(const std::string& name, int w, int h, const CLSID& encoder = kPngEncoder) {
        const auto gdiplus = OX_AcquireGdiplus();
        EXPECT_NE(gdiplus, nullptr);
        Gdiplus::Bitmap bitmap(w, h, PixelFormat32bppARGB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bitmap.SetPixel(x, y, Gdiplus::Color(BYTE(100 + x), BYTE(x), BYTE(y), 7));
        const std::string path = Utf8(m_dir / name);
        EXPECT_EQ(bitmap.Save(Utf8ToWide(path).c_str(), &encoder, nullptr), Gdiplus::Ok);
        return path;
    }
    std::string Bytes(const std::string& path) {
        std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string WriteBytes(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return Utf8(m_dir / name);
    }
    fs::path m_dir;
};

TEST_F(PngBrushWinTest, ATipDecodesToStraightRgbaUnderAUtf8Name) {
    PngBrushImage image;
    std::string error;
    ASSERT_TRUE(LoadPngBrushImage(WriteTip("tip.png", 3, 2), image, error)) << error;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    ASSERT_EQ(image.rgba.size(), 24u);
    const uint8_t* last = &image.rgba[20];
    EXPECT_EQ((std::vector<int>{last[0], last[1], last[2], last[3]}), (std::vector<int>{2, 1, 7, 102}));
    EXPECT_FALSE(LoadPngBrushImage(Utf8(m_dir / "missing.png"), image, error));
    EXPECT_NE(error.find("file not found"), std::string::npos) << error;
}

// Each damaged or foreign file is refused with a message and leaves no image.
TEST_F(PngBrushWinTest, DamagedForeignAndHugeFilesAreRefused) {
    const std::string png = Bytes(WriteTip("whole.png", 4, 4));
    std::string huge = png.substr(0, 33);
    // IHDR width and height (big-endian) claiming 60000 × 60000: refused before any decoding.
    const char side[4] = {0, 0, char(0xEA), 0x60};
    huge.replace(16, 4, side, 4);
    huge.replace(20, 4, side, 4);
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"cut.png", png.substr(0, 40), ""},
        {"huge.png", huge, "60000 x 60000"},
        {"text.png", "not an image at all, just words", "not a PNG file"},
        {"bitmap.png", Bytes(WriteTip("tip.bmp", 2, 2, kBmpEncoder)), "not a PNG file"},
    };
    for (const Case& c : cases) {
        PngBrushImage image;
        std::string error;
        EXPECT_FALSE(LoadPngBrushImage(WriteBytes(c.name, c.bytes), image, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
        EXPECT_EQ(image.width, 0u) << c.name;
    }
}

}  // namespace
}  // namespace tavrin

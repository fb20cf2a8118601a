// PNG brush tips: the size limit (1000 accepted, 1001 refused, a header claiming 60000 x 60000 refused
// before anything is decoded), damaged files, the centred placement, and the folder walk.
#include "PngBrush.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("daubrix-png-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

// An opaque RGBA PNG whose pixel (x, y) has red x, green y.
std::string WritePng(const Folder& folder, const std::string& name, unsigned w, unsigned h) {
    std::vector<unsigned char> rgba(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = (unsigned char)x, p[1] = (unsigned char)y, p[2] = 7, p[3] = 255;
        }
    const std::string path = folder.File(name);
    EXPECT_EQ(lodepng::encode(path, rgba, w, h), 0u);
    return path;
}

bool Loads(const std::string& path, std::string* error = nullptr) {
    PngBrushImage image;
    std::string message;
    const bool ok = LoadPngBrushImage(path, image, message);
    if (error != nullptr) *error = message;
    return ok;
}

TEST(PngBrushTest, SidesUpTo1000AreAccepted) {
    Folder folder;
    struct Case {
        unsigned w, h;
        bool accepted;
    } cases[] = {{1000, 1000, true}, {1001, 1, false}, {1, 1001, false}, {1, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(Loads(WritePng(folder, "tip.png", c.w, c.h)), c.accepted) << c.w << " x " << c.h;
}

// A real PNG header claiming 60000 x 60000 with a tiny body: refused from the header, before the decoder
// would ask for 14 GB.
TEST(PngBrushTest, AHugeHeaderIsRefusedBeforeDecoding) {
    Folder folder;
    const std::string path = WritePng(folder, "small.png", 2, 2);
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const unsigned char side[4] = {0x00, 0x00, 0xEA, 0x60};  // 60000, big-endian
    std::memcpy(&bytes[16], side, 4);
    std::memcpy(&bytes[20], side, 4);
    std::ofstream(folder.File("huge.png"), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(
        ReadPngHeaderSize(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), w, h));
    EXPECT_EQ(w, 60000u);
    std::string error;
    EXPECT_FALSE(Loads(folder.File("huge.png"), &error));
    EXPECT_EQ(error, "60000 x 60000 is larger than a brush may be");
}

TEST(PngBrushTest, DamagedOrMissingFilesAreRefused) {
    Folder folder;
    const std::string path = WritePng(folder, "cut.png", 8, 8);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(folder.File("cut.png"), std::ios::binary).write(bytes.data(), 40);
    std::ofstream(folder.File("text.png")) << "not an image";
    for (const char* name : {"cut.png", "text.png", "absent.png"})
        EXPECT_FALSE(Loads(folder.File(name))) << name;
}

TEST(PngBrushTest, TheTipIsPlacedCentredInASquare) {
    struct Case {
        uint32_t w, h;
        int32_t top, left;  // where pixel (0, 0) of the image lands
    } cases[] = {{10, 4, 3, 0}, {3, 8, 0, 3}, {5, 5, 0, 0}, {1, 6, 0, 3}};
    for (const Case& c : cases) {
        PngBrushImage image;
        image.width = c.w, image.height = c.h;
        image.rgba.assign(size_t(c.w) * c.h * 4, 0);
        for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = 51, image.rgba[i + 3] = 255;
        const int32_t side = PngBrushTextureSide(c.w, c.h);
        std::vector<float> texture(size_t(side) * side * 4, 0.0f);
        PlacePngBrush(image, texture.data(), side);
        int32_t opaque = 0, firstRow = side, firstColumn = side;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (texture[(size_t(y) * side + x) * 4] == 1.0f) {
                    ++opaque, firstRow = std::min(firstRow, y), firstColumn = std::min(firstColumn, x);
                    EXPECT_FLOAT_EQ(texture[(size_t(y) * side + x) * 4 + 1], 0.2f);
                }
        EXPECT_EQ(opaque, int32_t(c.w * c.h)) << c.w << " x " << c.h;
        EXPECT_EQ(firstRow, c.top) << c.w << " x " << c.h;
        EXPECT_EQ(firstColumn, c.left) << c.w << " x " << c.h;
    }
}

// A host world pads its rows: each image row lands at its own row's start, the padding stays untouched.
TEST(PngBrushTest, TheTipFollowsPaddedRows) {
    PngBrushImage image;
    image.width = 2, image.height = 3;
    image.rgba.assign(size_t(2) * 3 * 4, 255);
    const int32_t side = 3, rowPixels = 5;
    std::vector<float> texture(size_t(rowPixels) * side * 4, -1.0f);
    PlacePngBrush(image, texture.data(), side, rowPixels);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < rowPixels; ++x) {
            const bool tip = x < 2;  // side / 2 - 2 / 2 = 0: the tip's columns are 0 and 1 of every row
            EXPECT_EQ(texture[(size_t(y) * rowPixels + size_t(x)) * 4], tip ? 1.0f : -1.0f) << x << ", " << y;
        }
}

// Only names that end in ".png" are tips: a tip's write cut off leaves "<name>.png.part", which is none.
TEST(PngBrushTest, TheWalkListsPngFilesOfTheTree) {
    Folder folder;
    fs::create_directories(folder.path / "sub");
    fs::create_directories(folder.path / "(old)");
    for (const char* name :
         {"Tip.PNG", "notes.png.txt", "12.png.part", "plain.jpg", "sub/deep.png", "(old)/hidden.png"})
        std::ofstream(folder.File(name)) << "x";
    fs::create_directory_symlink(folder.path, folder.path / "loop.png");  // a link is not walked
    std::vector<std::string> paths;
    ASSERT_EQ(ParseDir(folder.path.string(), paths), 0);
    std::sort(paths.begin(), paths.end());
    const std::string base = folder.path.string() + "/";
    EXPECT_EQ(paths, (std::vector<std::string>{base + "Tip.PNG", base + "loop.png", base + "sub/deep.png"}));
    EXPECT_EQ(ParseDir(folder.File("absent"), paths), -1);
}

}  // namespace
}  // namespace tavrin

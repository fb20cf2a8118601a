// The host's own pass-file writers and readers: what they write is what OpenEXR and lodepng read
// (natively), they read back what they write, and damaged files are refused without reading past them.
#include "c4dhost/PassCodecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "c4dhost/PassFiles.h"

#ifndef _WIN32
#include <lodepng.h>

#include "AddressSpaceChild.h"
#endif

namespace c4dhost {
namespace {

namespace fs = std::filesystem;

// A 5 x 3 image whose channels differ everywhere, with values a pass can hold (negative, above 1, tiny).
PassImage FloatImage() {
    PassImage image{"Glimmet Pass Default", 111, 32, 5, 3, {}, {}, {}};
    for (int i = 0; i < 45; ++i) image.floats.push_back(float(i) * 0.37f - 3.0f);
    image.floats[7] = 1e-30f;
    image.floats[8] = std::numeric_limits<float>::max();
    return image;
}

PassImage ByteImage() {
    PassImage image{"Glimmet ID Default", 111, 8, 5, 3, {}, {}, {}};
    for (int i = 0; i < 45; ++i) image.bytes.push_back(static_cast<unsigned char>(i * 53 % 256));
    return image;
}

fs::path TempFile(const std::string& name) {
    return fs::temp_directory_path() / ("c4d_codecs_" + name);
}

TEST(PassCodecs, WrittenFilesReadBackExactly) {
    const PassImage floats = FloatImage(), bytes = ByteImage();
    const fs::path exr = TempFile("a.exr"), png = TempFile("a.png");
    ASSERT_EQ(WritePassFile(exr.string(), floats), "");
    ASSERT_EQ(WritePassFile(png.string(), bytes), "");
    // Natively these are OpenEXR's and lodepng's readers; on Windows the host's own.
    const PassFile readExr = ReadPassFile(exr.string()), readPng = ReadPassFile(png.string());
    EXPECT_EQ(readExr.error, "");
    EXPECT_EQ(readExr.width, 5);
    EXPECT_EQ(readExr.height, 3);
    EXPECT_EQ(readExr.floats, floats.floats);
    EXPECT_EQ(readPng.error, "");
    EXPECT_EQ(readPng.bytes, bytes.bytes);
    fs::remove(exr);
    fs::remove(png);
}

TEST(PassCodecs, TheReadersTakeBackWhatTheWritersMake) {
    const PassImage floats = FloatImage(), bytes = ByteImage();
    const DecodedRgb<float> exr = DecodeExrRgb(EncodeExrRgb(floats.floats.data(), 5, 3));
    EXPECT_EQ(exr.error, "");
    EXPECT_EQ(exr.pixels, floats.floats);
    const DecodedRgb<unsigned char> png = DecodePngRgb(EncodePngRgb(bytes.bytes.data(), 5, 3));
    EXPECT_EQ(png.error, "");
    EXPECT_EQ(png.width, 5);
    EXPECT_EQ(png.pixels, bytes.bytes);
}

#ifndef _WIN32
TEST(PassCodecs, ThePngReaderUndoesEveryRowFilter) {
    // lodepng chooses a filter per row; a smooth ramp with noise makes it use several.
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<unsigned char>(x * 7 + y * 3 + c * 40 + (x * y) % 5));
    lodepng::State state;
    state.encoder.auto_convert = 0;  // keep RGB, as pass files are
    state.info_raw.colortype = state.info_png.color.colortype = LCT_RGB;
    std::vector<unsigned char> file;
    ASSERT_EQ(lodepng::encode(file, rgb, 32, 32, state), 0u);
    const DecodedRgb<unsigned char> png = DecodePngRgb(std::string(file.begin(), file.end()));
    EXPECT_EQ(png.error, "");
    EXPECT_EQ(png.pixels, rgb);
}
#endif

#ifndef _WIN32
// A UV pass goes to disk line by line: with memory left for only half of the file, a pass as large as a
// 2048 x 2048 render's is still written whole, and reads back exactly. The same bound refuses a buffer
// of the file's size, so a writer that made the file in memory first would fail here.
TEST(PassCodecs, AnExrPassIsWrittenWithoutHoldingTheFileInMemory) {
    if (!kAddressSpaceBoundsWork) GTEST_SKIP() << "sanitizers reserve more address space than the bound";
    constexpr int kSide = 2048;
    PassImage image{"Glimmet Pass Default", 111, 32, kSide, kSide, {}, {}, {}};
    image.floats.resize(size_t(3) * kSide * kSide);
    for (size_t i = 0; i < image.floats.size(); ++i) image.floats[i] = float(i % 4099) * 0.25f - 7.0f;
    const int64_t fileBytes = int64_t(image.floats.size() * sizeof(float));
    const fs::path exr = TempFile("streamed.exr");
    ASSERT_EQ(RunWithAddressSpaceLeft(fileBytes / 2,
                                      [fileBytes] {
                                          const std::string whole(size_t(fileBytes), '\1');
                                          static volatile char seen = whole[whole.size() / 2];
                                          return int(seen) - 1;
                                      }),
              kChildThrew)
        << "the bound admits a buffer of the whole file";
    EXPECT_EQ(RunWithAddressSpaceLeft(fileBytes / 2,
                                      [&] { return WritePassFile(exr.string(), image).empty() ? 0 : 1; }),
              0);
    const PassFile back = ReadPassFile(exr.string());
    EXPECT_EQ(back.error, "");
    EXPECT_TRUE(back.floats == image.floats);
    fs::remove(exr);
}
#endif

TEST(PassCodecs, DamagedFilesAreRefused) {
    const PassImage floats = FloatImage(), bytes = ByteImage();
    const std::string exr = EncodeExrRgb(floats.floats.data(), 5, 3);
    const std::string png = EncodePngRgb(bytes.bytes.data(), 5, 3);
    // Every cut of the files is refused, never read past its end.
    for (size_t cut = 0; cut < exr.size(); cut += 7)
        EXPECT_NE(DecodeExrRgb(exr.substr(0, cut)).error, "") << cut;
    for (size_t cut = 0; cut < png.size(); cut += 3)
        EXPECT_NE(DecodePngRgb(png.substr(0, cut)).error, "") << cut;
    // A data window far larger than the file, and a compressed file, are refused before anything is made.
    std::string huge = exr;
    const size_t box = huge.find("dataWindow") + sizeof("dataWindow") + sizeof("box2i") + 4 + 8;
    huge[box + 3] = 0x7f;
    EXPECT_NE(DecodeExrRgb(huge).error, "");
    std::string zipped = exr;
    zipped[zipped.find("compression") + 2 * sizeof("compression") + 4] = 3;
    EXPECT_EQ(DecodeExrRgb(zipped).error, "compressed files are not read");
    EXPECT_NE(DecodePngRgb("not a png").error, "");
}

}  // namespace
}  // namespace c4dhost

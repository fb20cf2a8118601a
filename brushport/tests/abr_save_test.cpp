// The reverse direction: a PNG saved as a version-1 brush file, byte for byte, and read back.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <sstream>

#include "AbrSave.h"
#include "FileSizeLimit.h"
#include "ReaderHarness.h"
#include "TempFolder.h"

using namespace abrtest;

namespace {

// The encoder's bytes are compared with a hand-written table for a 3 x 1 tip, then read back, so
// the reader's alpha must equal the grey samples unchanged.
TEST(AbrSave, Version1BytesAreExact) {
    abraxa::GreyTip tip{{10, 20, 30}, 3, 1};
    const Bytes expected = {0,  1,  0, 1,               // version 1, one tip
                            0,  2,  0, 0, 0, 37,        // type 2, size 3 + 34
                            0,  0,  0, 0, 0, 0,  0,     // misc, spacing, antialiasing
                            0,  0,  0, 0, 0, 1,  0, 3,  // short bounds 0, 0, height, width
                            0,  0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 1, 0, 0, 0, 3,  // bounds
                            0,  8,  0,                                          // depth 8, raw
                            10, 20, 30};
    EXPECT_EQ(abraxa::EncodeVersion1Abr({tip}), expected);
    ReadResult r = Read(expected);
    ASSERT_EQ(r.result, abraxa::kAbrOk);
    EXPECT_EQ(Alpha(r.tips.at(0)), tip.samples);
}

// The expected values are the weights of the pure colours: red 76, green 149, blue 29, with alpha
// ignored, so the grey pixel of alpha 0 still gives 200. Inverting gives 255 minus each, such as
// 179 = 255 - 76.
TEST(AbrSave, GreyWeightsAndInversion) {
    const std::vector<uint8_t> rgba = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 200, 200, 200, 0};
    EXPECT_EQ(abraxa::GreyTipFromRgba(rgba, 4, 1, false).samples, (Bytes{76, 149, 29, 200}));
    EXPECT_EQ(abraxa::GreyTipFromRgba(rgba, 4, 1, true).samples, (Bytes{179, 106, 226, 55}));
}

TEST(AbrSave, PngBecomesABrushFileBesideIt) {
    TempFolder dir;
    const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0, 0, 0, 255};
    ASSERT_EQ(lodepng::encode(dir / "tip.png", rgba, 2, 1), 0u);
    // A white pixel and then a black one: with "" and "-i -j" the table expects 255 then 0, with
    // "-i" and "-ij" the reverse.
    for (const auto& [options, first] :
         std::vector<std::pair<std::string, uint8_t>>{{"", 255}, {"-i", 0}, {"-ij", 0}, {"-i -j", 255}}) {
        SCOPED_TRACE(options);
        std::ostringstream log;
        ASSERT_EQ(abraxa::convert_png_to_abr(dir / "tip.png", options, log), 0);
        // The brush file is written beside the PNG, with the same stem and ".abr".
        EXPECT_EQ(log.str(), "creating file '" + (dir / "tip.abr") + "'\nwriting brush #1\n");
        std::ifstream in(dir / "tip.abr", std::ios::binary);
        ReadResult r = Read(Bytes((std::istreambuf_iterator<char>(in)), {}));
        ASSERT_EQ(r.tips.size(), 1u);
        EXPECT_EQ(Alpha(r.tips[0]), (Bytes{first, static_cast<uint8_t>(first ^ 255)}));
    }
}

// A PNG that cannot be read is named with what is wrong with it, in words, not the decoder's internals.
TEST(AbrSave, APngThatCannotBeReadIsNamedWithItsFault) {
    TempFolder dir;
    std::vector<uint8_t> png;
    ASSERT_EQ(lodepng::encode(png, std::vector<uint8_t>(64 * 64 * 4, 200), 64, 64), 0u);
    const auto writeFile = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    };
    // The cases are a file that does not exist, the first 60 bytes of a valid PNG, and text with
    // no PNG signature.
    const struct {
        std::string path, fault;
    } cases[] = {
        {dir / "missing.png", "cannot be opened"},
        {writeFile("cut.png", {png.begin(), png.begin() + 60}), "is damaged or cut short"},
        {writeFile("text.png",
                   {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!',
                    '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!'}),
         "is not a PNG image"},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(abraxa::convert_png_to_abr(c.path, "", log), -1);
        EXPECT_EQ(log.str(), "cannot read '" + c.path + "': it " + c.fault + "\n");
    }
}

TEST(AbrSave, ABrushFileThatDoesNotGoOutInFullIsReported) {
    // Every write to /dev/full fails with "no space left on device"; the symbolic link makes
    // tip.abr point at it.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    TempFolder dir;
    const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0, 0, 0, 255};
    ASSERT_EQ(lodepng::encode(dir / "tip.png", rgba, 2, 1), 0u);
    std::filesystem::create_symlink("/dev/full", dir / "tip.abr");
    std::ostringstream log;
    EXPECT_EQ(abraxa::convert_png_to_abr(dir / "tip.png", "", log), -1);
    EXPECT_NE(
        log.str().find("could not write file '" + (dir / "tip.abr") + "' in full: no space left on device\n"),
        std::string::npos)
        << log.str();
}

// A brush file that the disk does not take in full (a file-size limit stands in for a full disk) leaves
// the one an earlier save wrote there, and nothing beside it.
TEST(AbrSave, AGoodBrushFileSurvivesAFailedRewrite) {
    TempFolder dir;
    const std::vector<uint8_t> rgba(16 * 16 * 4, 200);
    ASSERT_EQ(lodepng::encode(dir / "tip.png", rgba, 16, 16), 0u);
    std::ostringstream log;
    ASSERT_EQ(abraxa::convert_png_to_abr(dir / "tip.png", "", log), 0);
    const std::string earlier = ReadText(dir / "tip.abr");
    // The first file must be larger than the 64-byte limit, so that the limit really cuts the
    // rewrite short.
    ASSERT_GT(earlier.size(), 64u);
    int result = 0;
    {
        // The limit ends with this block, so the reads and checks after it run without it.
        const ScopedFileSizeLimit fullDisk(64);
        result = abraxa::convert_png_to_abr(dir / "tip.png", "-i", log);
    }
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.str().find("could not write file '" + (dir / "tip.abr") + "' in full: file too large\n"),
              std::string::npos)
        << log.str();
    EXPECT_EQ(ReadText(dir / "tip.abr"), earlier);
    // Only the two files remain, so the failed rewrite left no partial file beside them.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"tip.abr", "tip.png"}));
}

}  // namespace

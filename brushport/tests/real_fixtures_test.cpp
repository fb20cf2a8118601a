// Brush files from outside (version 6.2) with the tips and settings an independent reader found
// (data.json and the PNG beside each file). Skipped when the fixtures folder is absent.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "BrushWriter.h"
#include "TempFolder.h"

using namespace abrtest;
namespace fs = std::filesystem;

namespace {

// Each case below names a folder under this path that holds one src.abr; SetUp skips every test
// here when the path is not a folder.
const std::string kAbrFixtures = std::string(DAUBRIX_FIXTURES_DIR) + "/abr";
// The sampled tip's name: the converter's log reports it, and the fixture PNG of that tip is named
// sample-<id>.png.
constexpr const char* kSampleId = "a8f34db0-4814-634e-807c-c61aecde18fd";

/// The value of one line of the settings text, quotes removed; empty when the key is missing.
std::string Value(const std::string& json, const std::string& key) {
    // Matches only keys written after exactly one tab, so nested keys at deeper indent are not
    // found.
    const std::string head = "\t\"" + key + "\": ";
    size_t at = json.find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    // Takes the rest of the line; if no newline follows, the count runs past the end and substr
    // stops at the text's end.
    std::string value = json.substr(at, json.find('\n', at) - at);
    if (!value.empty() && value.back() == ',') value.pop_back();
    // For example, the line `\t"ShapeDynamics_SizeControl": "Pen Tilt",` loses its comma and then
    // its first and last characters, giving Pen Tilt; an unquoted 1 stays 1.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

struct FixtureCase {
    const char* folder;
    const char* brush;  // the converted brush's file name, without extension
    // In the cases below, the brushes whose BrushTipShape_Parametric is "1" produce no tip image,
    // only the settings file.
    bool hasTip;
    // Settings as data.json gives them, in the panel's units: sizes in pixels, percentages 0..100.
    std::map<std::string, std::string> values;
};

// Only the listed keys are compared; other keys in the written settings are not checked.
std::vector<FixtureCase> Cases() {
    return {
        {"simple",
         "src_Soft_Round",
         false,
         {{"BrushTipShape_Parametric", "1"},
          {"BrushTipShape_Size", "30.00"},
          {"BrushTipShape_Hardness", "0.00"},
          {"BrushTipShape_Angle", "0.00"},
          {"BrushTipShape_Roundness", "100.00"},
          {"BrushTipShape_Spacing", "25.00"},
          {"BrushTipShape_FlipX", "0"},
          {"BrushTipShape_FlipY", "0"}}},
        {"tilt",
         "src_test2",
         false,
         {{"BrushTipShape_Parametric", "1"},
          {"BrushTipShape_Size", "30.00"},
          {"BrushTipShape_Hardness", "100.00"},
          {"ShapeDynamics_SizeControl", "Pen Tilt"},
          {"ShapeDynamics_SizeFade", "25"},
          {"ShapeDynamics_SizeJitter", "0.00"},
          {"ShapeDynamics_AngleControl", "None"},
          {"ShapeDynamics_MinimumRoundness", "25.00"},
          {"ShapeDynamics_MinimumDiameter", "0.00"}}},
        {"sample-and-pattern",
         "src_Bobbys_Brush_743",
         true,
         {{"BrushTipShape_Parametric", "0"},
          {"BrushTipShape_Size", "112.00"},
          {"BrushTipShape_Spacing", "2.00"},
          {"BrushTipShape_Roundness", "100.00"},
          {"ShapeDynamics_SizeControl", "Pen Pressure"},
          {"Transfer_OpacityControl", "Pen Pressure"},
          {"Scattering_ScatterAcrossAxis", "44.00"},
          {"Scattering_Count", "1.00"},
          {"Scattering_CountControl", "None"},
          {"Transfer_OpacityJitter", "0.00"},
          {"ShapeDynamics_RoundnessFade", "25"}}},
    };
}

class RealAbrFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(kAbrFixtures)) GTEST_SKIP() << "no brush fixtures at " << kAbrFixtures;
    }
};

TEST_F(RealAbrFiles, SettingsFollowTheMapping) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.folder);
        TempFolder out;
        std::ostringstream log;
        std::vector<abraxa::SettingsList> settings;
        // The "-i" option is the same one passed to the reader in the fuzz replay; a nonzero
        // return fails the case and prints the log.
        ASSERT_EQ(abraxa::convert_abr_to_png(kAbrFixtures + "/" + c.folder + "/src.abr", "-i", out.Path(),
                                             settings, log),
                  0)
            << log.str();
        EXPECT_NE(log.str().find("ABR format 6.2 with 1 brush\n"), std::string::npos) << log.str();
        std::vector<std::string> files{std::string(c.brush) + ".json"};
        if (c.hasTip) files.push_back(std::string(c.brush) + ".png");
        // The output folder must hold exactly these files, the settings file first and the tip
        // image second, so an extra file also fails.
        EXPECT_EQ(Listing(out.Path()), files);
        const std::string json = ReadText(out / (std::string(c.brush) + ".json"));
        ASSERT_FALSE(json.empty());
        // A NUL byte or a missing closing "}\n" shows settings text that was not fully written.
        EXPECT_EQ(json.find('\0'), std::string::npos);
        EXPECT_EQ(json.substr(json.size() - 2), "}\n");
        for (const auto& [key, value] : c.values) EXPECT_EQ(Value(json, key), value) << key;
    }
}

TEST_F(RealAbrFiles, SampledTipIsPixelIdenticalToTheFixture) {
    const std::string folder = kAbrFixtures + "/sample-and-pattern";
    std::vector<uint8_t> expected;
    unsigned ew = 0, eh = 0;
    ASSERT_EQ(lodepng::decode(expected, ew, eh, folder + "/sample-" + kSampleId + ".png"), 0u);
    ASSERT_EQ(ew, 112u);
    ASSERT_EQ(eh, 105u);

    TempFolder out;
    std::ostringstream log;
    std::vector<abraxa::SettingsList> settings;
    ASSERT_EQ(abraxa::convert_abr_to_png(folder + "/src.abr", "-i", out.Path(), settings, log), 0);
    EXPECT_NE(
        log.str().find(std::string("found brush #1 with dimensions 112x105 and name ") + kSampleId + "\n"),
        std::string::npos);
    std::vector<uint8_t> png;
    unsigned side = 0, sideY = 0;
    ASSERT_EQ(lodepng::decode(png, side, sideY, out / "src_Bobbys_Brush_743.png"), 0u);
    // The tip is centred on a square whose side is the truncated diagonal of the 112-pixel side.
    ASSERT_EQ(side, 158u);  // (int) sqrt(2 * 112 * 112)
    ASSERT_EQ(sideY, 158u);
    // 79 is half of 158; 52 and 56 are half of 105 and 112 rounded down, so the tip covers rows
    // 27..131 and columns 23..134.
    const unsigned top = 79 - 52, left = 79 - 56;
    size_t differing = 0, outside = 0;
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // Four bytes per pixel, RGBA, row by row.
            const uint8_t* got = &png[(y * side + x) * 4];
            const bool inTip = y >= top && y < top + eh && x >= left && x < left + ew;
            if (!inTip) {
                // Outside the tip, a pixel counts as wrong when its alpha or its red byte is not
                // zero.
                outside += got[3] != 0 || got[0] != 0;
                continue;
            }
            // Offsets by the tip's top-left corner to read the matching fixture pixel.
            const uint8_t* want = &expected[((y - top) * ew + (x - left)) * 4];
            // The fixture stores fully transparent pixels as black; their colour is not seen.
            const bool same = got[3] == want[3] && (want[3] == 0 || std::equal(got, got + 3, want));
            differing += !same;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(outside, 0u);
}

}  // namespace

/*
 * Runs scenarios in-process through ReadScenario and RunScenario and checks what comes out:
 * composited frames at 8, 16 and 32 bits, the contact sheet, the data folder, the saved project,
 * and the errors named while a run is built. Each test has its own scratch folder. Run writes the
 * JSON to "scenario.json" there and runs it with the effect and monitor built into
 * DAUBRIX_PLUGIN_DIR. Every run writes into the same "out" folder, so a test that runs twice must
 * read what it needs from the first run before starting the second. The `info` checks instead
 * start the built daubrix-host through a shell.
 */
#include "ScenarioRun.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "ContactSheet.h"
#include "DataFileIO.h"
#include "ScenarioData.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::HostImage;
using aehost::testing::EightBitImage;
using aehost::testing::ReadBack;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;

// A picture whose every pixel differs, some of them partly transparent.
PF_Pixel Pattern(int x, int y) {
    // Fields are alpha, red, green, blue. Every fourth column, x = 0 included, is partly
    // transparent (alpha 96), and the channels wrap modulo 256; for example (4, 2) gives alpha 96,
    // red 40, green 40, blue 8.
    return {A_u_char(x % 4 == 0 ? 96 : 255), A_u_char(10 * x), A_u_char(20 * y), A_u_char(x * y)};
}

class ScenarioRunTest : public ::testing::Test {
  protected:
    // The output goes to "out" inside the scratch folder, so no run writes outside the test's own
    // folder.
    aehost::ScenarioRunOptions Options() const {
        aehost::ScenarioRunOptions o;
        o.outDir = m_folder.File("out");
        o.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
        o.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
        return o;
    }
    // Each call overwrites scenario.json. The leak message calls front() only when the expectation
    // fails, which is only when leaks is non-empty. Exceptions from RunScenario are not caught
    // here; they reach the test.
    aehost::ScenarioRunResult Run(const std::string& text) {
        WriteText(m_folder.File("scenario.json"), text);
        aehost::ScenarioRunResult result =
            aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), Options());
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        return result;
    }
    // A frame-paint data file of a w x h layer with one red sample at (1, 1).
    void WritePaint(const std::string& name, int w, int h) {
        // Only the fields named are set. A failed ASSERT here ends only this helper, not the
        // calling test.
        tavrin::TavrinFrameSampleData sample;
        sample.red = 1, sample.alpha = 1, sample.x = 1, sample.y = 1, sample.coverage = 1,
        sample.paintWeight = 1;
        const auto payload = aehost::FramePaintPayload(w, h, std::span(&sample, 1));
        ASSERT_EQ(tavrin::WriteDataFile(m_folder.File(name), payload), tavrin::DataFileWriteResult::kWritten);
    }
    aehost::testing::Scratch m_folder;
};

// Width, height and type are asserted before the byte loop, so the loop never indexes past a
// smaller buffer. Only the first differing byte is reported; for 8-bit images, byte i lies in
// pixel i / 4.
void ExpectSamePixels(const HostImage& actual, const HostImage& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.type, expected.type);
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        if (actual.pixels[i] != expected.pixels[i]) return ADD_FAILURE() << "first difference at byte " << i;
}

TEST_F(ScenarioRunTest, AFootageLayerRendersAsItsFootage) {
    const HostImage plate = EightBitImage(12, 7, Pattern);
    WriteFootage(m_folder.File("plate.png"), plate);
    const auto result = Run(R"({"composition": {"width": 12, "height": 7, "frame_rate": 24, "duration": 1},
                                "layers": [{"footage": "plate.png"}], "frames": [0, 5]})");
    // Two frames were asked for, so there are two files; names are padded to four digits, so frame
    // 5 is frame_0005.png.
    ASSERT_EQ(result.frameFiles.size(), 2u);
    EXPECT_EQ(fs::path(result.frameFiles[1]).filename(), "frame_0005.png");
    for (const std::string& file : result.frameFiles) ExpectSamePixels(ReadBack(file), plate);
}

// Expected pixels computed here from the over rule on straight colour, apart from the host's code.
TEST_F(ScenarioRunTest, LayersAreLaidOverEachOtherByTheOverRule) {
    // Fields are alpha first: the under layer is opaque (red 200, green 40, blue 0) and the over
    // layer is about half transparent (alpha 128).
    const PF_Pixel under{255, 200, 40, 0}, over{128, 0, 100, 250};
    WriteFootage(m_folder.File("under.png"), EightBitImage(6, 4, [&](int, int) { return under; }));
    WriteFootage(m_folder.File("over.png"), EightBitImage(2, 2, [&](int, int) { return over; }));
    // The first listed layer lies on top. At position (5, 1), its 2 x 2 image covers only column
    // 5, rows 1 and 2, of the 6 x 4 composition.
    const auto result = Run(R"({"composition": {"width": 6, "height": 4, "frame_rate": 24, "duration": 1},
                                "layers": [{"footage": "over.png", "position": [5, 1]}, {"footage": "under.png"}],
                                "frames": [0]})");
    const HostImage frame = ReadBack(result.frameFiles.at(0));
    const auto at = [&](int x, int y) {
        PF_Pixel p;
        std::memcpy(&p, &frame.pixels[(std::size_t(y) * 6 + x) * 4], 4);
        return p;
    };
    // With a = 128 / 255, about 0.502, the expected red is 0·a + 200·(1 − a), about 100, and the
    // expected green is 100·a + 40·(1 − a), about 70. The tolerance of 1 allows for rounding on
    // either side.
    const double a = over.alpha / 255.0;
    const auto mix = [&](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
    const PF_Pixel blended = at(5, 1);
    // The bottom layer is opaque, so the blend is opaque wherever the top layer covers.
    EXPECT_EQ(blended.alpha, 255);
    EXPECT_NEAR(blended.red, mix(over.red, under.red), 1);
    EXPECT_NEAR(blended.green, mix(over.green, under.green), 1);
    EXPECT_NEAR(blended.blue, mix(over.blue, under.blue), 1);
    // Column 4 and row 3 lie just outside the top layer's cover, so they keep the under layer's
    // red.
    EXPECT_EQ(at(4, 1).red, under.red) << "left of the top layer";
    EXPECT_EQ(at(5, 3).red, under.red) << "below the top layer";
}

// A layer left out of the composite still exists: an effect's layer parameter can name it.
TEST_F(ScenarioRunTest, AnInvisibleLayerStaysOutOfTheFrame) {
    const HostImage plate = EightBitImage(6, 4, Pattern);
    WriteFootage(m_folder.File("plate.png"), plate);
    WriteFootage(m_folder.File("pass.png"), EightBitImage(6, 4, [](int, int) {
                     return PF_Pixel{255, 9, 9, 9};
                 }));
    // The hidden layer 0 is named by the effect's "Glimmet Pass" parameter. The frame still equals
    // the plate, so none of pass.png's grey reaches the composite.
    const auto result = Run(R"({"composition": {"width": 6, "height": 4, "frame_rate": 24, "duration": 1},
                                "layers": [{"footage": "pass.png", "visible": false},
                                           {"footage": "plate.png", "effect": {"params": {"Paint on Transparent": 0, "Glimmet Pass": {"layer": 0}}}}],
                                "frames": [0]})");
    ExpectSamePixels(ReadBack(result.frameFiles.at(0)), plate);
}

TEST_F(ScenarioRunTest, SixteenBitFootageKeepsItsDepth) {
    // A 16-bit pixel takes 8 bytes. Alpha 32768 is full opacity on After Effects' 16-bit scale,
    // and every channel stays within 0..32768 (red reaches 28000 at i = 14).
    HostImage plate{5, 3, AEGP_WorldType_16, std::vector<unsigned char>(5 * 3 * 8)};
    for (std::size_t i = 0; i < 15; ++i) {
        const PF_Pixel16 p{32768, A_u_short(i * 2000), A_u_short(32768 - i * 1000), A_u_short(i * 7)};
        std::memcpy(&plate.pixels[i * 8], &p, 8);
    }
    WriteFootage(m_folder.File("plate.png"), plate);
    const auto result =
        Run(R"({"composition": {"width": 5, "height": 3, "frame_rate": 24, "duration": 1, "depth": 16},
                                "layers": [{"footage": "plate.png"}], "frames": [0]})");
    ExpectSamePixels(ReadBack(result.frameFiles.at(0)), plate);
}

TEST_F(ScenarioRunTest, AFloatCompositionWritesExrFrames) {
    // A float pixel takes 16 bytes. Blue at 3.5 and alphas below zero check that the EXR round
    // trip keeps values unclamped.
    HostImage plate{4, 3, AEGP_WorldType_32, std::vector<unsigned char>(4 * 3 * 16)};
    for (std::size_t i = 0; i < 12; ++i) {
        const PF_PixelFloat p{1.0f, 0.25f * float(i), 3.5f,
                              -0.125f * float(i + 1)};  // beyond 0..1, as float holds
        std::memcpy(&plate.pixels[i * 16], &p, 16);
    }
    WriteFootage(m_folder.File("plate.exr"), plate);
    const auto result =
        Run(R"({"composition": {"width": 4, "height": 3, "frame_rate": 25, "duration": 1, "depth": 32},
                                "layers": [{"footage": "plate.exr"}], "frames": [7]})");
    // At 25 fps, frame 7 is named frame_0007.exr; a 32-bit composition writes EXR frames, not PNG.
    ASSERT_EQ(fs::path(result.frameFiles.at(0)).filename(), "frame_0007.exr");
    ExpectSamePixels(ReadBack(result.frameFiles.at(0)), plate);
}

TEST_F(ScenarioRunTest, TheContactSheetHoldsEveryFrameInAGrid) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(64, 36, [](int, int) {
                     return PF_Pixel{255, 20, 200, 40};
                 }));
    const auto result = Run(R"({"composition": {"width": 64, "height": 36, "frame_rate": 24, "duration": 1},
                                "layers": [{"footage": "plate.png"}], "frames": [0, 1, 2, 3, 4]})");
    // Zero columns and zero width take the layout's defaults; for five frames these give 3 columns
    // and 2 rows.
    const aehost::SheetLayout layout = aehost::LayoutSheet(5, 64, 36, 0, 0);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 2);
    const HostImage sheet = ReadBack(result.contactSheet);
    // The expected sizes take each cell as the 64 x 36 frame with padding on both sides, and the
    // label strip under the frame adds to the cell's height.
    EXPECT_EQ(sheet.width, 3 * (64 + 2 * aehost::kSheetPadding));
    EXPECT_EQ(sheet.height, 2 * (36 + aehost::kSheetLabelHeight + 2 * aehost::kSheetPadding));
    // The middle of the fifth cell (row 1, column 1) shows the frame.
    const int x = layout.CellWidth() + aehost::kSheetPadding + 32;
    const int y = layout.CellHeight() + aehost::kSheetPadding + 18;
    PF_Pixel p;
    std::memcpy(&p, &sheet.pixels[(std::size_t(y) * sheet.width + x) * 4], 4);
    EXPECT_NEAR(p.red, 20, 2);
    EXPECT_NEAR(p.green, 200, 2);
    EXPECT_NEAR(p.blue, 40, 2);
    // Each label strip carries white glyph pixels, and "frame 0" differs from "frame 4".
    const auto labelStrip = [&](int cell) {
        std::vector<unsigned char> strip;
        // The strip spans the thumbnail's width and the label's height, starting just below the
        // thumbnail. Byte offset 1 is the red channel, so white glyph pixels read 255.
        const int left = (cell % layout.columns) * layout.CellWidth() + aehost::kSheetPadding;
        const int top =
            (cell / layout.columns) * layout.CellHeight() + aehost::kSheetPadding + layout.thumbnailHeight;
        for (int row = top; row < top + aehost::kSheetLabelHeight; ++row)
            for (int col = left; col < left + layout.thumbnailWidth; ++col)
                strip.push_back(sheet.pixels[(std::size_t(row) * sheet.width + col) * 4 + 1]);
        return strip;
    };
    const auto first = labelStrip(0), last = labelStrip(4);
    EXPECT_GT(std::count(first.begin(), first.end(), 255), 50);
    EXPECT_NE(first, last);
}

TEST_F(ScenarioRunTest, SheetLayoutFollowsTheAskedColumnsAndWidth) {
    // Asking for 4 columns for 7 frames gives ceil(7 / 4) = 2 rows. A 160-pixel-wide thumbnail of
    // 1920 x 1080 keeps the aspect ratio: 1080 · 160 / 1920 = 90.
    const aehost::SheetLayout layout = aehost::LayoutSheet(7, 1920, 1080, 4, 160);
    EXPECT_EQ(layout.columns, 4);
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.thumbnailHeight, 90);
    EXPECT_EQ(aehost::LayoutSheet(2, 100, 50, 8, 0).columns, 2) << "never more columns than frames";
    EXPECT_EQ(aehost::LayoutSheet(1, 1000, 500, 0, 0).thumbnailWidth, aehost::kDefaultThumbnailWidth);
}

// The effect is called through the smart-render pair; without paint, over its input, the layer shows
// its footage.
TEST_F(ScenarioRunTest, TheEffectWithoutPaintLeavesTheLayerAsItsFootage) {
    const HostImage plate = EightBitImage(16, 9, Pattern);
    WriteFootage(m_folder.File("plate.png"), plate);
    // The effect is present but has no strokes and no keyframes; with "Paint on Transparent" off,
    // both frames must equal the plate byte for byte.
    const auto result = Run(R"({"composition": {"width": 16, "height": 9, "frame_rate": 24, "duration": 1},
        "layers": [{"footage": "plate.png",
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "frames": [0, 1]})");
    for (const std::string& file : result.frameFiles) ExpectSamePixels(ReadBack(file), plate);
}

TEST_F(ScenarioRunTest, DataFilesGoToTheDataFolderUnderTheirIdentifier) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(8, 8, Pattern));
    // The data file is written beside the scenario. The run must place it in the data folder under
    // the same name, its identifier 555.
    WritePaint("555.tqf", 8, 8);
    const auto result = Run(R"({"composition": {"width": 8, "height": 8, "frame_rate": 24, "duration": 1},
        "layers": [{"footage": "plate.png", "effect": {"paint_keyframes": [{"frame": 0, "file": "555.tqf"}]}}],
        "frames": [0]})");
    // The data folder lies under the run's output folder, at cache/Daubrix/FrameCache.
    EXPECT_EQ(fs::path(result.dataFolder),
              fs::path(m_folder.File("out")) / "cache" / "Daubrix" / "FrameCache");
    EXPECT_TRUE(fs::exists(fs::path(result.dataFolder) / "555.tqf"));
}

// One refused effect. `effect` is JSON text spliced in as the layer's "effect" value, and
// `message` is the expected start of the error.
struct RunFault {
    const char* fault;
    std::string effect;
    std::string message;
};

TEST_F(ScenarioRunTest, FaultsFoundWhileBuildingTheRunAreNamed) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(8, 8, Pattern));
    WriteText(m_folder.File("torn.tqf"), "TQF but not a data file");
    // Messages are matched as prefixes, so the "none of" case needs no list of the choices, and
    // the damaged-file case stops at "data file".
    const RunFault cases[] = {
        {"unknown name", R"({"params": {"Nope": 1}})",
         "scenario: layers[0].effect.params.Nope: no such parameter"},
        {"shared name", R"({"params": {"Frames": 1}})",
         "scenario: layers[0].effect.params.Frames: the name is shared by positions"},
        {"position past the end", R"({"params": {"118": 1}})",
         "scenario: layers[0].effect.params.118: no parameter at position 118"},
        {"popup choice past the end", R"({"params": {"Render Paint": 9}})",
         "scenario: layers[0].effect.params.Render Paint: 9 is outside 1 to 5"},
        {"a parameter without a number", R"({"params": {"Paint Keyframes": 1}})",
         "scenario: layers[0].effect.params.Paint Keyframes: the parameter \"Paint Keyframes\" takes no "
         "value here"},
        {"unknown choice", R"({"params": {"Render Paint": "Sometimes"}})",
         "scenario: layers[0].effect.params.Render Paint: \"Sometimes\" is none of "},
        {"a colour for a pop-up", R"({"params": {"Render Paint": [1, 2, 3]}})",
         "scenario: layers[0].effect.params.Render Paint: the parameter \"Render Paint\" takes a number"},
        {"a number for a colour", R"({"params": {"Color": 3}})",
         "scenario: layers[0].effect.params.Color: the parameter \"Color\" takes [r, g, b]"},
        {"a layer for a pop-up", R"({"params": {"Render Paint": {"layer": 0}}})",
         "scenario: layers[0].effect.params.Render Paint: only a layer parameter takes {\"layer\": N}"},
        {"a number for a layer", R"({"params": {"Glimmet Pass": 1}})",
         "scenario: layers[0].effect.params.Glimmet Pass: the parameter \"Glimmet Pass\" takes {\"layer\": "
         "N}"},
        {"damaged data file", R"({"paint_keyframes": [{"frame": 0, "file": "torn.tqf"}]})",
         "scenario: layers[0].effect.paint_keyframes[0].file: data file"},
    };
    for (const RunFault& c : cases) {
        // The scenario lists no frames, so each fault must be raised while the run is built,
        // before anything renders.
        WriteText(m_folder.File("scenario.json"),
                  R"({"composition": {"width": 8, "height": 8, "frame_rate": 24, "duration": 1},
                      "layers": [{"footage": "plate.png", "effect": )" +
                      c.effect + "}]}");
        // If RunScenario returns, the case counts as accepted and fails. Only ScenarioError is
        // caught here; any other exception fails the test.
        try {
            aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), Options());
            ADD_FAILURE() << c.fault << ": accepted";
        } catch (const aehost::ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.fault << ": " << error.what();
        }
    }
}

TEST_F(ScenarioRunTest, AStrokeValueTheEffectCannotTakeIsNamed) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(8, 8, Pattern));
    // Size 5000 lies outside the effect's range of 1 to 1000, so building the stroke fails before
    // any frame is rendered.
    WriteText(m_folder.File("scenario.json"), R"({"composition": {"width": 8, "height": 8, "frame_rate": 24,
        "duration": 1}, "layers": [{"footage": "plate.png", "effect": {}}],
        "strokes": [{"frame": 0, "brush": {"Size": 5000}, "samples": [[1, 1, 0], [2, 2, 5]]}]})");
    try {
        aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), Options());
        ADD_FAILURE() << "accepted";
    } catch (const aehost::ScenarioError& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("scenario: strokes[0].brush.Size: 5000 is outside 1 to 1000", 0),
            0u)
            << error.what();
    }
}

// A paint keyframe saved with the project and read back by a fresh host renders the same frames.
TEST_F(ScenarioRunTest, SavedAndReopenedProjectRendersTheSameFrames) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(8, 8, Pattern));
    WritePaint("556.tqf", 8, 8);
    const std::string body = R"({"composition": {"width": 8, "height": 8, "frame_rate": 24, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2}, "paint_keyframes": [{"frame": 1, "file": "556.tqf"}]}}],
        "frames": [0, 1, 2])";
    // The frames are read into memory now, because the second run overwrites the same output
    // folder.
    const auto before = Run(body + "}");
    std::vector<HostImage> expected;
    for (const std::string& file : before.frameFiles) expected.push_back(ReadBack(file));
    // The same body with "save" then "reopen"; the reopened host must render frames identical to
    // the unsaved run's.
    const auto after = Run(body + R"(, "steps": ["save", "reopen"]})");
    EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / aehost::kSavedProjectName));
    ASSERT_EQ(after.frameFiles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectSamePixels(ReadBack(after.frameFiles[i]), expected[i]);
}

// A saved project carries its paint: the monitor keeps each data file as a footage item in the project
// folder "Daubrix Frames" through the import plug-ins, which the run loads beside the monitor.
TEST_F(ScenarioRunTest, ASavedProjectHoldsItsPaintFilesInTheDataFolder) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(16, 16, Pattern));
    // A duration of 0.25 at 24 fps is six frames. The single "Full Render" stroke at frame 1 makes
    // the one paint keyframe that the save must carry.
    const auto result =
        Run(R"({"composition": {"width": 16, "height": 16, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "brush": {"Size": 3, "Color": [255, 0, 0], "Paint Mode": "Full Render"},
                     "samples": [[2, 3, 0], [12, 3, 80], [13, 3, 100, 0, 0, 0, 0]]}],
        "frames": [1], "steps": ["save"]})");
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
    const std::string dataFile = std::to_string(result.paintKeyframes[0].identifier) + ".tqf";
    std::ifstream saved(fs::path(m_folder.File("out")) / aehost::kSavedProjectName);
    std::map<std::string, std::string> itemByName, parentOfItem;
    // The project is read word by word. An "item" line gives an id, a type, and the rest of the
    // line as the name. A "parent" line gives a child id and then its parent's id, so the check
    // compares ids.
    for (std::string word; saved >> word;) {
        std::string id, type, name;
        if (word == "item" && saved >> id >> type && std::getline(saved >> std::ws, name))
            itemByName[name] = id;
        if (word == "parent" && saved >> id >> name) parentOfItem[id] = name;
    }
    ASSERT_TRUE(itemByName.count("Daubrix Frames"));
    ASSERT_TRUE(itemByName.count(dataFile)) << "no item for " << dataFile;
    EXPECT_EQ(parentOfItem[itemByName[dataFile]], itemByName["Daubrix Frames"]);
}

// An image sequence plays on the composition's frames, at the composition's rate, before a save and after
// the reopen alike: the saved project keeps the rate the footage plays at.
class ScenarioReopenedSequenceTest : public ScenarioRunTest,
                                     public ::testing::WithParamInterface<const char*> {};

TEST_P(ScenarioReopenedSequenceTest, PlaysOnTheCompositionsFramesAfterReopen) {
    // Six images, seq_0000 to seq_0005. Red is 40·f, so each frame tells which image it shows. The
    // four '#' in the footage name match the four digits.
    constexpr int kFrames = 6;
    for (int f = 0; f < kFrames; ++f)
        WriteFootage(m_folder.File("seq_000" + std::to_string(f) + ".png"),
                     EightBitImage(4, 4, [f](int, int) {
                         return PF_Pixel{255, A_u_char(40 * f), 0, 0};
                     }));
    const std::string rate = GetParam();
    // The duration is six frames long at the given rate, written with std::to_string's six
    // decimals.
    const std::string body = R"({"composition": {"width": 4, "height": 4, "frame_rate": )" + rate +
                             R"(, "duration": )" + std::to_string(kFrames / std::stod(rate)) + R"(},
        "layers": [{"footage": "seq_####.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "frames": [0, 1, 2, 3, 4, 5])";
    // The first pass runs without steps; the second saves and reopens. Both must map composition
    // frame f to image f, that is, pixels[1] (red of the first pixel) equals 40·f.
    for (const char* steps : {"", R"(, "steps": ["save", "reopen"])"}) {
        const auto result = Run(body + steps + "}");
        ASSERT_EQ(result.frameFiles.size(), std::size_t(kFrames));
        for (int f = 0; f < kFrames; ++f)
            EXPECT_EQ(ReadBack(result.frameFiles[std::size_t(f)]).pixels[1], 40 * f)
                << "frame " << f << " at " << rate << " fps" << (steps[0] ? ", reopened" : "");
    }
}

// What `daubrix-host info` says of a project file, and its exit code.
std::pair<int, std::string> ProjectInfo(const fs::path& project) {
    // Standard error is merged into the captured output with 2>&1, and the path is put in single
    // quotes for the shell.
    const std::string command =
        std::string(DAUBRIX_BIN_DIR) + "/daubrix-host info '" + project.string() + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A popen failure or an exit that is not normal reports -1. Output is read in 256-byte chunks
    // until end of file.
    if (pipe == nullptr) return {-1, ""};
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The footage record's frame rate is a line of its own: a project saved by an earlier build, without it,
// still reads as it did.
TEST_F(ScenarioRunTest, AProjectSavedWithoutTheFootageRateStillReads) {
    for (int f = 0; f < 2; ++f)
        WriteFootage(m_folder.File("seq_000" + std::to_string(f) + ".png"), EightBitImage(4, 4, Pattern));
    // 0.08 seconds at 25 fps is two frames, matching the two images. With no "frames" list, the
    // run only saves.
    Run(R"({"composition": {"width": 4, "height": 4, "frame_rate": 25, "duration": 0.08},
        "layers": [{"footage": "seq_####.png", "effect": {}}], "steps": ["save"]})");
    const fs::path saved = fs::path(m_folder.File("out")) / aehost::kSavedProjectName;
    std::ifstream in(saved, std::ios::binary);
    std::string line, earlier;
    bool rated = false;
    // Every line starting "rate " is dropped and the rest is kept in order, which makes a copy
    // without the footage rate lines.
    while (std::getline(in, line)) {
        if (line.rfind("rate ", 0) == 0) {
            rated = true;
            continue;
        }
        earlier += line + "\n";
    }
    EXPECT_TRUE(rated) << "the saved footage record names its frame rate";
    const fs::path old = m_folder.File("earlier.daubrix");
    std::ofstream(old, std::ios::binary) << earlier;
    const auto now = ProjectInfo(saved), before = ProjectInfo(old);
    EXPECT_EQ(now.first, 0) << now.second;
    EXPECT_EQ(before.first, 0) << before.second;
    // Both files must read with exit code 0, and `info` must say exactly the same of each.
    EXPECT_EQ(before.second, now.second);
}

// Test names cannot contain '.', so the rate 29.97 becomes fps29_97.
INSTANTIATE_TEST_SUITE_P(FrameRates, ScenarioReopenedSequenceTest,
                         ::testing::Values("24", "25", "30", "29.97"), [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "fps" + name;
                         });

// No stroke has been made, so the first step, the lone "undo", has nothing to take back.
TEST_F(ScenarioRunTest, AnUndoWithNothingToUndoFailsTheRun) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(8, 8, Pattern));
    WriteText(m_folder.File("scenario.json"), R"({"composition": {"width": 8, "height": 8, "frame_rate": 24,
        "duration": 1}, "layers": [{"footage": "plate.png", "effect": {}}], "steps": ["undo"]})");
    try {
        aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), Options());
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        // The message is compared in full, so the step's index "steps[0]" must lead it.
        EXPECT_STREQ(error.what(), "steps[0]: nothing to undo");
    }
}

// Each undo takes back the step before the last one undone, across frames. A stroke is two steps, its
// press ("Daubrix Stroke") and its paint keyframe ("Daubrix"), so 2k - 1 undos take back the paint of the
// last k strokes: the frames are then those of a run that painted only the strokes before them.
TEST_F(ScenarioRunTest, EachUndoTakesBackOneMoreStepAcrossFrames) {
    WriteFootage(m_folder.File("plate.png"), EightBitImage(16, 16, Pattern));
    // The lambda builds one stroke from x = 2 to 13 on row y. "Path Smoothing" is 0, so the stroke
    // follows the given samples.
    const auto stroke = [](int frame, int y, const char* colour) {
        const std::string row = std::to_string(y);
        return R"({"frame": )" + std::to_string(frame) + R"(, "brush": {"Size": 3, "Color": )" + colour +
               R"(, "Paint Mode": "Full Render", "Path Smoothing": 0}, "samples": [[2, )" + row +
               R"(, 0], [12, )" + row + R"(, 80], [13, )" + row + R"(, 100, 0, 0, 0, 0]]})";
    };
    // Red at frame 1 on row 3, then green and blue both at frame 3 on rows 7 and 12. The undos
    // must therefore cross from frame 3 back to frame 1.
    const std::vector<std::string> strokes = {stroke(1, 3, "[255, 0, 0]"), stroke(3, 7, "[0, 255, 0]"),
                                              stroke(3, 12, "[0, 0, 255]")};
    // Builds a scenario from the first `painted` strokes followed by `undos` undo steps. painted =
    // 0 gives an empty stroke list, and undos = 0 gives an empty step list.
    const auto scenario = [&](std::size_t painted, int undos) {
        std::string list, steps;
        for (std::size_t i = 0; i < painted; ++i) list += (i == 0 ? "" : ", ") + strokes[i];
        for (int i = 0; i < undos; ++i) steps += i == 0 ? R"("undo")" : R"(, "undo")";
        return R"({"composition": {"width": 16, "height": 16, "frame_rate": 24, "duration": 0.25},
            "layers": [{"footage": "plate.png", "position": [0, 0],
                        "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
            "frames": [1, 3], "strokes": [)" +
               list + R"(], "steps": [)" + steps + "]}";
    };
    // For k strokes undone, the expected frames come from a run of only the first 3 − k strokes.
    // For k = 1, one undo removes the blue keyframe, and a second undo also removes its press,
    // which changes no pixels. For k = 3, five or six undos must match a run with no strokes.
    for (std::size_t undone = 1; undone <= strokes.size(); ++undone) {
        std::vector<HostImage> expected;
        for (const std::string& file : Run(scenario(strokes.size() - undone, 0)).frameFiles)
            expected.push_back(ReadBack(file));
        for (const int undos : {2 * static_cast<int>(undone) - 1, 2 * static_cast<int>(undone)}) {
            const auto after = Run(scenario(strokes.size(), undos));
            ASSERT_EQ(after.frameFiles.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(std::to_string(undos) + " undo(s), frame " + std::to_string(i));
                ExpectSamePixels(ReadBack(after.frameFiles[i]), expected[i]);
            }
        }
    }
}

// Footage that cannot be read is named with what is wrong with the file, in words: a file cut short by a
// failed copy is told from a file that is no PNG, and neither by the decoder's internals.
TEST_F(ScenarioRunTest, UnreadableFootageIsNamedWithWhatIsWrong) {
    std::vector<unsigned char> png;
    // A valid 64 x 64 PNG encoded in memory; its first 70 bytes make the file that is cut short.
    ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>(64 * 64 * 4, 200), 64, 64), 0u);
    // The three cases are short text, 64 bytes of one letter, and a truncated real PNG; each is
    // expected to produce its own message.
    const struct {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"words", "not a PNG", "the file is not a PNG image (it is shorter than a PNG header)"},
        {"another format", std::string(64, 'G'), "the file is not a PNG image"},
        {"cut short", std::string(png.begin(), png.begin() + 70), "the file is damaged or cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(m_folder.File("plate.png"), c.bytes);
        // The scenario has no frames, so the footage is read, and refused, while the run is built.
        WriteText(m_folder.File("scenario.json"),
                  R"({"composition": {"width": 8, "height": 8, "frame_rate": 24,
            "duration": 1}, "layers": [{"footage": "plate.png"}]})");
        try {
            aehost::RunScenario(aehost::ReadScenario(m_folder.File("scenario.json")), Options());
            ADD_FAILURE() << "accepted";
        } catch (const aehost::ScenarioError& error) {
            // The whole message is compared, including the footage's full path, so no decoder
            // detail may be added to it.
            EXPECT_EQ(std::string(error.what()),
                      "scenario: layers[0].footage: " + m_folder.File("plate.png") + ": " + c.fault);
        }
    }
}

}  // namespace

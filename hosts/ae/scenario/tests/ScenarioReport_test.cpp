// What daubrix-host tells its user matches what it did: a fill that filled nothing, an onion skin that
// cannot show, a stroke the effect refused at its end, scenario files it cannot read, the folders a faulty
// scenario leaves (none), and what `info` lists of a saved project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CommandRun.h"
#include "DataFileIO.h"
#include "ScenarioData.h"
#include "ScenarioStrokes.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteText;
using Outcome = hosttesting::CommandOutcome;

Outcome RunHost(const std::string& arguments) {
    return hosttesting::RunBuiltProgram("daubrix-host", arguments);
}

bool Has(const Outcome& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

class ScenarioReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opaque footage: the layer's own image holds nothing a fill could grow over.
        aehost::testing::WriteFootage(m_folder.File("plate.png"),
                                      aehost::testing::EightBitImage(8, 6, [](int, int) {
                                          return PF_Pixel{255, 90, 90, 90};
                                      }));
    }
    std::string Quoted(const std::string& name) const {
        return aehost::testing::ShellQuoted(m_folder.File(name));
    }
    // Runs the scenario text with each '@' replaced by `value` into a folder named after the case.
    Outcome RunCase(std::string scenario, const std::string& value, const std::string& name) const {
        for (std::size_t at = scenario.find('@'); at != std::string::npos; at = scenario.find('@', at))
            scenario.replace(at, 1, value);
        WriteText(m_folder.File(name + ".json"), scenario);
        return RunHost("run " + Quoted(name + ".json") + " --out " + Quoted(name));
    }
    aehost::testing::Scratch m_folder;
};

// The bucket tests the alpha of the layer's image with the paint over it: over opaque footage with "Paint
// on Transparent" off it finds nothing to fill, and the run says so with the likely cause. With it on the
// fill runs on the paint alone and fills the layer.
TEST_F(ScenarioReportTest, AFillThatFilledNothingIsNotedWithItsLikelyCause) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 3, "Paint on Transparent": @}}}],
        "strokes": [{"frame": 2, "draw_mode": 4, "draw_operation": "Fill",
                     "brush": {"Color": [0, 0, 255], "Fill Tolerance": 50},
                     "samples": [[3, 2, 0], [3, 2, 30, 0, 0, 0, 0]]}],
        "frames": [2]})";
    const std::string note =
        std::string("daubrix-host: note: strokes[0]: ") + aehost::kEmptyFillNote +
        "; likely why: with \"Paint on Transparent\" off the fill tests the alpha of the "
        "layer's image with the paint over it, and the footage is opaque at (3, 2)";
    for (const char* onTransparent : {"0", "1"}) {
        const Outcome run = RunCase(scenario, onTransparent, std::string("fill") + onTransparent);
        const std::string context = std::string(onTransparent) + "\n" + run.output;
        ASSERT_EQ(run.exitCode, 0) << context;
        EXPECT_TRUE(Has(run, "layers[0]: fill keyframe at frame 2")) << context;
        EXPECT_EQ(Has(run, note), onTransparent == std::string("0")) << context;
        EXPECT_EQ(Has(run, aehost::kEmptyFillNote), onTransparent == std::string("0")) << context;
    }
}

// Onion skin and "Full Render" exclude each other: a "Full Render" stroke switches the onion skin the
// scenario enabled off, and the frames show no ghosts; the run names the stroke. "Fast Preview" strokes keep
// it on, and nothing is noted.
TEST_F(ScenarioReportTest, AnOnionSkinAFullRenderStrokeSwitchedOffIsNoted) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 1, "Enable": 1}}}],
        "strokes": [{"frame": 2, "brush": {"Size": 2, "Paint Mode": "Fast Preview"},
                     "samples": [[1, 1, 0], [6, 1, 40], [6, 1, 60, 0, 0, 0, 0]]},
                    {"frame": 4, "brush": {"Size": 2, "Paint Mode": "@"},
                     "samples": [[1, 4, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
        "frames": [3]})";
    const std::string note = std::string("daubrix-host: note: layers[0].effect: ") +
                             aehost::kOnionSwitchedOffNote + "strokes[1]" + aehost::kOnionSwitchedOffNoteEnd;
    for (const std::string mode : {"Full Render", "Fast Preview"}) {
        const Outcome run = RunCase(scenario, mode, mode == "Full Render" ? "full" : "fast");
        ASSERT_EQ(run.exitCode, 0) << mode << "\n" << run.output;
        EXPECT_EQ(Has(run, note), mode == "Full Render") << mode << "\n" << run.output;
        EXPECT_EQ(Has(run, "onion skin"), mode == "Full Render") << mode << "\n" << run.output;
    }
}

// A glimmet stroke without a "Glimmet Pass" layer: the effect takes its press, then keeps nothing of it
// and says why. The report lists it as refused under the effect's note, not as painted.
TEST_F(ScenarioReportTest, AStrokeWhoseEndTheEffectRefusedIsListedAsRefused) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "draw_mode": "@", "brush": {"Size": 2},
                     "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
        "frames": [1]})";
    const Outcome glimmet = RunCase(scenario, "Glimmet", "glimmet");
    ASSERT_EQ(glimmet.exitCode, 0) << glimmet.output;
    EXPECT_TRUE(Has(glimmet, "To glimmet paint, a \"Glimmet Pass\" layer must be selected."))
        << glimmet.output;
    EXPECT_TRUE(Has(glimmet, "strokes[0]: refused by the effect at frame 1 on layers[0], 3 samples, 1 press"))
        << glimmet.output;
    EXPECT_FALSE(Has(glimmet, "strokes[0]: painted at")) << glimmet.output;
    const Outcome frame = RunCase(scenario, "Frame", "frame");
    ASSERT_EQ(frame.exitCode, 0) << frame.output;
    EXPECT_TRUE(Has(frame, "strokes[0]: painted at frame 1")) << frame.output;
}

// Each stroke is listed as what it did, in the words a user reads on the standard output: a fill that
// filled something and one that filled nothing, a brush that stays off its layer, and a click on a toolbox
// button (the composition is tall enough for the window to show "Refresh", centred at (-78, 201)).
TEST_F(ScenarioReportTest, EachStrokeIsListedAsWhatItDid) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 200, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 3, "Paint on Transparent": @}}}],
        "strokes": [{"frame": 2, "draw_mode": 4, "draw_operation": "Fill", "brush": {"Fill Tolerance": 50},
                     "samples": [[3, 2, 0], [3, 2, 30, 0, 0, 0, 0]]},
                    {"frame": 2, "brush": {"Size": 2},
                     "samples": [[4, 150, 0], [6, 150, 40], [6, 150, 60, 0, 0, 0, 0]]},
                    {"frame": 2, "samples": [[-78, 201, 0], [-78, 201, 30, 0, 0, 0, 0]]},
                    {"frame": 2, "brush": {"Size": 2},
                     "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
        "frames": [2]})";
    struct Case {
        const char* onTransparent;
        const char* fill;  // how the fill stroke is listed
    };
    for (const Case c : {Case{"0", "filled nothing at"}, Case{"1", "filled at"}}) {
        const Outcome run = RunCase(scenario, c.onTransparent, std::string("listed") + c.onTransparent);
        const std::string context = std::string(c.onTransparent) + "\n" + run.output;
        ASSERT_EQ(run.exitCode, 0) << context;
        EXPECT_TRUE(Has(run, std::string("strokes[0]: ") + c.fill + " frame 2 on layers[0]")) << context;
        EXPECT_TRUE(Has(run, "strokes[1]: painted nothing at frame 2")) << context;
        EXPECT_TRUE(Has(run, "strokes[2]: pressed the toolbox's \"Refresh\" button at frame 2")) << context;
        EXPECT_TRUE(Has(run, "strokes[3]: painted at frame 2")) << context;
        for (const char* stroke : {"strokes[0]", "strokes[1]", "strokes[2]"})
            EXPECT_FALSE(Has(run, std::string(stroke) + ": painted at")) << stroke << ": " << context;
    }
}

// The undo history is reported as the steps an "undo" can take back, by name: as many "undo" steps as it
// counts succeed, and one more finds nothing to undo. The effect's unnamed groups are said to be part of
// the steps, not counted as steps of their own.
TEST_F(ScenarioReportTest, TheUndoStepsListedAreThoseAnUndoCanTakeBack) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "brush": {"Size": 2, "Stroke Merge Time": 0},
                     "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
        "steps": [@], "frames": [1]})";
    const Outcome listed = RunCase(scenario, "", "steps");
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::size_t at = listed.output.find("undo steps: ");
    ASSERT_NE(at, std::string::npos) << listed.output;
    const int steps = std::stoi(listed.output.substr(at + std::string("undo steps: ").size()));
    ASSERT_GT(steps, 0) << listed.output;
    EXPECT_TRUE(Has(listed, "unnamed undo group")) << listed.output;
    std::string undos;
    for (int i = 0; i < steps; ++i) undos += std::string(i ? ", " : "") + "\"undo\"";
    const Outcome undone = RunCase(scenario, undos, "all-undone");
    EXPECT_EQ(undone.exitCode, 0) << undone.output;
    EXPECT_TRUE(Has(undone, "undo steps: 0\n")) << undone.output;
    const Outcome oneMore = RunCase(scenario, undos + ", \"undo\"", "one-more");
    EXPECT_NE(oneMore.exitCode, 0) << oneMore.output;
    EXPECT_TRUE(Has(oneMore, "nothing to undo")) << oneMore.output;
}

// A byte-order mark before the JSON is skipped, as editors on Windows save one; an empty parameter name
// and a path the system cannot take are named for what they are.
TEST_F(ScenarioReportTest, ScenarioFilesAreReadOrRefusedForWhatTheyAre) {
    const std::string plain =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "effect": {"params": {@: 1}}}], "frames": [0]})";
    const std::string tooLong = m_folder.File(std::string(300, 'n') + ".json");
    struct Case {
        const char* name;
        std::string text;
        std::string path;  // empty: the case's own file
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBF" + plain, "", 0, "frame 0: "},
        {"empty-name", plain, "", 7,
         "scenario: layers[0].effect.params: the parameter name is empty: give the parameter's name or its "
         "position"},
        {"too-long", plain, tooLong, 7, "the path is longer than the system allows"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const std::size_t at = text.find('@');
        text.replace(at, 1, c.name == std::string("bom") ? "\"Render Paint\"" : "\"\"");
        WriteText(m_folder.File(std::string(c.name) + ".json"), text);
        const std::string path =
            c.path.empty() ? Quoted(std::string(c.name) + ".json") : aehost::testing::ShellQuoted(c.path);
        const Outcome run = RunHost("run " + path + " --out " + Quoted(c.name));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_TRUE(Has(run, c.says)) << c.name << "\n" << run.output;
        EXPECT_FALSE(Has(run, "unexpected")) << c.name << "\n" << run.output;
        EXPECT_FALSE(Has(run, "shared by positions")) << c.name << "\n" << run.output;
        EXPECT_FALSE(Has(run, "not a regular file")) << c.name << "\n" << run.output;
    }
}

// A scenario the effect's parameters prove faulty makes no output folder and leaves nothing in one that
// was there (no data root, no marker); a --cache the run cannot use makes no output folder either.
TEST_F(ScenarioReportTest, AFaultyScenarioOrABadCacheLeavesNothingBehind) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "effect": {"params": {"No Such Parameter": 1}}}], "frames": [0]})";
    WriteText(m_folder.File("faulty.json"), scenario);
    fs::create_directories(m_folder.File("there"));
    for (const char* out : {"fresh/out", "there"}) {
        const Outcome run = RunHost("run " + Quoted("faulty.json") + " --out " + Quoted(out));
        EXPECT_EQ(run.exitCode, 7) << out << "\n" << run.output;
        EXPECT_TRUE(Has(run, "No Such Parameter: no such parameter")) << run.output;
    }
    EXPECT_FALSE(fs::exists(m_folder.File("fresh"))) << "no folder made for the faulty scenario";
    EXPECT_TRUE(fs::is_empty(m_folder.File("there"))) << "nothing left in the output folder";

    WriteText(m_folder.File("sound.json"), R"({"composition": {"width": 8, "height": 6, "frame_rate": 24,
        "duration": 0.25}, "layers": [{"footage": "plate.png", "effect": {}}], "frames": [0]})");
    WriteText(m_folder.File("file"), "not a folder");
    const Outcome badCache =
        RunHost("run " + Quoted("sound.json") + " --out " + Quoted("unmade") + " --cache " + Quoted("file"));
    EXPECT_NE(badCache.exitCode, 0) << badCache.output;
    EXPECT_FALSE(fs::exists(m_folder.File("unmade"))) << badCache.output;
}

// `info` on a project a run saved: each instance under the layer name the scenario gives it, its paint and
// fill keyframes and the data files they name.
TEST_F(ScenarioReportTest, InfoListsThePaintAndFillKeyframesOfASavedProject) {
    tavrin::TavrinFrameSampleData sample;
    sample.alpha = 1, sample.x = 2, sample.y = 2, sample.paintWeight = 1;
    ASSERT_EQ(tavrin::WriteDataFile(m_folder.File("4242.tqf"),
                                    aehost::FramePaintPayload(8, 6, std::span(&sample, 1))),
              tavrin::DataFileWriteResult::kWritten);
    WriteText(m_folder.File("saved.json"),
              R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0]},
                   {"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 3, "Paint on Transparent": 1},
                               "paint_keyframes": [{"frame": 3, "file": "4242.tqf"}]}}],
        "strokes": [{"frame": 1, "layer": 1, "draw_mode": 4, "draw_operation": "Fill",
                     "brush": {"Color": [0, 0, 255]}, "samples": [[5, 4, 0], [5, 4, 30, 0, 0, 0, 0]]}],
        "steps": ["save"], "frames": [1]})");
    const Outcome run = RunHost("run " + Quoted("saved.json") + " --out " + Quoted("saved"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string project = (fs::path(m_folder.File("saved")) / aehost::kSavedProjectName).string();
    const Outcome info = RunHost("info " + aehost::testing::ShellQuoted(project));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const fs::path data = fs::path(m_folder.File("saved")) / "cache" / "Daubrix" / "FrameCache";
    EXPECT_TRUE(Has(info, "layers[1] (layer 1) effect 0: 117 parameters")) << info.output;
    EXPECT_TRUE(Has(info, "layers[1]: paint keyframe at frame 3, entity 4242, data file " +
                              (data / "4242.tqf").string() + "\n"))
        << info.output;
    const std::size_t fill = info.output.find("layers[1]: fill keyframe at frame 1, entity ");
    ASSERT_NE(fill, std::string::npos) << info.output;
    const std::string line = info.output.substr(fill, info.output.find('\n', fill) - fill);
    EXPECT_NE(line.find(", data file " + data.string() + "/"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(line.substr(line.find(data.string())))) << line;
    EXPECT_NE(line.find(".tqp"), std::string::npos) << line;
}

}  // namespace

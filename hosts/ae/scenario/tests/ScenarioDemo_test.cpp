// The demo scenario as `make demo` runs it: three runs at once (a loaded machine) give the same frames
// byte for byte, however the machine's timing splits the strokes' conversions, and a few of its frames
// match the stored ones within 1/255 (other compilers and libraries may round otherwise). A scenario
// with colour jitter gives the same frames and data files (names and bytes) on every run too. Playback
// in real time, which loses and moves samples, is not held to this.
//
// The glue example that `make demo` runs too (a stroke glued to a card moving in 3D, over the passes the
// pass exporter renders at build time) is held the same way, its glimmet paint data file included. The stored
// frames live in tests/data/ref/demo_frame_NNNN.png and glue_frame_NNNN.png. When a change to the brush or
// the render changes the demo on purpose, rewrite them with
//     DAUBRIX_UPDATE_GOLDEN=1 build/tests/aehost_ScenarioDemo_test
// and look at the new images before committing them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PenHelperTestKit.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"
#include "macos/Workspace.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::ReadBack;

constexpr int kRuns = 3;
constexpr int kTolerance = 1;  // of 255, per channel
const std::vector<int> kGoldenFrames = {4, 8};
const std::vector<int> kGlueGoldenFrames = {1, 12};
const std::vector<int> kWholePixelFrames = {1, 8, 9};
const fs::path kDemo = fs::path(DAUBRIX_SOURCE_DIR) / "examples" / "demo" / "scenario.json";
// The build renders the glue example's footage with the pass exporter and puts its scenario beside it.
const fs::path kGlue = fs::path(DAUBRIX_BIN_DIR).parent_path() / "examples" / "glue" / "scenario.json";
constexpr char kServerBundleName[] = "Vendrel_graphic_pen_helper.app";
// Beyond any short wait of the effect for its tablet server.
constexpr std::chrono::milliseconds kLateServerStart{600};
const fs::path kRefFolder =
    fs::path(DAUBRIX_SOURCE_DIR) / "hosts" / "ae" / "scenario" / "tests" / "data" / "ref";

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts every run before waiting for any: the runs compete for the machine as a loaded one does.
std::vector<int> RunAtOnce(const fs::path& scenario, const std::vector<fs::path>& outs) {
    std::vector<FILE*> pipes;
    for (const fs::path& out : outs) {
        const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run '" + scenario.string() +
                                    "' --out '" + out.string() + "' 2>&1";
        pipes.push_back(popen(command.c_str(), "r"));
    }
    std::vector<int> codes;
    for (FILE* pipe : pipes) {
        if (pipe == nullptr) {
            codes.push_back(-1);
            continue;
        }
        std::array<char, 512> buffer;
        std::string output;
        while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr) output += buffer.data();
        const int status = pclose(pipe);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        if (codes.back() != 0) ADD_FAILURE() << output;
    }
    return codes;
}

std::string FrameName(int frame) {
    return aehost::FrameFileName(frame, 8);
}

std::string CompareWithin(const aehost::HostImage& actual, const aehost::HostImage& expected) {
    return aehost::testing::DifferenceBeyond(actual, expected, kTolerance);
}

std::vector<fs::path> RunFolders(const aehost::testing::Scratch& folder) {
    std::vector<fs::path> outs;
    for (int i = 0; i < kRuns; ++i) outs.push_back(fs::path(folder.Path()) / ("run" + std::to_string(i)));
    return outs;
}

// The files of `sub` in run 0 (names relative to it), each the same bytes in every other run.
std::vector<fs::path> ExpectSameFiles(const std::vector<fs::path>& outs, const fs::path& sub,
                                      const std::string& extension) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(outs[0] / sub))
        if (entry.path().extension() == extension) names.push_back(sub / entry.path().filename());
    for (const fs::path& name : names)
        for (std::size_t i = 1; i < outs.size(); ++i) {
            if (extension != ".png") {
                EXPECT_TRUE(Bytes(outs[0] / name) == Bytes(outs[i] / name))
                    << name << " of run " << i << " is missing or differs from run 0";
                continue;
            }
            EXPECT_TRUE(Bytes(outs[0] / name) == Bytes(outs[i] / name))
                << name << " of run " << i << " differs from run 0; beyond 1/255: "
                << CompareWithin(ReadBack((outs[i] / name).string()), ReadBack((outs[0] / name).string()));
        }
    return names;
}

// Each frame of run 0 within the tolerance of its stored frame `prefix`frame_NNNN.png (rewritten instead when
// DAUBRIX_UPDATE_GOLDEN is set).
void ExpectStoredFrames(const fs::path& out, const std::string& prefix, const std::vector<int>& frames) {
    const bool update = std::getenv("DAUBRIX_UPDATE_GOLDEN") != nullptr;
    for (const int frame : frames) {
        const fs::path actual = out / FrameName(frame);
        const fs::path stored = kRefFolder / (prefix + FrameName(frame));
        if (update) {
            fs::copy_file(actual, stored, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(stored)) << stored << ": run with DAUBRIX_UPDATE_GOLDEN=1 to write it";
        const std::string difference = CompareWithin(ReadBack(actual.string()), ReadBack(stored.string()));
        if (difference.empty()) continue;
        // Actual beside expected, for a person to look at.
        const fs::path kept = fs::path(DAUBRIX_BIN_DIR).parent_path() / "tests" / "golden-failures";
        fs::create_directories(kept);
        fs::copy_file(actual, kept / ("actual_" + prefix + FrameName(frame)),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(stored, kept / ("expected_" + prefix + FrameName(frame)),
                      fs::copy_options::overwrite_existing);
        ADD_FAILURE() << prefix << FrameName(frame) << ": " << difference << " (both images in " << kept
                      << ")";
    }
}

TEST(ScenarioDemo, ThreeRunsGiveTheSameBytesAndTheStoredFrames) {
    aehost::testing::Scratch folder;
    const std::vector<fs::path> outs = RunFolders(folder);
    for (const int code : RunAtOnce(kDemo, outs)) ASSERT_EQ(code, 0);

    ASSERT_GE(ExpectSameFiles(outs, "", ".png").size(), kGoldenFrames.size() + 1);
    ExpectStoredFrames(outs[0], "demo_", kGoldenFrames);
}

// The demo with its samples on whole pixels, as a Windows cursor reads them: the stored frames that the
// demo played under wine is held to (aehost_ScenarioDemoWindows_test), the strokes of frames 1, 8 and 9
// lying between pixels in the demo itself.
TEST(ScenarioDemo, OnWholePixelsItGivesTheStoredFrames) {
    aehost::Scenario scenario = aehost::ReadScenario(kDemo.string());
    for (aehost::ScenarioStroke& stroke : scenario.strokes)
        for (aehost::StrokeSample& sample : stroke.played.samples) {
            sample.x = std::round(sample.x);
            sample.y = std::round(sample.y);
        }
    aehost::testing::Scratch folder;
    const aehost::ScenarioRunResult result =
        aehost::RunScenario(scenario, aehost::testing::BuiltPluginOptions(folder.File("out")));
    EXPECT_TRUE(result.leaks.empty());
    ExpectStoredFrames(folder.File("out"), "demo_whole_pixel_", kWholePixelFrames);
}

// A loaded machine may start the tablet server long after the effect launched it at its global setup:
// the effect waits for the server, and the demo paints with the pen as on an idle machine.
TEST(ScenarioDemo, ATabletServerThatStartsLateGivesTheStoredFrames) {
    aehost::testing::Scratch folder;
    const fs::path plugins = fs::path(folder.Path()) / "plugins";
    fs::create_directories(plugins);
    aehost::ScenarioRunOptions options = aehost::testing::BuiltPluginOptions(folder.File("out"));
    fs::copy_file(options.effectPath, plugins / fs::path(options.effectPath).filename());
    options.effectPath = (plugins / fs::path(options.effectPath).filename()).string();
    const auto server = macos::BundleWithPath(fs::path(DAUBRIX_PLUGIN_DIR) / kServerBundleName);
    ASSERT_TRUE(server.has_value()) << "the tablet server bundle is built beside the plug-ins";
    pentest::MakeLateStartingBundle(plugins / kServerBundleName, server->identifier, server->executablePath,
                                    kLateServerStart);

    const aehost::ScenarioRunResult result =
        aehost::RunScenario(aehost::ReadScenario(kDemo.string()), options);
    EXPECT_TRUE(result.leaks.empty());
    ExpectStoredFrames(folder.File("out"), "demo_", kGoldenFrames);
}

// The glued stroke rides the card the same way on every run, and its glimmet paint is kept in the same
// data file, name and bytes.
TEST(ScenarioDemo, TheGlueExampleGivesTheSameBytesAndTheStoredFrames) {
    aehost::testing::Scratch folder;
    const std::vector<fs::path> outs = RunFolders(folder);
    for (const int code : RunAtOnce(kGlue, outs)) ASSERT_EQ(code, 0);

    ASSERT_EQ(ExpectSameFiles(outs, "", ".png").size(), 13u) << "twelve frames and the contact sheet";
    EXPECT_EQ(ExpectSameFiles(outs, fs::path("cache") / "Daubrix" / "FrameCache", ".tqg").size(), 1u)
        << "the saved glimmet paint";
    ExpectStoredFrames(outs[0], "glue_", kGlueGoldenFrames);
}

// Colour jitter draws from the instance's own random source, seeded from the system's clock, which a run
// holds on its timeline (the monitor's identifiers, drawn from rand() when the machine's timing lets it,
// cannot shift it): each stroke keeps its own jittered colour and every run paints the same.
TEST(ScenarioDemo, JitteredStrokesGiveTheSameFramesAndDataFilesOnEveryRun) {
    aehost::testing::Scratch folder;
    aehost::testing::WriteFootage(folder.Path() + "/plate.png",
                                  aehost::testing::EightBitImage(96, 64, [](int, int) {
                                      return PF_Pixel{255, 128, 128, 128};
                                  }));
    std::string strokes;
    for (int s = 0; s < 3; ++s) {
        const std::string y = std::to_string(12 + 20 * s);
        strokes += std::string(s ? ", " : "") + R"({"frame": 1, "brush": {"Size": 8, "Color": [200, 40, 40],
            "Hue Jitter": 100, "Saturation Jitter": 50, "Lightness Jitter": 50, "16": 100,
            "Paint Mode": "Fast Preview", "Stroke Merge Time": 0},
            "samples": [[8, )" +
                   y + R"(, 0], [40, )" + y + R"(, 40], [80, )" + y + R"(, 80], [80, )" + y +
                   R"(, 96, 0, 0, 0, 0]]})";
    }
    const fs::path scenario = fs::path(folder.Path()) / "jitter.json";
    aehost::testing::WriteText(scenario.string(), R"({"composition": {"width": 96, "height": 64,
        "frame_rate": 24, "duration": 0.125},
        "layers": [{"footage": "plate.png", "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [)" + strokes + R"(], "frames": [1], "steps": ["save"]})");
    const std::vector<fs::path> outs = RunFolders(folder);
    // The first run alone, the others after it: runs started in another second of the real clock must
    // paint the same too.
    for (const int code : RunAtOnce(scenario, {outs[0]})) ASSERT_EQ(code, 0);
    for (const int code : RunAtOnce(scenario, {outs.begin() + 1, outs.end()})) ASSERT_EQ(code, 0);

    EXPECT_EQ(ExpectSameFiles(outs, "", ".png").size(), 2u) << "frame 1 and the contact sheet";
    const fs::path data = fs::path("cache") / "Daubrix" / "FrameCache";
    EXPECT_FALSE(ExpectSameFiles(outs, data, ".tqf").empty()) << "the strokes' data files";
}

}  // namespace

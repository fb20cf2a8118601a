// The demo scenario as `make demo` runs it: three runs at once (a loaded machine) give the same frames
// byte for byte, however the machine's timing splits the strokes' conversions, and a few of its frames
// match the stored ones within 1/255 (other compilers and libraries may round otherwise). Playback in
// real time, which loses and moves samples, is not held to this.
//
// The stored frames live in tests/data/ref/demo_frame_NNNN.png. When a change to the brush or the render
// changes the demo on purpose, rewrite them with
//     DAUBRIX_UPDATE_GOLDEN=1 build/tests/aehost_ScenarioDemo_test
// and look at the new images before committing them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::ReadBack;

constexpr int kRuns = 3;
constexpr int kTolerance = 1;  // of 255, per channel
const std::vector<int> kGoldenFrames = {4, 8};
const fs::path kDemo = fs::path(DAUBRIX_SOURCE_DIR) / "examples" / "demo" / "scenario.json";
const fs::path kRefFolder =
    fs::path(DAUBRIX_SOURCE_DIR) / "hosts" / "ae" / "scenario" / "tests" / "data" / "ref";

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts every run before waiting for any: the runs compete for the machine as a loaded one does.
std::vector<int> RunDemoAtOnce(const std::vector<fs::path>& outs) {
    std::vector<FILE*> pipes;
    for (const fs::path& out : outs) {
        const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run '" + kDemo.string() +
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

// Empty when every channel of every pixel lies within the tolerance; else where the first one does not.
std::string CompareWithin(const aehost::HostImage& actual, const aehost::HostImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height) return "the sizes differ";
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        if (std::abs(int(actual.pixels[i]) - int(expected.pixels[i])) > kTolerance) {
            const std::size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % actual.width) + ", " +
                   std::to_string(pixel / actual.width) + ") channel " + std::to_string(i % 4) + ": " +
                   std::to_string(actual.pixels[i]) + " against " + std::to_string(expected.pixels[i]);
        }
    return "";
}

TEST(ScenarioDemo, ThreeRunsGiveTheSameBytesAndTheStoredFrames) {
    aehost::testing::Scratch folder;
    std::vector<fs::path> outs;
    for (int i = 0; i < kRuns; ++i) outs.push_back(fs::path(folder.Path()) / ("run" + std::to_string(i)));
    for (const int code : RunDemoAtOnce(outs)) ASSERT_EQ(code, 0);

    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(outs[0]))
        if (entry.path().extension() == ".png") images.push_back(entry.path().filename());
    ASSERT_GE(images.size(), kGoldenFrames.size() + 1);
    for (const fs::path& name : images)
        for (int i = 1; i < kRuns; ++i)
            EXPECT_TRUE(Bytes(outs[0] / name) == Bytes(outs[i] / name))
                << name << " of run " << i << " differs from run 0; beyond 1/255: "
                << CompareWithin(ReadBack((outs[i] / name).string()), ReadBack((outs[0] / name).string()));

    const bool update = std::getenv("DAUBRIX_UPDATE_GOLDEN") != nullptr;
    for (const int frame : kGoldenFrames) {
        const fs::path actual = outs[0] / FrameName(frame);
        const fs::path stored = kRefFolder / ("demo_" + FrameName(frame));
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
        fs::copy_file(actual, kept / ("actual_" + FrameName(frame)), fs::copy_options::overwrite_existing);
        fs::copy_file(stored, kept / ("expected_" + FrameName(frame)), fs::copy_options::overwrite_existing);
        ADD_FAILURE() << FrameName(frame) << ": " << difference << " (both images in " << kept << ")";
    }
}

}  // namespace

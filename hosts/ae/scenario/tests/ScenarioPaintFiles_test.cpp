// The demo's footage and frame-paint data files without strokes (examples/paint-files), run through
// daubrix-host's scenario runner and the real plug-ins: natively and under wine (the Windows tree builds
// this test too) the frames match the stored ones within 1/255, so the Windows effect renders the paint
// the native one does. Rewrite the stored frames natively after an intended change with
//     DAUBRIX_UPDATE_GOLDEN=1 build/tests/aehost_ScenarioPaintFiles_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Scenario.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"
#include "aehost/HostPlatform.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::ReadBack;

constexpr int kTolerance = 1;  // of 255, per channel
const fs::path kScenario = fs::path(DAUBRIX_SOURCE_DIR) / "examples" / "paint-files" / "scenario.json";
const fs::path kRefFolder =
    fs::path(DAUBRIX_SOURCE_DIR) / "hosts" / "ae" / "scenario" / "tests" / "data" / "ref";

std::string Plugin(const char* name) {
    return (fs::path(DAUBRIX_PLUGIN_DIR) / (name + std::string(aehost::kPluginSuffix))).string();
}

// The largest difference of one channel between the images, or 256 when their sizes differ.
int LargestDifference(const aehost::HostImage& a, const aehost::HostImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

TEST(ScenarioPaintFiles, RendersTheStoredFramesWithTheirPaint) {
    aehost::testing::Scratch folder;
    aehost::ScenarioRunOptions options;
    options.outDir = folder.File("out");
    options.effectPath = Plugin("Daubrix");
    options.monitorPath = Plugin("Daubrix_monitor");
    const aehost::Scenario scenario = aehost::ReadScenario(kScenario.string());
    const aehost::ScenarioRunResult result = aehost::RunScenario(scenario, options);
    EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();
    ASSERT_EQ(result.frameFiles.size(), scenario.frames.size());
    EXPECT_TRUE(fs::exists(result.contactSheet));

    const bool update = std::getenv("DAUBRIX_UPDATE_GOLDEN") != nullptr;
    for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
        const fs::path stored = kRefFolder / ("paint_files_" + aehost::FrameFileName(scenario.frames[i], 8));
        if (update) {
            fs::copy_file(result.frameFiles[i], stored, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(stored))
            << stored << ": run natively with DAUBRIX_UPDATE_GOLDEN=1 to write it";
        EXPECT_LE(LargestDifference(ReadBack(result.frameFiles[i]), ReadBack(stored.string())), kTolerance)
            << result.frameFiles[i];
    }
}

// Frames 3 and 6 show two data files (a red and a blue stroke) over the same footage: a render that copied
// its input, or found no paint, would show them alike.
TEST(ScenarioPaintFiles, StoredFramesShowThePaint) {
    const auto frame = [](int n) {
        return ReadBack((kRefFolder / ("paint_files_" + aehost::FrameFileName(n, 8))).string());
    };
    EXPECT_GT(LargestDifference(frame(3), frame(6)), 64);
}

}  // namespace

// Replays the inputs the scene fuzz target kept through the target's own checks (linked in here: a failed
// check aborts the test), and every prefix of the example scene and of the scene that uses every field.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeptFuzzInputs.h"
#include "c4dhost/RenderCommand.h"
#include "c4dhost/SceneFile.h"

namespace {

namespace fs = std::filesystem;

TEST(SceneFuzzRegressions, EveryKeptInputEndsDefined) {
    ReplayKeptFuzzInputs(fs::path(C4DHOST_TEST_DATA) / "scene-fuzz-regressions", FuzzTargetEndsDefined);
}

const fs::path kSeedScenes[] = {fs::path(C4DHOST_TEST_DATA) / "scenes" / "every_field.json",
                                fs::path(EXAMPLE_SCENE)};

// A seed the reader refused would only teach the fuzzer its first error.
TEST(SceneFuzzRegressions, TheSeedScenesLoad) {
    for (const fs::path& path : kSeedScenes) {
        c4dhost::C4dHost host;
        ASSERT_EQ(host.LoadPlugin(std::string(DAUBRIX_PLUGIN_DIR) + "/" + c4dhost::kExporterFile), "");
        EXPECT_NO_THROW(c4dhost::LoadSceneText(host, WholeFileText(path))) << path;
    }
}

TEST(SceneFuzzRegressions, EveryPrefixOfTheSeedScenesEndsDefined) {
    for (const fs::path& path : kSeedScenes) {
        const std::string text = WholeFileText(path);
        ASSERT_GT(text.size(), 100u) << path;
        for (size_t size = 0; size <= text.size(); ++size)
            EXPECT_EQ(ReplayFuzzText(std::string_view(text).substr(0, size)), 0)
                << path << " cut at " << size;
    }
}

}  // namespace

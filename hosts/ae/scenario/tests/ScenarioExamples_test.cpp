// Every scenario shipped under examples/ runs through daubrix-host as `make demo` runs it (tools/run-demo):
// found by looking, so a new example is covered the day it is added. A scenario whose footage the build
// makes runs from its copy beside that footage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(DAUBRIX_SOURCE_DIR) / "examples";
const fs::path kBuiltExamples = fs::path(DAUBRIX_BIN_DIR).parent_path() / "examples";

struct Example {
    std::string name;
    fs::path scenario;
};

std::vector<Example> ShippedExamples() {
    std::vector<Example> found;
    for (const auto& entry : fs::directory_iterator(kExamples)) {
        const std::string name = entry.path().filename().string();
        if (!fs::exists(entry.path() / "scenario.json")) continue;
        const fs::path built = kBuiltExamples / name / "scenario.json";
        found.push_back({name, fs::exists(built) ? built : entry.path() / "scenario.json"});
    }
    std::sort(found.begin(), found.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
    return found;
}

struct Finished {
    int exitCode = -1;
    std::string output;
};

// Starts every run before waiting for any.
std::vector<Finished> RunAll(const std::vector<Example>& examples, const fs::path& out) {
    std::vector<FILE*> pipes;
    for (const Example& example : examples) {
        const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run '" +
                                    example.scenario.string() + "' --out '" + (out / example.name).string() +
                                    "' 2>&1";
        pipes.push_back(popen(command.c_str(), "r"));
    }
    std::vector<Finished> finished;
    for (FILE* pipe : pipes) {
        Finished run;
        if (pipe != nullptr) {
            std::array<char, 512> buffer;
            while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
                run.output += buffer.data();
            const int status = pclose(pipe);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        finished.push_back(run);
    }
    return finished;
}

TEST(ScenarioExamples, EveryShippedScenarioRuns) {
    const std::vector<Example> examples = ShippedExamples();
    ASSERT_FALSE(examples.empty()) << "no scenario under " << kExamples;
    aehost::testing::Scratch folder;
    const std::vector<Finished> runs = RunAll(examples, folder.Path());
    for (std::size_t i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(runs[i].exitCode, 0) << examples[i].scenario << ":\n" << runs[i].output;
        EXPECT_TRUE(fs::exists(fs::path(folder.Path()) / examples[i].name / aehost::kContactSheetName))
            << examples[i].name;
    }
}

// The fill example's fill stroke keys "Fill Keyframes": the run lists that keyframe as it lists paint ones.
TEST(ScenarioExamples, TheRunListsTheFillKeyframesItMade) {
    aehost::testing::Scratch folder;
    const std::vector<Finished> runs =
        RunAll({{"fill", kExamples / "fill" / "scenario.json"}}, folder.Path());
    ASSERT_EQ(runs[0].exitCode, 0) << runs[0].output;
    EXPECT_NE(runs[0].output.find("layers[0]: fill keyframe at frame 2, entity "), std::string::npos)
        << runs[0].output;
}

}  // namespace

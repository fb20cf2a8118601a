// The scenario guide (docs/scenario.md) names every field the reader accepts: a field added to the reader
// and left out of the guide fails here. Its examples run as the guide tells a user to run them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "CommandRun.h"
#include "ScenarioFields.h"
#include "ScenarioTestFiles.h"
#if DAUBRIX_HAS_BRUSHPORT
#include "AbrFixtureWriter.h"
#endif

namespace {

std::string GuideText() {
    std::ifstream in(std::filesystem::path(DAUBRIX_SOURCE_DIR) / "docs" / "scenario.md", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScenarioGuide, NamesEveryFieldTheReaderAccepts) {
    const std::string guide = GuideText();
    ASSERT_FALSE(guide.empty()) << "docs/scenario.md is missing";
    for (const aehost::ScenarioObjectFields& object : aehost::kScenarioObjects)
        for (const std::string_view field : object.fields) {
            std::string named = "`";
            named.append(field).push_back('`');
            EXPECT_NE(guide.find(named), std::string::npos)
                << object.object << ": the guide does not name the field " << field;
        }
}

// The `n`th block of the guide fenced as `fence` (e.g. "```json\n") after `marker`.
std::string GuideBlockAfter(const std::string& guide, const std::string& marker, const std::string& fence,
                            int n = 0) {
    std::size_t at = guide.find(marker);
    for (int skipped = 0; at != std::string::npos; ++skipped) {
        const std::size_t open = guide.find(fence, at);
        const std::size_t close = open == std::string::npos ? open : guide.find("\n```", open + fence.size());
        if (close == std::string::npos) return {};
        if (skipped == n) return guide.substr(open + fence.size(), close - (open + fence.size()));
        at = close + 4;
    }
    return {};
}

std::string GuideJsonAfter(const std::string& guide, const std::string& marker, int n = 0) {
    return GuideBlockAfter(guide, marker, "```json\n", n);
}

constexpr char kExamplesIntro[] = "## Four examples";
constexpr int kExamplesOnDemoFiles = 3;
constexpr char kBuildPrograms[] = "build/bin/";
constexpr char kGuideScenario[] = "try/scenario.json";  // where the guide's commands look for the scenario

// The guide's commands, one a line, run from `folder` with the build's programs in place of build/bin/.
hosttesting::CommandOutcome RunGuideCommands(const std::string& commands, const std::string& folder) {
    std::istringstream lines(commands);
    hosttesting::CommandOutcome outcome{0, {}};
    for (std::string line; outcome.exitCode == 0 && std::getline(lines, line);) {
        if (line.rfind(kBuildPrograms, 0) == 0)
            line = std::string(DAUBRIX_BIN_DIR) + "/" + line.substr(sizeof kBuildPrograms - 1);
        outcome = hosttesting::RunCommand("env -C " + aehost::testing::ShellQuoted(folder) + " " + line);
        outcome.output = line + ": " + outcome.output;
    }
    return outcome;
}

// The examples that name the demo's plate and paint files run on the files daubrix-demo-assets writes,
// with the guide's own commands.
TEST(ScenarioGuide, TheExamplesRunOnTheFilesTheDemoAssetsToolWrites) {
    const std::string guide = GuideText();
    const std::string commands = GuideBlockAfter(guide, kExamplesIntro, "```\n");
    ASSERT_NE(commands.find("daubrix-demo-assets"), std::string::npos) << "the guide's commands:\n"
                                                                       << commands;
    ASSERT_NE(commands.find(kGuideScenario), std::string::npos) << "the guide's commands:\n" << commands;
    for (int example = 0; example < kExamplesOnDemoFiles; ++example) {
        SCOPED_TRACE("example " + std::to_string(example + 1));
        aehost::testing::Scratch folder;
        const std::size_t run = commands.find("\n") + 1;  // the assets first, the scenario beside them
        hosttesting::CommandOutcome outcome = RunGuideCommands(commands.substr(0, run), folder.Path());
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        aehost::testing::WriteText(folder.File(kGuideScenario),
                                   GuideJsonAfter(guide, kExamplesIntro, example));
        outcome = RunGuideCommands(commands.substr(run), folder.Path());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("contact sheet:"), std::string::npos) << outcome.output;
    }
}

#if DAUBRIX_HAS_BRUSHPORT
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sampled brush named "Chalk": a ring, which no round brush paints.
abrtest::TipSpec ChalkTip() {
    abrtest::TipSpec tip;
    constexpr int kSide = 24;
    tip.bottom = tip.right = kSide;
    tip.name = u"Chalk";
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - 11.5, dy = y - 11.5, r2 = dx * dx + dy * dy;
            tip.samples.push_back(r2 < 11.0 * 11.0 && r2 > 7.0 * 7.0 ? 255 : 0);
        }
    return tip;
}

// The frame the guide's brush example renders, with the reply made as the guide says (the settings file
// with the tip's name added), or without the tip's name when `withTip` is false.
aehost::HostImage RunGuideBrushExample(const aehost::testing::Scratch& folder, bool withTip) {
    const std::string settings = ReadText(folder.File("converted/Brushes/Brushes_Chalk.json"));
    std::string reply = settings;
    if (withTip) reply.insert(reply.find('{') + 1, "\n\t\"Main_Filename\": \"Brushes_Chalk.png\",");
    aehost::testing::WriteText(folder.File("converted/Brushes/reply.json"), reply);
    aehost::testing::WriteText(folder.File("scenario.json"),
                               GuideJsonAfter(GuideText(), "A stroke painted with a brush that `brushport`"));
    aehost::ScenarioRunOptions options;
    options.outDir = folder.File(withTip ? "out-tip" : "out-round");
    options.effectPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix.so";
    options.monitorPath = std::string(DAUBRIX_PLUGIN_DIR) + "/Daubrix_monitor.so";
    const auto result = aehost::RunScenario(aehost::ReadScenario(folder.File("scenario.json")), options);
    EXPECT_EQ(result.frameFiles.size(), 1u);
    EXPECT_EQ(result.paintKeyframes.size(), 1u);
    return aehost::testing::ReadBack(result.frameFiles.at(0));
}

// Writes `abr` as brushes/Brushes.abr and converts it as the guide does, into converted/; puts the plate
// beside it. True when brushport ended with 0 and wrote the chalk tip.
bool ConvertAsTheGuideDoes(const aehost::testing::Scratch& folder, const abrtest::Bytes& abr) {
    std::filesystem::create_directories(folder.File("brushes"));
    std::ofstream(folder.File("brushes/Brushes.abr"), std::ios::binary)
        .write(reinterpret_cast<const char*>(abr.data()), std::streamsize(abr.size()));
    const std::string command = "cd " + aehost::testing::ShellQuoted(folder.Path()) + " && " +
                                aehost::testing::ShellQuoted(std::string(DAUBRIX_BIN_DIR) + "/brushport") +
                                " brushes converted >/dev/null";
    aehost::testing::WriteFootage(folder.File("plate.png"),
                                  aehost::testing::EightBitImage(160, 90, [](int, int) {
                                      return PF_Pixel{255, 240, 240, 240};
                                  }));
    return std::system(command.c_str()) == 0 &&
           std::filesystem::exists(folder.File("converted/Brushes/Brushes_Chalk.png"));
}

// Pixels the example's blue paints: blue over red (alpha, red, green, blue), which grey paint is not.
int PaintedBlue(const aehost::HostImage& image) {
    int count = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        count += image.pixels[i + 3] > image.pixels[i + 1] + 40;
    return count;
}

TEST(ScenarioGuide, TheBrushportExamplePaintsWithTheConvertedTip) {
    aehost::testing::Scratch folder;
    ASSERT_TRUE(ConvertAsTheGuideDoes(folder, abrtest::OldFormatFile(2, {ChalkTip()})));
    const aehost::HostImage tip = RunGuideBrushExample(folder, true);
    const aehost::HostImage round = RunGuideBrushExample(folder, false);
    ASSERT_EQ(tip.pixels.size(), round.pixels.size());
    // Both paint blue along the path; the chalk ring leaves other pixels than the round brush does.
    EXPECT_GT(PaintedBlue(tip), 200);
    EXPECT_GT(PaintedBlue(round), 200);
    EXPECT_NE(tip.pixels, round.pixels) << "the reply's tip makes no difference";
}

// A brush whose colour dynamics change nothing (purity 0, as many real sets carry) paints in the stroke's
// colour once converted and handed over as the guide says, not in grey.
TEST(ScenarioGuide, TheBrushportExampleKeepsTheColourOfABrushWithoutColourChange) {
    abrtest::TipSpec chalk = ChalkTip();
    chalk.id = abrtest::TipId(1);
    abrtest::DescriptorWriter d;
    d.List("Brsh", 1);
    abrtest::BrushObject(d, u"Chalk", 24, chalk.id).Object("clVr", "null", 1).UnitFloat("purity", 0, "#Prc");
    aehost::testing::Scratch folder;
    ASSERT_TRUE(ConvertAsTheGuideDoes(folder, abrtest::V6File(2, {chalk}, &d.Data())));
    EXPECT_GT(PaintedBlue(RunGuideBrushExample(folder, true)), 200);
}
#endif

}  // namespace

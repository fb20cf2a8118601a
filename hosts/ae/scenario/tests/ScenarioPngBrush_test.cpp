// A PNG brush named by the brush palette panel: the effect reads the file the reply's "Main_Filename"
// names and paints with its tip. A clear tip paints nothing where an opaque one paints; a file larger than
// a brush may be, or not a PNG, is refused and the stroke paints with the plain brush.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "FramePaintCheck.h"
#include "ScenarioRun.h"
#include "ScenarioStrokes.h"
#include "ScenarioTestFiles.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

std::string Scenario() {
    std::ostringstream text;
    text << R"({"composition": {"width": )" << kWidth << R"(, "height": )" << kHeight << R"(, "frame_rate": )"
         << kFrameRate << R"(, "duration": 1},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": 0}}}],
        "strokes": [{"frame": 5, "draw_mode": "Frame", "draw_operation": "Draw", "panel_reply": "reply.json",
                     "brush": {"Color": [255, 0, 0], "Paint Mode": "Full Render"},
                     "samples": [)";
    for (int i = 0; i < 12; ++i) text << "[" << 2 + i << ", 4, " << 8 * i << "], ";
    text << R"([13, 4, 100, 0, 0, 0, 0]]}], "steps": ["save"], "frames": [5]})";
    return text.str();
}

void ExpectTipNoted(const std::vector<std::string>& notes, const std::string& file, const char* problem) {
    const std::string note =
        "strokes[0].panel_reply: the brush file \"" + file + "\" (Main_Filename) cannot be read: ";
    const bool found = std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
        return n.rfind(note, 0) == 0 && n.find(problem) != std::string::npos &&
               n.find(aehost::kRoundBrushNote) != std::string::npos;
    });
    EXPECT_TRUE(found) << file << ": " << ::testing::PrintToString(notes);
}

class ScenarioPngBrushTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }
    std::string Tip(const std::string& name, unsigned side, unsigned char alpha) {
        std::vector<unsigned char> rgba(size_t(side) * side * 4, 0);
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 255, rgba[i + 3] = alpha;
        const std::string path = m_folder.File(name);
        EXPECT_EQ(lodepng::encode(path, rgba, side, side), 0u);
        return path;
    }
    void WriteReply(const std::string& file) {
        WriteText(
            m_folder.File("reply.json"),
            R"({"Main_Opacity": 100, "Main_Flow": 100, "BrushTipShape_Size": 4, "BrushTipShape_Hardness": 100,
                      "Transfer_Opacity": 100, "Main_Filename": ")" +
                file + R"("})");
        WriteText(m_folder.File("scenario.json"), Scenario());
    }
    // The painted samples of a run whose panel names `file` as its brush. A tip the effect cannot read is
    // noted, naming the file and why (`problem`, found in the note); one it reads is not.
    int PaintedSamples(const std::string& file, const char* problem = nullptr) {
        WriteReply(file);
        const aehost::ScenarioRunResult result = problem == nullptr
                                                     ? aehost::testing::RunQuietScenario(m_folder)
                                                     : aehost::testing::RunBuiltScenario(m_folder, "out");
        if (problem != nullptr) ExpectTipNoted(result.notes, file, problem);
        if (result.paintKeyframes.size() != 1) return -1;
        const std::string data =
            (fs::path(result.dataFolder) / (std::to_string(result.paintKeyframes[0].identifier) + ".tqf"))
                .string();
        int painted = 0;
        for (const Sample& s : DecodeFramePaintFile(data)) painted += s.paint > 0 && s.colour.alpha > 0;
        return painted;
    }

    aehost::testing::Scratch m_folder;
};

TEST_F(ScenarioPngBrushTest, TheStrokePaintsWithTheTipOfThePngThePanelNames) {
    EXPECT_GT(PaintedSamples(Tip("opaque.png", 8, 255)), 0);
    EXPECT_EQ(PaintedSamples(Tip("clear.png", 8, 0)), 0) << "a clear tip paints nothing";
}

// The reply names its tip relative to its own folder, not to the folder the host runs in: the clear tip
// beside the reply is found (it paints nothing), wherever the run starts.
TEST_F(ScenarioPngBrushTest, ATipNamedRelativeToTheReplyIsTakenFromTheRepliesFolder) {
    Tip("clear.png", 8, 0);
    ASSERT_NE(fs::current_path(), fs::path(m_folder.Path()));
    EXPECT_EQ(PaintedSamples("clear.png"), 0) << "the plain brush painted: the tip was not found";
    fs::create_directories(m_folder.File("tips"));
    Tip("tips/clear.png", 8, 0);
    EXPECT_EQ(PaintedSamples("./tips/../tips/clear.png"), 0);
}

TEST_F(ScenarioPngBrushTest, AFileThatIsNoBrushLeavesThePlainBrush) {
    EXPECT_GT(PaintedSamples(Tip("huge.png", 1001, 0), "1001 x 1001 is larger than a brush may be"), 0)
        << "1001 pixels a side is refused";
    WriteText(m_folder.File("text.png"), "not an image");
    EXPECT_GT(PaintedSamples(m_folder.File("text.png"), "not a PNG file"), 0);
    EXPECT_GT(PaintedSamples(m_folder.File("missing.png"), "missing.png"), 0);
}

// A tip that is a FIFO or a folder is refused without waiting; the stroke paints with the plain brush.
TEST_F(ScenarioPngBrushTest, ATipThatIsNoFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(m_folder.File("pipe.png").c_str(), 0600), 0);
    fs::create_directories(m_folder.File("folder.png"));
    for (const char* name : {"pipe.png", "folder.png"}) {
        WriteReply(m_folder.File(name));
        const hosttesting::CommandOutcome run = hosttesting::RunCommand(
            std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run '" + m_folder.File("scenario.json") +
            "' --out '" + m_folder.File("out") + "'");
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("frame 5"), std::string::npos) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("daubrix-host: note: strokes[0].panel_reply: the brush file \"" +
                                  m_folder.File(name) + "\" (Main_Filename) cannot be read: "),
                  std::string::npos)
            << name << "\n"
            << run.output;
    }
}

}  // namespace

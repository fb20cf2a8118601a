// daubrix-host run as a user runs it: arguments, exit codes, messages, the data folder it uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "DataFileIO.h"
#include "FileSizeLimit.h"
#include "FolderHolder.h"
#include "FolderNames.h"
#include "PausedRun.h"
#include "ScenarioData.h"
#include "ScenarioDataFolder.h"
#include "ScenarioRun.h"
#include "ScenarioStrokes.h"
#include "ScenarioTestFiles.h"
#include "aehost/HostPlatform.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteText;

using Outcome = hosttesting::CommandOutcome;

Outcome RunHost(const std::string& arguments) {
    return hosttesting::RunBuiltProgram("daubrix-host", arguments);
}

class ScenarioCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::testing::WriteFootage(m_folder.File("plate.png"),
                                      aehost::testing::EightBitImage(8, 6, [](int x, int y) {
                                          return PF_Pixel{255, A_u_char(x * 30), A_u_char(y * 40), 9};
                                      }));
        tavrin::TavrinFrameSampleData sample;
        sample.alpha = 1, sample.x = 2, sample.y = 2, sample.paintWeight = 1;
        ASSERT_EQ(tavrin::WriteDataFile(m_folder.File("4242.tqf"),
                                        aehost::FramePaintPayload(8, 6, std::span(&sample, 1))),
                  tavrin::DataFileWriteResult::kWritten);
        WriteText(m_folder.File("scenario.json"),
                  R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
                      "layers": [{"footage": "plate.png",
                                  "effect": {"paint_keyframes": [{"frame": 3, "file": "4242.tqf"}]}}],
                      "frames": [2, 3, 4]})");
    }
    std::string Quoted(const std::string& name) const {
        std::string quoted(1, '\'');
        quoted += m_folder.File(name);
        quoted += '\'';
        return quoted;
    }
    // Runs the scenario text with its '@' replaced by `value`, into a folder of that value's own.
    Outcome RunFilledIn(std::string scenario, const std::string& value) const {
        scenario.replace(scenario.find('@'), 1, value);
        const std::string name = "filled-in" + value;
        WriteText(m_folder.File(name + ".json"), scenario);
        return RunHost("run " + Quoted(name + ".json") + " --out " + Quoted(name));
    }
    aehost::testing::Scratch m_folder;
};

TEST_F(ScenarioCommandTest, CacheSetsTheDataFolderOfTheRun) {
    const Outcome run =
        RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out") + " --cache " + Quoted("data"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const fs::path folder = fs::path(m_folder.File("data")) / "Daubrix" / "FrameCache";
    EXPECT_TRUE(fs::exists(folder / "4242.tqf")) << run.output;
    EXPECT_NE(run.output.find("data folder: " + folder.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "cache")) << "nothing under the output";
    for (const char* name : {"frame_0002.png", "frame_0003.png", "frame_0004.png", "contact_sheet.png"})
        EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / name)) << name;
}

// A data folder that exists but takes no file (not even root may make files in /proc): the run stops,
// naming it, before any paint is painted and lost.
TEST_F(ScenarioCommandTest, AnUnwritableCacheFolderStopsTheRunNamingIt) {
    const std::string folder = "/proc/self/fdinfo";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no /proc on this system";
    const Outcome run =
        RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out") + " --cache " + folder);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot write to the data folder /proc/self/fdinfo"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "contact_sheet.png"));
}

// A FIFO where a frame, the contact sheet or the saved project goes would hold the run at its write
// forever: the run stops at once, naming it.
TEST_F(ScenarioCommandTest, AFifoWhereAnOutputGoesStopsTheRunNamingIt) {
    for (const char* name : {"frame_0003.png", "contact_sheet.png", "project.daubrix"}) {
        const std::string out = m_folder.File(std::string("fifo-") + name);
        fs::create_directories(out);
        const std::string pipe = (fs::path(out) / name).string();
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out '" + out + "'");
        EXPECT_EQ(run.exitCode, 3) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("cannot write " + pipe + ": is a FIFO, not a file"), std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(fs::path(out) / "frame_0002.png")) << "stopped before the first frame";
    }
}

// A frame that would land on a file the scenario reads (its footage, a frame of its image sequence) would
// lose that file under the render: the run stops before it paints, naming both, and the file stays.
TEST_F(ScenarioCommandTest, AnOutputThatIsAFileTheScenarioReadsStopsTheRun) {
    const std::pair<const char*, const char*> cases[] = {
        {"frame_0003.png", "frame_0003.png"},
        {"frame_####.png", "frame_0003.png"},
    };
    for (const auto& [footage, file] : cases) {
        SCOPED_TRACE(footage);
        const fs::path folder = fs::path(m_folder.File("reads")) / std::to_string(std::strlen(footage));
        fs::create_directories(folder);
        fs::copy_file(m_folder.File("plate.png"), folder / file, fs::copy_options::overwrite_existing);
        const std::string before = FileBytes((folder / file).string());
        WriteText((folder / "scenario.json").string(),
                  std::string(R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
                      "layers": [{"footage": ")") +
                      footage + R"("}], "frames": [2, 3]})");
        const Outcome run =
            RunHost("run '" + (folder / "scenario.json").string() + "' --out '" + folder.string() + "'");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find("cannot write " + (folder / "frame_0003.png").string() +
                                  ": it is layers[0].footage, which the scenario reads"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(FileBytes((folder / file).string()), before);
        EXPECT_FALSE(fs::exists(folder / "frame_0002.png")) << "stopped before the first frame";
    }
}

// A frame or contact sheet that the disk does not take in full (a file-size limit stands in for a full
// disk) fails the run and leaves the file of an earlier run where it stood, whole, with nothing beside it.
TEST_F(ScenarioCommandTest, AnOutputThatCannotBeWrittenInFullLeavesTheEarlierOne) {
    // Noise, so that the frame is larger than anything the run writes before it; the sheet shows it
    // four times as wide, far larger again.
    aehost::testing::WriteFootage(
        m_folder.File("noise.png"), aehost::testing::EightBitImage(128, 96, [](int x, int y) {
            const unsigned h = (unsigned(x) * 73856093u ^ unsigned(y) * 19349663u) * 2654435761u;
            return PF_Pixel{255, A_u_char(h >> 24), A_u_char(h >> 16), A_u_char(h >> 8)};
        }));
    WriteText(m_folder.File("noise.json"),
              R"({"composition": {"width": 128, "height": 96, "frame_rate": 24, "duration": 0.25},
                  "layers": [{"footage": "noise.png"}], "frames": [1],
                  "contact_sheet": {"columns": 1, "thumbnail_width": 512}})");
    const struct {
        const char* lost;
        size_t limit;
    } cases[] = {{"frame_0001.png", 16384}, {"contact_sheet.png", 131072}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        const fs::path out = m_folder.File(std::string("out-") + c.lost);
        const std::string command = "run " + Quoted("noise.json") + " --out '" + out.string() + "'";
        ASSERT_EQ(RunHost(command).exitCode, 0);
        const std::string lost = (out / c.lost).string();
        const std::string earlier = FileBytes(lost);
        ASSERT_GT(earlier.size(), c.limit);
        const std::vector<std::string> names = FolderNames(out);
        Outcome run;
        {
            const ScopedFileSizeLimit fullDisk(c.limit);
            run = RunHost(command);
        }
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(lost + ": could not be written in full"), std::string::npos) << run.output;
        EXPECT_TRUE(FileBytes(lost) == earlier) << "the earlier file changed";
        EXPECT_EQ(FolderNames(out), names);
    }
}

// A frame was renamed into place without its bytes flushed, so a power cut could leave an empty or torn
// file where the earlier one stood. The run flushes each frame before it takes the place of the earlier
// one: a disk that refuses the flush (failing_flush.cpp under the run) fails the run, naming the frame
// and the cause, and the earlier frame stays as it was, with nothing beside it.
TEST_F(ScenarioCommandTest, AFrameTheDiskDoesNotFlushLeavesTheEarlierOne) {
    const fs::path out = m_folder.File("unflushed");
    const std::string command = "run " + Quoted("scenario.json") + " --out '" + out.string() + "'";
    ASSERT_EQ(RunHost(command).exitCode, 0);
    const std::string frame = (out / "frame_0002.png").string();
    const std::string earlier = FileBytes(frame);
    ASSERT_FALSE(earlier.empty());
    std::ofstream(frame, std::ios::binary | std::ios::app) << "changed since";
    const std::string changed = FileBytes(frame);
    const std::vector<std::string> names = FolderNames(out);
    // A sanitizer's runtime must otherwise come first among the libraries a program starts with.
    const Outcome run =
        hosttesting::RunCommand(std::string("env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") +
                                FAILING_FLUSH_MODULE + " " + DAUBRIX_BIN_DIR + "/daubrix-host " + command);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find(frame + ": could not be written in full: input/output error"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(FileBytes(frame) == changed) << "the earlier frame changed";
    EXPECT_EQ(FolderNames(out), names);
}

// A frame or project write that was killed left its bytes beside their place ("<name>.saving") for good.
// The run sweeps such files out of the folders it writes into; one that a live writer holds (here of a
// frame this run does not write) stays.
TEST_F(ScenarioCommandTest, FilesKilledWritesLeftBesideTheOutputsAreSwept) {
    const fs::path out = m_folder.File("swept");
    fs::create_directories(out);
    std::ofstream(out / "frame_0002.png.saving") << "a killed run's frame";
    std::ofstream(out / "project.daubrix.saving") << "a killed run's project";
    const int held = open((out / "frame_0009.png.saving").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out '" + out.string() + "'");
    close(held);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{"cache", "contact_sheet.png", "frame_0002.png", "frame_0003.png",
                                        "frame_0004.png", "frame_0009.png.saving"}));
}

// An effect that could not be loaded ended the run with 3, where every other command ends with 5, and left
// the data folder's marker behind in the folders the run made, as an undo with nothing to undo did. Both
// stop with their exit code and leave nothing of the run.
TEST_F(ScenarioCommandTest, ARunThatStopsBeforeItWritesLeavesNothingBehind) {
    WriteText(m_folder.File("undo.json"),
              R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
                  "layers": [{"footage": "plate.png", "effect": {}}], "steps": ["undo"], "frames": [1]})");
    const struct {
        const char* fault;
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"an effect that cannot be loaded", "--plugin /nonexistent/Daubrix.so run " + Quoted("scenario.json"),
         5, "daubrix-host: cannot load /nonexistent/Daubrix.so"},
        {"an undo with nothing to undo", "run " + Quoted("undo.json"), 3,
         "daubrix-host: steps[0]: nothing to undo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path out = m_folder.File("stopped");
        const Outcome run = RunHost(c.arguments + " --out '" + out.string() + "'");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out)) << "left: " << ::testing::PrintToString(FolderNames(out / "cache"));
    }
}

// Runs with a runtime folder of their own (sockets, locks and cursor folders of their sessions), which a
// test can list.
class SessionFilesTest : public ScenarioCommandTest {
  protected:
    void SetUp() override {
        ScenarioCommandTest::SetUp();
        fs::create_directories(m_runtime);
        fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::string Environment() const { return "XDG_RUNTIME_DIR='" + m_runtime.string() + "' "; }
    std::string Run(const std::string& out) const {
        return std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run " + Quoted("scenario.json") + " --out " +
               Quoted(out);
    }
    // A run held as it makes its output folder `out`, its session open.
    std::unique_ptr<hosttesting::PausedRun> HeldRun(const std::string& out) const {
        auto run = std::make_unique<hosttesting::PausedRun>(
            PAUSED_CALL_MODULE, Environment() + "DAUBRIX_PAUSE_MKDIR='" + m_folder.File(out) + "'",
            m_folder.File("gate-" + out), Run(out));
        return run->AwaitPause() ? std::move(run) : nullptr;
    }
    const fs::path m_runtime = m_folder.File("runtime");
};

// Runs ended by SIGTERM or SIGINT left their session's runtime files for good (28 after six runs). Held
// with its session open (paused_call.cpp) and then signalled, a run takes them with it.
TEST_F(SessionFilesTest, ARunEndedByASignalLeavesNoSessionFiles) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const auto run = HeldRun("signalled-" + std::to_string(signal));
        ASSERT_NE(run, nullptr);
        ASSERT_FALSE(FolderNames(m_runtime).empty()) << "the session is open";
        ASSERT_EQ(kill(run->Pid(), signal), 0);
        const Outcome ended = run->Finish();
        // Only the anchor stays, refusing: a process of the session still starting learns from it that the
        // run has gone. The next run sweeps it.
        const std::vector<std::string> left = FolderNames(m_runtime);
        ASSERT_EQ(left.size(), 1u) << ended.output;
        EXPECT_EQ(left[0].rfind("session-anchor", 0), 0u) << left[0];
        const Outcome next =
            hosttesting::RunCommand("env " + Environment() + Run("after-" + std::to_string(signal)));
        EXPECT_EQ(next.exitCode, 0) << next.output;
        EXPECT_EQ(FolderNames(m_runtime), std::vector<std::string>{}) << "the next run swept the anchor";
    }
}

// What a killed run's session left goes when the next run starts; a live run's session files stay.
TEST_F(SessionFilesTest, ANewRunSweepsWhatKilledRunsLeftButNotALiveRunsFiles) {
    const auto killed = HeldRun("killed");
    ASSERT_NE(killed, nullptr);
    ASSERT_EQ(kill(killed->Pid(), SIGKILL), 0);
    killed->Finish();
    const std::vector<std::string> left = FolderNames(m_runtime);
    ASSERT_FALSE(left.empty()) << "a killed run leaves its files";
    const auto live = HeldRun("live");
    ASSERT_NE(live, nullptr);
    std::vector<std::string> liveFiles;
    for (const std::string& name : FolderNames(m_runtime))
        if (std::find(left.begin(), left.end(), name) == left.end()) liveFiles.push_back(name);
    ASSERT_FALSE(liveFiles.empty());

    const Outcome next = hosttesting::RunCommand("env " + Environment() + Run("next"));
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(FolderNames(m_runtime), liveFiles) << "the killed run's files went, the live run's stayed";
    EXPECT_EQ(live->Finish().exitCode, 0);
    EXPECT_EQ(FolderNames(m_runtime), std::vector<std::string>{});
}

// A contact sheet longer than Cairo draws, from the values given or from the default layout of a tall
// composition, failed only after every frame was rendered (or drew its checkerboard for hours): the run
// stops before it renders, naming the sheet.
TEST_F(ScenarioCommandTest, AContactSheetTooLargeToDrawStopsTheRunBeforeItRenders) {
    const struct {
        const char* layout;
        const char* scenario;
        const char* message;
    } cases[] = {
        {"twelve columns of the widest thumbnails",
         R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
             "layers": [{"footage": "plate.png"}], "contact_sheet": {"columns": 12, "thumbnail_width": 4096}})",
         "scenario: contact_sheet: the sheet of 12 frames would be 49248 x 3098 pixels, more than 32767 a "
         "side"},
        {"the default layout of a tall composition",
         R"({"composition": {"width": 1, "height": 30000, "frame_rate": 24, "duration": 0.5},
             "layers": [{"footage": "plate.png"}]})",
         "scenario: contact_sheet: the sheet of 12 frames would be 36 x 90078 pixels, more than 32767 a "
         "side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        WriteText(m_folder.File("sheet.json"), c.scenario);
        const fs::path out = m_folder.File(std::string("out-") + std::to_string(&c - cases));
        const Outcome run = RunHost("run " + Quoted("sheet.json") + " --out '" + out.string() + "'");
        EXPECT_EQ(run.exitCode, 7) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out / "frame_0000.png")) << "stopped before the first frame";
    }
}

// A data file holds no kind of its own: glimmet paint keyed as frame paint, or frame paint shown as glimmet
// paint, was read as the other kind's bytes and the run reported paint that showed as nothing. Each file
// below reads whole as the other kind; its extension names it, and the run stops before it paints.
TEST_F(ScenarioCommandTest, ADataFileOfAnotherKindIsRefusedNamingIt) {
    tavrin::TavrinGlimmetSampleData glimmet;
    glimmet.red = 1, glimmet.alpha = 1;  // green 0: as frame paint, a header announcing no sample
    ASSERT_EQ(
        tavrin::WriteDataFile(m_folder.File("5151.tqg"), aehost::GlimmetPaintPayload(std::span(&glimmet, 1))),
        tavrin::DataFileWriteResult::kWritten);
    // Width 0: as glimmet paint, a header announcing no sample.
    ASSERT_EQ(tavrin::WriteDataFile(m_folder.File("6161.tqf"), aehost::FramePaintPayload(0, 0, {})),
              tavrin::DataFileWriteResult::kWritten);
    const struct {
        const char* effect;
        std::string message;
    } cases[] = {
        {R"({"paint_keyframes": [{"frame": 3, "file": "5151.tqg"}]})",
         "scenario: layers[0].effect.paint_keyframes[0].file: a .tqg data file where a .tqf one goes: " +
             m_folder.File("5151.tqg")},
        {R"({"glimmet_file": "6161.tqf"})",
         "scenario: layers[0].effect.glimmet_file.file: a .tqf data file where a .tqg one goes: " +
             m_folder.File("6161.tqf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        WriteText(m_folder.File("kind.json"),
                  std::string(R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
                      "layers": [{"footage": "plate.png", "effect": )") +
                      c.effect + R"(}], "frames": [3]})");
        const fs::path out = m_folder.File(std::string("out-kind-") + std::to_string(&c - cases));
        const Outcome run = RunHost("run " + Quoted("kind.json") + " --out '" + out.string() + "'");
        EXPECT_EQ(run.exitCode, 7) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out / "frame_0003.png")) << "stopped before the frame";
    }
}

// Guards the run's memory: a paint file announcing a payload a thousand times its size had the reader
// allocate all of it first. The run refuses the file at once, naming it and why.
TEST_F(ScenarioCommandTest, APaintFileAnnouncingMoreThanItsHeaderHoldsIsRefusedNamingIt) {
    std::string bytes = FileBytes(m_folder.File("4242.tqf"));
    const std::int32_t announced = 100 << 20;
    std::memcpy(bytes.data() + 4, &announced, sizeof announced);
    bytes.resize(bytes.size() + (100 << 10), '\0');  // after the stream, ignored; room for the announcement
    std::ofstream(m_folder.File("4242.tqf"), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out"));
    EXPECT_EQ(run.exitCode, 7) << run.output;
    EXPECT_NE(run.output.find("scenario: layers[0].effect.paint_keyframes[0].file: data file announces more "
                              "paint than its header holds: " +
                              m_folder.File("4242.tqf")),
              std::string::npos)
        << run.output;
}

TEST_F(ScenarioCommandTest, WithoutCacheTheDataFolderIsFreshUnderTheOutput) {
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / "cache" / "Daubrix" / "FrameCache" / "4242.tqf"));
}

TEST_F(ScenarioCommandTest, ABadScenarioFailsWithTheFieldNamed) {
    WriteText(m_folder.File("bad.json"), R"({"composition": {"width": 8, "height": 6, "frame_rate": 24,
        "duration": 1}, "layers": [{"footage": "plate.png"}, {"footage": "missing.png"}]})");
    const Outcome run = RunHost("run " + Quoted("bad.json") + " --out " + Quoted("out"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("scenario: layers[1].footage: file not found: ", 0), 0u) << run.output;
    EXPECT_FALSE(fs::exists(fs::path(m_folder.File("out")) / "contact_sheet.png"));
}

TEST_F(ScenarioCommandTest, RunWithoutAnOutputFolderIsAUsageError) {
    const Outcome run = RunHost("run " + Quoted("scenario.json"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("run SCENARIO --out DIR"), std::string::npos);
}

// Each bad command line or scenario ends with its exit code and a message naming the problem.
struct CommandCase {
    const char* fault;
    std::string arguments;
    int exitCode;
    std::string message;  // found in the output
};

TEST_F(ScenarioCommandTest, BadCommandLinesAndScenariosAreRefusedWithTheProblemNamed) {
    const std::string comp =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},)";
    WriteText(m_folder.File("nan.json"),
              comp + R"( "layers": [{"footage": "plate.png", "position": [NaN, 0]}]})");
    WriteText(m_folder.File("comma.json"), comp + "\n" + R"( "layers": [{"footage": "plate.png"},]})");
    WriteText(m_folder.File("quote.json"), comp + "\n" + R"( "layers": [{"footage": "plate.png}]})");
    std::string huge = R"({"composition": {"width": 30000, "height": 30000, "frame_rate": 24, "duration": 0.1,
        "depth": 32}, "layers": [)";
    for (int i = 0; i < 40; ++i) huge += std::string(i ? ", " : "") + R"({"footage": "plate.png"})";
    WriteText(m_folder.File("huge.json"), huge + "]}");
    fs::create_directories(m_folder.File("folder.json"));
    WriteText(m_folder.File("both.json"), comp + R"( "layers": [{"footage": "plate.png", "effect":
        {"paint_keyframes": [{"frame": 1, "time": 0.5, "file": "stroke.tqf"}]}}]})");
    WriteText(m_folder.File("afile"), "not a folder");
    WriteText(m_folder.File("shared.json"), comp + R"( "layers": [{"footage": "plate.png", "effect": {}}],
        "strokes": [{"frame": 1, "brush": {"Tint": 10}, "samples": [[1, 1, 0], [2, 2, 10, 0, 0, 0, 0]]}]})");
    const std::string plugins = DAUBRIX_PLUGIN_DIR;
    const std::string scenario = Quoted("scenario.json"), out = " --out " + Quoted("out");
    const CommandCase cases[] = {
        {"no --out", "run " + scenario, 2, "daubrix-host: run: --out DIR is missing"},
        {"--out without its folder", "run " + scenario + " --out", 2,
         "daubrix-host: run: --out needs a folder"},
        {"unknown option", "run " + scenario + out + " --fast", 2,
         "daubrix-host: run: unknown option '--fast'"},
        {"no scenario", "run", 2, "daubrix-host: run: the scenario file is missing"},
        {"a folder as the scenario", "run " + Quoted("folder.json") + out, 7,
         "folder.json: is a folder, not a scenario file"},
        {"NaN", "run " + Quoted("nan.json") + out, 7, "scenario: line 1, column 128: NaN is no JSON number"},
        {"a trailing comma", "run " + Quoted("comma.json") + out, 7,
         "scenario: line 2, column 38: a trailing comma before ']'"},
        {"a missing closing quote", "run " + Quoted("quote.json") + out, 7,
         "scenario: line 2, column 38: a text without its closing quote"},
        {"frames too large for memory", "run " + Quoted("huge.json") + out, 7,
         "scenario: composition: 30000x30000 at 32 bits needs about "},
        {"a brush value whose name is shared", "run " + Quoted("shared.json") + out, 7,
         "scenario: strokes[0].brush.Tint: the name is shared by positions 26, 75, 82 and 87; give the "
         "position"},
        {"a keyframe with both frame and time", "run " + Quoted("both.json") + out, 7,
         "scenario: layers[0].effect.paint_keyframes[0]: gives both \"frame\" and \"time\": give one of "
         "them"},
        {"--cache naming a file", "run " + scenario + out + " --cache " + Quoted("afile"), 2,
         "daubrix-host: run: --cache '" + m_folder.File("afile") +
             "' is a file, not a folder: " + "give --cache a folder for the plug-ins' data files"},
        {"--out naming a file", "run " + scenario + " --out " + Quoted("afile"), 2,
         "daubrix-host: run: --out '" + m_folder.File("afile") +
             "' is a file, not a folder: " + "give --out a folder for the frames"},
        {"the monitor as the effect", "--plugin " + plugins + "/Daubrix_monitor.so about", 5,
         "Daubrix_monitor.so is not an effect plug-in: it is a general plug-in"},
        {"an import plug-in as the effect",
         "--plugin " + plugins + "/Daubrix_parser_frame.so run " + scenario + out, 5,
         "Daubrix_parser_frame.so is not an effect plug-in: it is a general plug-in"},
    };
    for (const CommandCase& c : cases) {
        const Outcome run = RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.fault << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.fault << ": " << run.output;
        EXPECT_EQ(run.output.find("bad_alloc"), std::string::npos) << c.fault;
        EXPECT_EQ(run.output.find("PiPL"), std::string::npos) << c.fault << ": the host's internals";
    }
}

// The output a person reads: one line per stroke and per frame, frame numbers, undo groups by name.
TEST_F(ScenarioCommandTest, TheRunSaysWhatItWroteFrameByFrame) {
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int frame : {2, 3, 4}) {
        const std::string line = "frame " + std::to_string(frame) + ": " +
                                 (fs::path(m_folder.File("out")) / aehost::FrameFileName(frame, 8)).string();
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("layers[0]: paint keyframe at frame 3, entity 4242"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("contact sheet: "), std::string::npos) << run.output;
}

// The text after `label` up to the line's end in the output; empty when absent.
std::string ValueAfter(const std::string& output, const std::string& label) {
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return "";
    const std::size_t start = at + label.size();
    return output.substr(start, output.find('\n', start) - start);
}

// What the file at `path` holds, as text.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data file that cannot be written after the folder's start-up probe (here a folder stands where the
// stroke's paint file goes): the plug-ins alert the user, and the run prints the alert and fails, rather
// than report success for paint that no file holds.
TEST_F(ScenarioCommandTest, ADataFileThatCannotBeWrittenFailsTheRun) {
    WriteText(m_folder.File("stroke.json"),
              R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
                  "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
                  "strokes": [{"frame": 1, "brush": {"Size": 2, "Paint Mode": "Full Render"},
                               "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
                  "frames": [1]})");
    // A first run names the stroke's paint file: runs of one scenario name it alike.
    const Outcome first = RunHost("run " + Quoted("stroke.json") + " --out " + Quoted("first") + " --cache " +
                                  Quoted("first-data"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string entity = ValueAfter(first.output, "layers[0]: paint keyframe at frame 1, entity ");
    ASSERT_FALSE(entity.empty()) << first.output;
    const fs::path folder = ValueAfter(first.output, "data folder: ");
    const fs::path blocked = fs::path(m_folder.File("data")) /
                             fs::relative(folder, m_folder.File("first-data")) / (entity + ".tqf") /
                             "occupied";
    fs::create_directories(blocked);
    const Outcome run =
        RunHost("run " + Quoted("stroke.json") + " --out " + Quoted("out") + " --cache " + Quoted("data"));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(
        run.output.find("daubrix-host: the plug-ins reported a failure: Daubrix could not write to disk"),
        std::string::npos)
        << run.output;
}

// On a full disk the stroke's paint file and then the saved project were lost, and the run said only that
// the project could not be saved, with an error number. The run names the paint file that was not
// written and why in words, says why the project was not saved, and fails. A disk that refuses to flush
// data files written beside their place (failing_flush.cpp) makes the disk full for the paint file, a
// link to /dev/full where the project goes for the project.
TEST_F(ScenarioCommandTest, AFullDiskNamesThePaintFileItLost) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    WriteText(m_folder.File("saved.json"),
              R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
                  "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
                  "strokes": [{"frame": 1, "brush": {"Size": 2, "Paint Mode": "Full Render"},
                               "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
                  "frames": [1], "steps": ["save"]})");
    const Outcome first = RunHost("run " + Quoted("saved.json") + " --out " + Quoted("first"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string entity = ValueAfter(first.output, "layers[0]: paint keyframe at frame 1, entity ");
    ASSERT_FALSE(entity.empty()) << first.output;
    const fs::path folder = fs::path(m_folder.File("full")) /
                            fs::relative(ValueAfter(first.output, "data folder: "), m_folder.File("first"));
    const fs::path paint = folder / (entity + ".tqf");
    fs::create_directories(folder);
    const fs::path project = fs::path(m_folder.File("full")) / "project.daubrix";
    fs::create_symlink("/dev/full", project);

    const Outcome run = hosttesting::RunCommand(
        std::string(
            "env ASAN_OPTIONS=verify_asan_link_order=0 FAILING_FLUSH_SUFFIX=.part FAILING_FLUSH_ERROR=") +
        std::to_string(ENOSPC) + " LD_PRELOAD=" + FAILING_FLUSH_MODULE + " " + DAUBRIX_BIN_DIR +
        "/daubrix-host run " + Quoted("saved.json") + " --out " + Quoted("full"));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(
        run.output.find("daubrix-host: the plug-ins reported a failure: Daubrix could not write to disk"),
        std::string::npos)
        << run.output;
    EXPECT_NE(
        run.output.find("The data file " + paint.string() + " was not written: no space left on device."),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("saving the project failed with error 512: cannot write " + project.string() +
                              ": no space left on device"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(paint));
}

// A scenario whose one stroke the run stores in a paint file of its data folder, frame 1 rendered; the
// project is saved, so the paint file stays.
constexpr char kStrokeScenario[] =
    R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "brush": {"Size": 2, "Paint Mode": "Full Render"},
                     "samples": [[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]]}],
        "frames": [1], "steps": ["save"]})";

// Guards output folders shared with other users: a link planted where a frame or a paint file is written
// before it takes its place made the run overwrite the file the link pointed at. The run sweeps such links
// away and writes its own files; what they pointed at stays as it was.
TEST_F(ScenarioCommandTest, LinksPlantedBesideTheOutputsAreNeverFollowed) {
    WriteText(m_folder.File("stroke.json"), kStrokeScenario);
    const Outcome first = RunHost("run " + Quoted("stroke.json") + " --out " + Quoted("first"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string entity = ValueAfter(first.output, "layers[0]: paint keyframe at frame 1, entity ");
    ASSERT_FALSE(entity.empty()) << first.output;
    const fs::path out = m_folder.File("planted");
    const fs::path folder =
        out / fs::relative(ValueAfter(first.output, "data folder: "), m_folder.File("first"));
    const fs::path paint = folder / (entity + ".tqf");
    fs::create_directories(folder);
    const fs::path victim = m_folder.File("victim.txt");
    WriteText(victim.string(), "another user's file");
    fs::create_symlink(victim, out / "frame_0001.png.saving");
    fs::create_symlink(victim, tavrin::DataFileTempPath(paint.string()));

    const Outcome run = RunHost("run " + Quoted("stroke.json") + " --out " + Quoted("planted"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FileText(victim), "another user's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "frame_0001.png")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paint)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "frame_0001.png.saving")));
}

// A link where a frame goes is followed only when it is the user's own: one that another user planted is
// replaced by the frame, and the file it pointed at stays as it was.
TEST_F(ScenarioCommandTest, ALinkOfAnotherUserWhereAFrameGoesIsReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user";
    const fs::path out = m_folder.File("foreign");
    fs::create_directories(out);
    const fs::path victim = m_folder.File("victim.txt");
    WriteText(victim.string(), "another user's file");
    fs::create_symlink(victim, out / "frame_0002.png");
    ASSERT_EQ(lchown((out / "frame_0002.png").c_str(), 4242, 4242), 0);
    const Outcome run = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("foreign"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FileText(victim), "another user's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "frame_0002.png")));
}

// A stroke whose brush never reaches its layer paints nothing, and the run says why; one that crosses the
// layer says nothing of the kind.
TEST_F(ScenarioCommandTest, AStrokeWhollyOutsideItsLayerSaysItPaintedNothing) {
    const std::string scenario =
        R"({"composition": {"width": 64, "height": 36, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [20, 10], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "brush": {"Size": 4, "Paint Mode": "Full Render"},
                     "samples": [[@, 13, 0], [40, 13, 40], [40, 13, 60, 0, 0, 0, 0]]}],
        "frames": [1]})";
    const std::string off =
        "daubrix-host: note: strokes[0]: painted nothing: the stroke lies wholly outside its layer";
    // The layer covers x 20 to 28: from x 36 the brush never comes near it; from x 10 it crosses it between
    // two samples.
    for (const char* start : {"36", "10"}) {
        const Outcome run = RunFilledIn(scenario, start);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find(off) != std::string::npos, start == std::string("36")) << run.output;
    }
}

// Option and Shift pick the clone source from the composition; the stroke after it clones from there. With
// "Paint on Transparent" on the composition holds only paint, so the source is transparent and the clone
// stroke paints nothing: the run says why. Over the footage it paints and says nothing of the kind.
TEST_F(ScenarioCommandTest, ACloneStrokeFromATransparentSourceSaysItPaintedNothing) {
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0],
                    "effect": {"params": {"Render Paint": 2, "Paint on Transparent": @}}}],
        "strokes": [{"frame": 1, "modifiers": ["option", "shift"], "samples": [[1, 1, 0], [1, 1, 40, 0, 0, 0, 0]]},
                    {"frame": 1, "brush": {"Size": 2, "Paint Mode": "Full Render"},
                     "samples": [[4, 3, 0], [6, 3, 40], [6, 3, 60, 0, 0, 0, 0]]}],
        "frames": [1]})";
    const std::string why = "The clone stroke painted nothing: its source is transparent.";
    for (const char* onTransparent : {"1", "0"}) {
        const Outcome run = RunFilledIn(scenario, onTransparent);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find(why) != std::string::npos, onTransparent == std::string("1")) << run.output;
    }
}

// A stroke whose brush the effect refuses (its opacity or alpha 0, from the panel's reply or the brush
// values) paints nothing and makes no undo step: the run names it in a note with what the host can tell of
// why and does not report it as painted. The two strokes before it are painted, the second one inside the
// first one's merge time, which continues the first one's undo step.
TEST_F(ScenarioCommandTest, AStrokeTheEffectRefusesIsNamedAndNotCountedAsPainted) {
    WriteText(
        m_folder.File("loud.json"),
        R"({"Main_Opacity": "loud", "Main_Flow": 100, "BrushTipShape_Size": 2, "Transfer_Opacity": 100})");
    const std::string scenario =
        R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
        "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
        "strokes": [{"frame": 1, "brush": {"Size": 2, "Paint Mode": "Fast Preview", "Stroke Merge Time": 0.6},
                     "samples": [[1, 1, 0], [6, 1, 40], [6, 1, 60, 0, 0, 0, 0]]},
                    {"frame": 1, "brush": {"Size": 2, "Paint Mode": "Fast Preview", "Stroke Merge Time": 0.6},
                     "samples": [[1, 3, 0], [6, 3, 40], [6, 3, 60, 0, 0, 0, 0]]},
                    {"frame": 1, @, "samples": [[1, 5, 0], [6, 5, 40], [6, 5, 60, 0, 0, 0, 0]]}],
        "frames": [1]})";
    struct Case {
        const char* refusing;
        const char* why;
    };
    const Case cases[] = {
        {R"("panel_reply": "loud.json")", R"(the brush's "Opacity" (16) is 0)"},
        {R"("brush": {"16": 0})", R"(the brush's "Opacity" (16) is 0)"},
        {R"("brush": {"Alpha": 0})", R"(the brush's "Alpha" (23) is 0)"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunFilledIn(scenario, c.refusing);
        const std::string context = std::string(c.refusing) + "\n" + run.output;
        ASSERT_EQ(run.exitCode, 0) << context;
        for (const char* painted : {"strokes[0]: painted at frame 1", "strokes[1]: painted at frame 1"})
            EXPECT_NE(run.output.find(painted), std::string::npos) << context;
        EXPECT_NE(
            run.output.find("strokes[2]: refused by the effect at frame 1 on layers[0], 3 samples, 1 press"),
            std::string::npos)
            << context;
        EXPECT_EQ(run.output.find("strokes[2]: painted at"), std::string::npos) << context;
        const std::string note = std::string("daubrix-host: note: strokes[2]: ") + aehost::kRefusedNote +
                                 "; likely why: " + c.why + "\n";
        EXPECT_NE(run.output.find(note), std::string::npos) << context;
        EXPECT_EQ(run.output.find("note: strokes[1]"), std::string::npos) << context;
        EXPECT_EQ(run.output.find("note: strokes[0]"), std::string::npos) << context;
        // One undo step for the two painted strokes.
        EXPECT_NE(run.output.find(R"("Daubrix Stroke")"), std::string::npos) << context;
        EXPECT_EQ(run.output.find(R"("Daubrix Stroke" x)"), std::string::npos) << context;
    }
}

// What the run writes to a terminal it has for its output, as a person sees it.
Outcome RunHostOnATerminal(const std::vector<std::string>& arguments) {
    const std::string program = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return outcome;
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::array<char, 512> buffer;
    for (ssize_t got; (got = read(terminal, buffer.data(), buffer.size())) > 0;)
        outcome.output.append(buffer.data(), std::size_t(got));  // ends with EIO once the run has closed it
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// On a terminal the run shows how many of its frames it has written; into a pipe it writes its report only.
TEST_F(ScenarioCommandTest, ProgressShowsOnATerminalOnly) {
    const Outcome shown =
        RunHostOnATerminal({"run", m_folder.File("scenario.json"), "--out", m_folder.File("out")});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    for (const char* progress : {"rendered 1 of 3 frames", "rendered 3 of 3 frames"})
        EXPECT_NE(shown.output.find(progress), std::string::npos) << shown.output;
    const Outcome piped = RunHost("run " + Quoted("scenario.json") + " --out " + Quoted("piped"));
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(piped.output.find("rendered "), std::string::npos) << piped.output;
}

TEST(DemoAssetsCommand, HelpAndErrorsAreAnswered) {
    const std::string program = std::string(DAUBRIX_BIN_DIR) + "/daubrix-demo-assets";
    const auto run = [&](const std::string& args) {
        Outcome outcome;
        FILE* pipe = popen((program + " " + args + " 2>&1").c_str(), "r");
        std::array<char, 512> buffer;
        while (pipe != nullptr && std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
            outcome.output += buffer.data();
        const int status = pipe != nullptr ? pclose(pipe) : -1;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    };
    const Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("usage: daubrix-demo-assets DIR"), std::string::npos) << help.output;
    const Outcome unknown = run("--fast");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("unknown option '--fast'"), std::string::npos) << unknown.output;
    // A file where the folder should be: named, not thrown out of main.
    aehost::testing::Scratch folder;
    WriteText(folder.File("taken"), "a file");
    const Outcome blocked = run("'" + folder.File("taken") + "/assets'");
    EXPECT_EQ(blocked.exitCode, 1) << blocked.output;
    EXPECT_NE(blocked.output.find("daubrix-demo-assets: cannot make "), std::string::npos) << blocked.output;
    const Outcome written = run("'" + folder.File("assets") + "'");
    EXPECT_EQ(written.exitCode, 0) << written.output;
    EXPECT_TRUE(fs::exists(fs::path(folder.File("assets")) / "1001.tqf"));
    EXPECT_EQ(run("--glue").exitCode, 2) << "the glue example needs its folder";
    const Outcome glue = run("--glue '" + folder.File("glue") + "'");
    EXPECT_EQ(glue.exitCode, 0) << glue.output;
    for (const char* name : {"card_0005.png", "uv_0005.png", "id_0005.png"}) {
        EXPECT_TRUE(fs::exists(fs::path(folder.File("glue")) / name)) << name;
    }
    const Outcome glueBlocked = run("--glue '" + folder.File("taken") + "/glue'");
    EXPECT_EQ(glueBlocked.exitCode, 1) << glueBlocked.output;
}

// A FIFO where a picture goes would hold the program at its write forever: it stops at once, naming it.
TEST(DemoAssetsCommand, AFifoWhereAPictureGoesIsNamed) {
    aehost::testing::Scratch folder;
    for (const auto& [option, name] : {std::pair{"", "plate.png"}, std::pair{"--glue ", "uv_0003.png"}}) {
        const fs::path out = fs::path(folder.File(std::string("piped-") + name));
        fs::create_directories(out);
        ASSERT_EQ(mkfifo((out / name).c_str(), 0600), 0);
        const Outcome run = hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-demo-assets " +
                                                    option + "'" + out.string() + "'");
        EXPECT_EQ(run.exitCode, 1) << name << "\n" << run.output;
        EXPECT_NE(run.output.find((out / name).string() + ": is a FIFO, not a file"), std::string::npos)
            << run.output;
    }
}

// Guards a demo folder shared with other users: links planted where a paint file and a picture are
// written before they take their place are never followed; the files they point at stay as they were.
TEST(DemoAssetsCommand, LinksPlantedBesideTheAssetsAreNeverFollowed) {
    aehost::testing::Scratch folder;
    const fs::path out = folder.File("assets");
    fs::create_directories(out);
    const fs::path victim = folder.File("victim.txt");
    WriteText(victim.string(), "another user's file");
    fs::create_symlink(victim, out / "1001.tqf.part");
    fs::create_symlink(victim, out / "plate.png.saving");
    const Outcome run =
        hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-demo-assets '" + out.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FileText(victim), "another user's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "1001.tqf")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "plate.png")));
}

}  // namespace

namespace {

// The part of a scenario before "layers", and a layer with the plate and its effect.
constexpr char kComposition[] =
    R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5}, )";

std::string WithLayer(const std::string& layerFields, const std::string& rest = "") {
    return std::string(kComposition) + R"("layers": [{"footage": "plate.png")" + layerFields + "}]" + rest +
           "}";
}

std::string WithStrokeReply(const std::string& reply) {
    return WithLayer(R"(, "effect": {})", R"(, "strokes": [{"frame": 1, "panel_reply": ")" + reply +
                                              R"(", "samples": [[1, 1, 0], [2, 2, 10, 0, 0, 0, 0]]}])");
}

// Every number JSON allows is read as written, exponents included.
TEST_F(ScenarioCommandTest, NumbersWithExponentsAreReadAsWritten) {
    WriteText(m_folder.File("exponents.json"),
              R"({"composition": {"width": 8e0, "height": 0.6E1, "frame_rate": 2.4e+1, "duration": 5e-1},
                  "layers": [{"footage": "plate.png", "position": [0e0, 2.0e-0],
                              "effect": {"params": {"Render Paint": 2E0}}}],
                  "frames": [1e0, 4]})");
    const Outcome run = RunHost("run " + Quoted("exponents.json") + " --out " + Quoted("out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : {"frame_0001.png", "frame_0004.png"})
        EXPECT_TRUE(fs::exists(fs::path(m_folder.File("out")) / name)) << name << "\n" << run.output;
}

// What is not JSON, a number no double holds and a key given twice stop the run at their place.
TEST_F(ScenarioCommandTest, JsonFaultsAreNamedWithTheirPlace) {
    const std::pair<std::string, std::string> cases[] = {
        {WithLayer(R"(, "position": [1e400, 0])"), "layers[0].position[0]: 1e400 is out of range"},
        {WithLayer(R"(, "position": [-1E+999, 0])"), "layers[0].position[0]: -1E+999 is out of range"},
        {WithLayer(R"(, "position": [Infinity, 0])"), "line 1, column 128: Infinity is no JSON number"},
        {WithLayer(R"(, "position": [0, -Infinity])"), "line 1, column 132: -Infinity is no JSON number"},
        {R"({"composition": {"width": 8, "height": 6, "width": 9, "frame_rate": 24, "duration": 0.5},
            "layers": [{"footage": "plate.png"}]})",
         "scenario: line 1, column 43: composition.width is given twice"},
        {WithLayer(R"(, "effect": {"params": {"Size": 4, "Size": 5}})"),
         "layers[0].effect.params.Size is given twice"},
    };
    for (const auto& [text, message] : cases) {
        WriteText(m_folder.File("fault.json"), text);
        const Outcome run = RunHost("run " + Quoted("fault.json") + " --out " + Quoted("out"));
        EXPECT_EQ(run.exitCode, 7) << text << "\n" << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
    }
}

// A FIFO, a device or a folder named as a scenario or as a file it names ends the run at once with an
// error: nothing is opened that would wait for a writer or never end.
TEST_F(ScenarioCommandTest, FilesThatAreNotFilesAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo(m_folder.File("pipe").c_str(), 0600), 0);
    fs::create_directories(m_folder.File("folder"));
    struct Case {
        std::string scenario;  // a path, or the text of scenario.json
        std::string message;
    };
    const Case cases[] = {
        {m_folder.File("pipe"), "pipe: is a FIFO, not a scenario file"},
        {"/dev/zero", "scenario: /dev/zero: is a device, not a scenario file"},
        {"/dev/urandom", "scenario: /dev/urandom: is a device, not a scenario file"},
        {WithLayer("").replace(WithLayer("").find("plate.png"), 9, "pipe"),
         "scenario: layers[0].footage: is a FIFO, not a file: "},
        {WithLayer("").replace(WithLayer("").find("plate.png"), 9, "/dev/zero"),
         "scenario: layers[0].footage: is a device, not a file: /dev/zero"},
        {WithLayer(R"(, "effect": {"paint_keyframes": [{"frame": 1, "file": "folder"}]})"),
         "scenario: layers[0].effect.paint_keyframes[0].file: is a folder, not a file: "},
        {WithLayer(R"(, "effect": {"glimmet_file": "pipe"})"),
         "scenario: layers[0].effect.glimmet_file: is a FIFO, not a file: "},
        {WithStrokeReply("pipe"), "scenario: strokes[0].panel_reply: is a FIFO, not a file: "},
        {WithStrokeReply("/dev/urandom"),
         "scenario: strokes[0].panel_reply: is a device, not a file: /dev/urandom"},
    };
    for (const Case& c : cases) {
        std::string path = c.scenario;
        if (c.scenario.front() == '{') {
            WriteText(m_folder.File("named.json"), c.scenario);
            path = m_folder.File("named.json");
        }
        const Outcome run = RunHost("run '" + path + "' --out " + Quoted("out"));
        EXPECT_EQ(run.exitCode, 7) << c.scenario << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.message << "\n" << run.output;
    }
}

// Runs name their paint after the run's timeline, so two scenarios whose strokes keep the same times name
// their paint alike. `saved.json` paints and saves; `unsaved.json` paints elsewhere and does not save, so
// at its end it deletes the paint files it wrote.
class DataFolderTest : public ScenarioCommandTest {
  protected:
    void SetUp() override {
        ScenarioCommandTest::SetUp();
        WriteStroke("saved.json", R"([[1, 1, 0], [6, 4, 40], [6, 4, 60, 0, 0, 0, 0]])",
                    R"(, "steps": ["save"])");
        WriteStroke("unsaved.json", R"([[1, 4, 0], [6, 1, 40], [6, 1, 60, 0, 0, 0, 0]])", "");
    }
    void WriteStroke(const std::string& name, const std::string& samples, const std::string& steps) const {
        WriteText(m_folder.File(name),
                  R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
                      "layers": [{"footage": "plate.png", "position": [0, 0], "effect": {"params": {"Render Paint": 2}}}],
                      "strokes": [{"frame": 1, "brush": {"Size": 2, "Paint Mode": "Full Render"}, "samples": )" +
                      samples + "}], \"frames\": [1]" + steps + "}");
    }
    // Runs `scenario` with the folders of `folders` (" --out ... [--cache ...]").
    Outcome Run(const std::string& scenario, const std::string& folders) const {
        return RunHost("run " + Quoted(scenario) + folders);
    }
    // The data file of the paint keyframe a run reported, in the data folder it reported.
    static fs::path PaintFileOf(const Outcome& run) {
        const std::string entity = ValueAfter(run.output, "layers[0]: paint keyframe at frame 1, entity ");
        return fs::path(ValueAfter(run.output, "data folder: ")) / (entity + ".tqf");
    }
    std::string Folders(const std::string& out, const std::string& cache = "") const {
        return " --out " + Quoted(out) + (cache.empty() ? "" : " --cache " + Quoted(cache));
    }
};

// The second scenario would write over the first one's paint file and delete it at its end, and the
// project the first run saved would open without its paint: it is refused before anything loads, naming
// the folder and the option that gives it another, and the first run's paint, frame and project stay.
TEST_F(DataFolderTest, AnotherScenarioIsRefusedTheDataFolderOfARunThatSaved) {
    const struct {
        const char* folders;
        std::string first, second, option;
    } cases[] = {
        {"--cache given", Folders("first", "data"), Folders("second", "data"),
         "give it another --cache folder"},
        {"under one --out", Folders("shared"), Folders("shared"),
         "give it another --out folder (or a --cache folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders);
        const Outcome first = Run("saved.json", c.first);
        ASSERT_EQ(first.exitCode, 0) << first.output;
        const fs::path paint = PaintFileOf(first);
        const fs::path out = fs::path(ValueAfter(first.output, "frame 1: ")).parent_path();
        const std::vector<std::string> saved = {FileBytes(paint), FileBytes(out / "frame_0001.png"),
                                                FileBytes(out / "project.daubrix")};
        ASSERT_FALSE(saved[0].empty()) << "the saved paint is in " << paint;
        ASSERT_FALSE(saved[2].empty()) << "the project is saved in " << out;

        const Outcome second = Run("unsaved.json", c.second);
        EXPECT_EQ(second.exitCode, 2) << second.output;
        EXPECT_NE(second.output.find("daubrix-host: the data folder " + paint.parent_path().string() +
                                     " holds paint files that runs of this scenario did not write"),
                  std::string::npos)
            << second.output;
        EXPECT_NE(second.output.find(c.option), std::string::npos) << second.output;
        EXPECT_EQ(second.output.find("strokes[0]"), std::string::npos) << "nothing played";
        EXPECT_TRUE(saved == std::vector<std::string>({FileBytes(paint), FileBytes(out / "frame_0001.png"),
                                                       FileBytes(out / "project.daubrix")}))
            << "the first run's paint, frame and project are as it left them";
    }
}

// A rerun of the scenario into its own data folder names its paint as before and writes the same bytes,
// as `make demo` does run after run.
TEST_F(DataFolderTest, ARerunOfTheScenarioIntoItsDataFolderWritesTheSameBytes) {
    const Outcome first = Run("saved.json", Folders("first", "data"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const fs::path folder = PaintFileOf(first).parent_path();
    const std::vector<std::string> names = FolderNames(folder);
    const std::vector<std::string> files = FolderFileBytes(folder);
    const std::string frame = FileBytes(fs::path(m_folder.File("first")) / "frame_0001.png");
    for (const char* out : {"again", "first"}) {
        SCOPED_TRACE(out);
        const Outcome rerun = Run("saved.json", Folders(out, "data"));
        ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
        EXPECT_EQ(PaintFileOf(rerun), PaintFileOf(first));
        EXPECT_EQ(FolderNames(folder), names);
        EXPECT_TRUE(FolderFileBytes(folder) == files) << "the data files are the first run's, byte for byte";
        EXPECT_TRUE(FileBytes(fs::path(m_folder.File(out)) / "frame_0001.png") == frame);
    }
}

// A folder whose paint files no run marked (a folder of an earlier build, paint copied in by hand) is
// refused as well; one without paint files takes any scenario, and is its folder from then on.
TEST_F(DataFolderTest, AFolderWithoutPaintChangesHandsAndUnmarkedPaintIsKept) {
    const Outcome unsaved = Run("unsaved.json", Folders("unsaved", "data"));
    ASSERT_EQ(unsaved.exitCode, 0) << unsaved.output;
    const fs::path folder = ValueAfter(unsaved.output, "data folder: ");
    ASSERT_TRUE(FolderNames(folder).empty()) << "the paint of a run that did not save is gone at its end";

    const Outcome saved = Run("saved.json", Folders("saved", "data"));
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    const fs::path paint = PaintFileOf(saved);
    const std::string bytes = FileBytes(paint);
    ASSERT_FALSE(bytes.empty()) << paint;

    ASSERT_TRUE(fs::remove(fs::path(m_folder.File("data")) / aehost::kDataFolderMarkerName));
    for (const char* scenario : {"unsaved.json", "saved.json"}) {
        SCOPED_TRACE(scenario);
        const Outcome refused = Run(scenario, Folders("refused", "data"));
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find("give it another --cache folder"), std::string::npos) << refused.output;
        EXPECT_EQ(FileBytes(paint), bytes);
    }
    // A run without the effect writes no paint, so it can lose none: it is not held to the folder.
    WriteText(m_folder.File("footage.json"),
              R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.25},
                  "layers": [{"footage": "plate.png"}], "frames": [1]})");
    const Outcome footage = Run("footage.json", Folders("footage", "data"));
    EXPECT_EQ(footage.exitCode, 0) << footage.output;
    EXPECT_EQ(FileBytes(paint), bytes);
}

// Paint the scenario keys is copied into the data folder under its own name; another scenario that keys
// the same file may use the folder, one that keys other paint under that name is refused, and the copy
// stays as it was.
TEST_F(DataFolderTest, AnotherScenarioKeyingOtherPaintUnderTheSameNameIsRefused) {
    tavrin::TavrinFrameSampleData sample;
    sample.alpha = 1, sample.x = 5, sample.y = 1, sample.paintWeight = 1;
    fs::create_directories(m_folder.File("other"));
    ASSERT_EQ(tavrin::WriteDataFile(m_folder.File("other/4242.tqf"),
                                    aehost::FramePaintPayload(8, 6, std::span(&sample, 1))),
              tavrin::DataFileWriteResult::kWritten);
    const std::string keyed = R"({"composition": {"width": 8, "height": 6, "frame_rate": 24, "duration": 0.5},
        "layers": [{"footage": "plate.png", "effect": {"paint_keyframes": [{"frame": 3, "file": "@"}]}}],
        "frames": [3]})";
    const auto write = [&](const std::string& name, const std::string& file) {
        std::string text = keyed;
        WriteText(m_folder.File(name), text.replace(text.find('@'), 1, file));
    };
    write("same.json", "4242.tqf");
    write("other.json", "other/4242.tqf");
    const Outcome first = Run("scenario.json", Folders("first", "keyed"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const fs::path copy = fs::path(ValueAfter(first.output, "data folder: ")) / "4242.tqf";
    ASSERT_EQ(FileBytes(copy), FileBytes(m_folder.File("4242.tqf")));

    EXPECT_EQ(Run("same.json", Folders("same", "keyed")).exitCode, 0) << "the same paint, copied again";
    const Outcome other = Run("other.json", Folders("other-out", "keyed"));
    EXPECT_EQ(other.exitCode, 2) << other.output;
    EXPECT_NE(other.output.find("holds paint files that runs of this scenario did not write"),
              std::string::npos)
        << other.output;
    EXPECT_EQ(FileBytes(copy), FileBytes(m_folder.File("4242.tqf")));
}

using hosttesting::FolderHolder;

// Two runs at once into one folder mixed their frames, projects and paint and both ended with 0. A run
// into a folder another run holds (the output folder, or the data root of its --cache) is refused at once,
// naming the folder, and leaves the folder as it was; once the other run is gone, killed as it may be,
// the folder takes the run.
TEST_F(DataFolderTest, AFolderAnotherRunHoldsIsRefusedUntilThatRunEnds) {
    const struct {
        const char* held;
        std::string folders, message, option;
    } cases[] = {
        {"shared-out", Folders("shared-out"), "the output folder ", "give it another --out folder"},
        {"shared-data", Folders("own-out", "shared-data"), "the data root ",
         "give it another --cache folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        const fs::path held = m_folder.File(c.held);
        fs::create_directories(held);
        WriteText((held / "frame_0001.png").string(), "the other run's frame");
        FolderHolder other(held.string());
        ASSERT_TRUE(other.Held());
        const std::vector<std::string> before = FolderFileBytes(held);

        const Outcome refused = Run("saved.json", c.folders);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(
            refused.output.find("daubrix-host: " + c.message + held.string() + " is in use by another run"),
            std::string::npos)
            << refused.output;
        EXPECT_NE(refused.output.find(c.option), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("strokes[0]"), std::string::npos) << "nothing played";
        EXPECT_EQ(FolderNames(held), std::vector<std::string>{"frame_0001.png"});
        EXPECT_TRUE(FolderFileBytes(held) == before) << "nothing of the refused run in the folder";

        other.Kill();
        const Outcome after = Run("saved.json", c.folders);
        EXPECT_EQ(after.exitCode, 0) << after.output;
    }
}

// A run refused a folder took back every folder it had found missing, also one another run had made and
// held in between: the holder lost its frames and paint. Here the run is held as it makes the folder
// (paused_call.cpp), the other run makes and holds it then, and the refused run leaves it as it is.
TEST_F(DataFolderTest, ARefusedRunLeavesAFolderAnotherRunMadeInBetween) {
    const struct {
        const char* made;
        std::string folders;
    } cases[] = {
        {"made-out", Folders("made-out")},
        {"made-data", Folders("own-made-out", "made-data")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const fs::path made = m_folder.File(c.made);
        hosttesting::PausedRun refused(
            PAUSED_CALL_MODULE, "DAUBRIX_PAUSE_MKDIR='" + made.string() + "'",
            m_folder.File(std::string("gate-") + c.made),
            std::string(DAUBRIX_BIN_DIR) + "/daubrix-host run " + Quoted("saved.json") + c.folders);
        ASSERT_TRUE(refused.AwaitPause());
        fs::create_directories(made);
        WriteText((made / "frame_0001.png").string(), "the other run's frame");
        FolderHolder other(made.string());
        const Outcome run = refused.Finish();
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(made.string() + " is in use by another run"), std::string::npos)
            << run.output;
        ASSERT_TRUE(fs::is_directory(made)) << "the refused run removed the other run's folder";
        EXPECT_EQ(FolderNames(made), std::vector<std::string>{"frame_0001.png"});
    }
}

}  // namespace

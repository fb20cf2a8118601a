// daubrix-host as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandRun.h"
#include "FileSizeLimit.h"
#include "FolderNames.h"
#include "PenHelperTestKit.h"
#include "TabletClient.h"
#include "UiSnapshotPictures.h"
#include "aehost/ImageFiles.h"
#include "macos/Session.h"
#include "macos/Workspace.h"

namespace {

// Past the effect's wait for a tablet server it launched.
constexpr std::chrono::milliseconds kBeyondTheEffectsWait{
    static_cast<long long>(kTabletServerStartLimitSeconds * 1000) + 1000};

struct HostRun {
    int status;
    std::string output;
};

// `environment`, when given, is one NAME=value entry the command runs with.
HostRun RunHost(const std::string& args, const std::string& environment = "") {
    const std::string command =
        environment + " " + std::string(DAUBRIX_BIN_DIR) + "/daubrix-host " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A fresh plug-in folder of this process's own holding a copy of the effect (other build trees use the
// same temporary folder).
std::filesystem::path PluginFolderWithTheEffect(const std::string& name) {
    const std::filesystem::path plugins =
        std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
    std::filesystem::remove_all(plugins);
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(DAUBRIX_PLUGIN_DIR "/Daubrix.so", plugins / "Daubrix.so");
    return plugins;
}

TEST(DaubrixHost, AboutPrintsTheEffectsTextAndVersion) {
    const HostRun run = RunHost("about");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "Daubrix, v2.1.2\nBuild: 20190102_175146\n"
              "This plug-in is awesome. It excerts awesomeness onto your footage.\n"
              "declared version: 0x108402\n");
}

TEST(DaubrixHost, CommandLineTable) {
    struct Case {
        const char* args;
        int status;
        const char* contains;
    };
    const Case cases[] = {
        {"--version", 0, "daubrix-host 2.1.2"},
        {"--help", 0, "usage: daubrix-host"},
        {"", 2, "usage: daubrix-host"},
        {"paint", 2, "usage: daubrix-host"},
        {"paint", 2, "daubrix-host: unknown command 'paint'"},
        {"--frob info x.project", 2, "daubrix-host: unknown option '--frob'"},
        {"info", 2, "daubrix-host: info: wrong number of arguments"},
        {"about now", 2, "daubrix-host: about: wrong number of arguments"},
        {"ui-snapshot", 2, "daubrix-host: ui-snapshot: wrong number of arguments"},
        {"--plugin", 2, "daubrix-host: --plugin needs the path of the plug-in"},
        {"--plugin /nonexistent/Daubrix.so about", 5, "cannot load /nonexistent/Daubrix.so"},
        {"--plugin " DAUBRIX_PLUGIN_DIR "/Daubrix.so about", 0, "declared version: 0x108402"},
        {"new-project /nonexistent/x.project abc", 2,
         "new-project: LAYERS must be a whole number from 1 to 64, not 'abc'"},
        {"new-project /nonexistent/x.project 2x", 2, "not '2x'"},
        {"new-project /nonexistent/x.project 0", 2, "not '0'"},
        {"new-project /nonexistent/x.project 65", 2, "not '65'"},
        {"new-project /nonexistent/x.project -1", 2, "not '-1'"},
    };
    for (const Case& c : cases) {
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.contains), std::string::npos) << c.args << "\n" << run.output;
    }
}

// The parameter list says how each parameter is set; a layer parameter names a layer by its index.
TEST(DaubrixHost, ParamsSaysHowALayerParameterIsSet) {
    const HostRun run = RunHost("params");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"Glimmet Pass", "Glimmet ID", "Live Glimmet Layer"}) {
        const std::size_t at = run.output.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        const std::string row = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_NE(row.find(R"({"layer": N})"), std::string::npos) << row;
    }
}

// Every default the list shows is a value a scenario may give: a slider's lies inside its range ("Frame
// Step" declares 0 below its minimum 1, and a new instance holds 1).
TEST(DaubrixHost, ParamsShowsDefaultsInsideTheirRanges) {
    const HostRun run = RunHost("params");
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream rows(run.output);
    std::string row;
    int sliders = 0;
    double frameStep = -1;
    while (std::getline(rows, row)) {
        // pos, name (up to 32 wide), type, range "low to high", default.
        if (row.size() < 38) continue;
        std::istringstream rest(row.substr(38));
        std::string type, to;
        double low = 0, high = 0, fallback = 0;
        if (!(rest >> type) || (type != "slider" && type != "float")) continue;
        ASSERT_TRUE(rest >> low >> to >> high >> fallback) << row;
        EXPECT_LE(low, fallback) << row;
        EXPECT_GE(high, fallback) << row;
        if (row.find("Frame Step") != std::string::npos) frameStep = fallback;
        ++sliders;
    }
    EXPECT_GT(sliders, 50);
    EXPECT_EQ(frameStep, 1) << run.output;
}

// Each command runs in a fresh process: every reopen is a new session of the effect.
TEST(DaubrixHost, ProjectSurvivesSaveReopenDuplicateAndRemove) {
    // A name of this process's own: runs from other build trees use the same temporary folder.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("daubrix_host_test_" + std::to_string(getpid()) + ".dbxproj"))
                                 .string();
    const HostRun created = RunHost("new-project " + file + " 2");
    ASSERT_EQ(created.status, 0) << created.output;
    EXPECT_EQ(created.output, "saved 2 instances to " + file + "\n");
    const HostRun duplicated = RunHost("duplicate " + file);
    ASSERT_EQ(duplicated.status, 0) << duplicated.output;
    const HostRun listed = RunHost("info " + file);
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output,
              "layers[0] (layer 2) effect 0: 117 parameters, sequence data 192 bytes\n"
              "layers[0] (layer 2) effect 1: 117 parameters, sequence data 192 bytes\n"
              "layers[1] (layer 1) effect 0: 117 parameters, sequence data 192 bytes\n");
    ASSERT_EQ(RunHost("remove " + file).status, 0);
    EXPECT_EQ(RunHost("info " + file).output,
              "layers[0] (layer 2) effect 0: 117 parameters, sequence data 192 bytes\n"
              "layers[0] (layer 2) effect 1: 117 parameters, sequence data 192 bytes\n");
    ASSERT_EQ(RunHost("remove " + file).status, 0);
    ASSERT_EQ(RunHost("remove " + file).status, 0);
    for (const char* command : {"duplicate", "remove"}) {
        const HostRun none = RunHost(std::string(command) + " " + file);
        EXPECT_EQ(none.status, 3) << none.output;
        EXPECT_EQ(none.output, "daubrix-host: " + std::string(command) + ": " + file +
                                   " holds no instance of the effect\n");
    }
    std::filesystem::remove(file);
    const HostRun missing = RunHost("info " + file);
    EXPECT_EQ(missing.status, 6) << missing.output;
    EXPECT_NE(missing.output.find("not a project file"), std::string::npos) << missing.output;
}

// A FIFO, a device or a folder named as a project is refused without being opened.
TEST(DaubrixHost, AProjectThatIsNoFileIsRefusedAtOnce) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("daubrix_host_fifo_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "pipe.project").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {(folder / "pipe.project").string(), "(is a FIFO, not a project file)"},
        {"/dev/zero", "not a project file: /dev/zero (is a device, not a project file)"},
        {folder.string(), "(is a folder, not a project file)"},
    };
    for (const auto& [path, message] : cases) {
        const hosttesting::CommandOutcome run =
            hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-host info '" + path + "'");
        EXPECT_EQ(run.exitCode, 6) << path << "\n" << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
    }
    std::filesystem::remove_all(folder);
}

// A project is never written into a FIFO (the write would wait for a reader forever) nor a folder; a
// save that succeeds leaves no file of its own beside the project, and one through a link keeps the link.
TEST(DaubrixHost, AProjectIsSavedOnlyIntoAFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("daubrix_host_save_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "taken");
    ASSERT_EQ(mkfifo((folder / "pipe.project").c_str(), 0600), 0);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder / "pipe.project", ": is a FIFO, not a project file"},
        {folder / "taken", ": is a folder, not a project file"},
    };
    for (const auto& [path, message] : cases) {
        const hosttesting::CommandOutcome run = hosttesting::RunCommand(
            std::string(DAUBRIX_BIN_DIR) + "/daubrix-host new-project '" + path.string() + "'");
        EXPECT_EQ(run.exitCode, 6) << path << "\n" << run.output;
        EXPECT_NE(run.output.find("cannot write " + path.string() + message), std::string::npos)
            << run.output;
    }
    const std::filesystem::path file = folder / "saved.project";
    const HostRun saved = RunHost("new-project '" + file.string() + "'");
    EXPECT_EQ(saved.status, 0) << saved.output;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 3u) << "the FIFO, the folder and the project alone";
    // Saved through a link, the linked project takes the change and the link stays a link.
    const std::filesystem::path link = folder / "link.project";
    std::filesystem::create_symlink(file, link);
    EXPECT_EQ(RunHost("duplicate '" + link.string() + "'").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(RunHost("info '" + file.string() + "'").output,
              "layers[0] (layer 1) effect 0: 117 parameters, sequence data 192 bytes\n"
              "layers[0] (layer 1) effect 1: 117 parameters, sequence data 192 bytes\n");
    std::filesystem::remove_all(folder);
}

// A project cut short inside a line is refused, naming the line: what the line still holds (half of the
// sequence data, here) must not read as the whole.
TEST(DaubrixHost, AProjectCutShortInsideALineIsRefused) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("daubrix_host_cut_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path whole = folder / "whole.project";
    ASSERT_EQ(RunHost("new-project '" + whole.string() + "'").status, 0);
    std::ifstream in(whole, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(text.back(), '\n');
    const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    ASSERT_EQ(text.compare(lastLine, 4, "seq "), 0) << "the sequence data ends the file";
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n'));
    // Without its line end; and inside the sequence data, after an even number of digits.
    for (const std::size_t cut : {text.size() - 1, lastLine + 4 + ((text.size() - lastLine - 5) / 4) * 2}) {
        const std::filesystem::path file = folder / ("cut_" + std::to_string(cut) + ".project");
        std::ofstream(file, std::ios::binary) << text.substr(0, cut);
        const HostRun run = RunHost("info '" + file.string() + "'");
        EXPECT_EQ(run.status, 6) << cut << "\n" << run.output;
        EXPECT_NE(run.output.find(file.string() + ":" + std::to_string(lines) +
                                  ": the file ends inside this line (cut short)"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_EQ(RunHost("info '" + whole.string() + "'").status, 0);
    std::filesystem::remove_all(folder);
}

// The preferences file beside the plug-in is read at global setup: a FIFO of that name is passed over
// (the defaults hold), never waited on.
TEST(DaubrixHost, AFifoAsThePreferencesFileIsPassedOver) {
    const std::filesystem::path plugins = PluginFolderWithTheEffect("daubrix_host_prefs_");
    ASSERT_EQ(mkfifo((plugins / "DaubrixSecretPrefs.txt").c_str(), 0600), 0);
    const hosttesting::CommandOutcome run =
        hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-host --plugin '" +
                                (plugins / "Daubrix.so").string() + "' about");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("declared version: 0x108402"), std::string::npos) << run.output;
    std::filesystem::remove_all(plugins);
}

TEST(DaubrixHost, UiSnapshotWritesTheWindowsAsPictures) {
    const std::filesystem::path out =
        std::filesystem::path(DAUBRIX_BIN_DIR).parent_path() / "tests" / "ui_snapshot";
    std::filesystem::remove_all(out);
    const HostRun run = RunHost("ui-snapshot " + out.string());
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name :
         {"composition.png", "param_brushes.png", "param_error.png", "param_new_version_notification.png",
          "param_frame_location.png", "param_universal_brush_folder.png", aehost::kPaintToolsSnapshot,
          aehost::kGlimmetPaintToolsSnapshot, aehost::kStrokePreviewSnapshot, aehost::kBrushCursorSnapshot}) {
        EXPECT_GT(std::filesystem::exists(out / name) ? std::filesystem::file_size(out / name) : 0u, 0u)
            << name;
    }
    // The effect controls draw nothing of their own outside their custom UIs (pictured one by one): a
    // picture of that panel would show an empty grey window, which is not what the panel shows.
    EXPECT_FALSE(std::filesystem::exists(out / "effect_controls.png"));
    // The pointer rests at (400, 200), away from the toolbox: the brush cursor's orange outline is round it.
    EXPECT_GT(OrangeAround(ReadPicture(out / "composition.png"), 400, 200, 50), 10) << "the brush cursor";
    // The build laid the tool icons beside the plug-in: no tool button is an empty one.
    ExpectEveryToolButtonShowsItsIcon(out);

    // The stroke is still open (Fast Preview, in its merge time): only the window's preview shows it.
    const aehost::HostImage preview = ReadPicture(out / aehost::kStrokePreviewSnapshot);
    ASSERT_EQ(preview.width, 460);
    ASSERT_EQ(preview.height, 280);
    ExpectStrokeOverLayer(preview);
    EXPECT_EQ(OrangeAround(preview, kSnapshotCursorInWindow.h, kSnapshotCursorInWindow.v,
                           2 * aehost::kSnapshotBrushSize),
              0);

    // The same window with the pointer at rest: the cursor's outline round the pointer.
    ExpectBrushCursorAtRest(ReadPicture(out / aehost::kBrushCursorSnapshot));
    // Drawn again and again while the stroke plays, the window still shows the toolbox's icons.
    const aehost::HostImage composition = ReadPicture(out / aehost::kCompositionSnapshot);
    ExpectStrokePicturesShowToolIcons(out, &composition);
}

// A folder for the pictures that is no folder, or cannot be made, is refused at once as the command
// line's fault, naming the path and what is wrong, and nothing is written.
TEST(DaubrixHost, UiSnapshotIntoWhatIsNoFolderIsRefused) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("daubrix_host_snapshot_into_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "notes.txt";
    std::ofstream(file) << "kept";
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const std::string tooLong(300, 'x');  // past any file system's name limit, for root too
    const std::pair<std::string, std::string> cases[] = {
        {file.string(),
         "ui-snapshot: '" + file.string() + "' is a file, not a folder: name a folder for the pictures"},
        {(folder / "pipe").string(), "' is a FIFO, not a folder: name a folder for the pictures"},
        {(file / "pictures").string(), "ui-snapshot: cannot make the folder '" +
                                           (file / "pictures").string() + "': '" + file.string() +
                                           "' is a file, not a folder"},
        {(folder / tooLong / "pictures").string(),
         "ui-snapshot: cannot make the folder '" + (folder / tooLong / "pictures").string() + "': "},
    };
    const std::vector<std::string> before = FolderNames(folder);
    for (const auto& [path, message] : cases) {
        const HostRun run = RunHost("ui-snapshot '" + path + "'");
        EXPECT_EQ(run.status, 2) << path << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("daubrix-host: ui-snapshot: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
        EXPECT_EQ(run.output.find("filesystem error"), std::string::npos) << run.output;
    }
    EXPECT_EQ(FolderNames(folder), before) << "nothing written";
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
    std::filesystem::remove_all(folder);
}

// The processes of this user whose environment holds `entry` (the session tag of one command).
std::vector<pid_t> ProcessesWith(const std::string& entry) {
    std::vector<pid_t> found;
    for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
        const std::string name = dir.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>()};
        if (text.find(std::string(1, '\0') + entry + std::string(1, '\0')) != std::string::npos ||
            text.rfind(entry + std::string(1, '\0'), 0) == 0)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// The processes of the session `entry` names end soon after its command: a released tablet server ends
// on its own within a second or two; only a hung one outlives the limit, however loaded the machine.
// Ends any left.
void ExpectSessionEnds(const std::string& entry) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pid_t> left = ProcessesWith(entry);
    while (!left.empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = ProcessesWith(entry);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " process(es) of the command's session still run";
    for (const pid_t pid : left) kill(pid, SIGTERM);
}

// A snapshot that cannot be written still runs global setdown: what the effect started for its windows
// (the tablet server) ends with the command.
TEST(DaubrixHost, AFailedUiSnapshotLeavesNothingOfItsSessionRunning) {
    const std::filesystem::path out =
        std::filesystem::path(DAUBRIX_BIN_DIR).parent_path() / "tests" / "ui_snapshot_blocked";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out / "composition.png");  // a folder where the picture goes
    const std::string entry = "DAUBRIX_MACOS_SESSION=snap" + std::to_string(getpid()) + "x";
    const HostRun failed = RunHost("ui-snapshot " + out.string(), entry);
    EXPECT_EQ(failed.status, 3) << failed.output;
    EXPECT_NE(
        failed.output.find("ui-snapshot: '" + (out / "composition.png").string() + "' cannot be created: "),
        std::string::npos)
        << failed.output;
    ExpectSessionEnds(entry);
    std::filesystem::remove_all(out);
}

// A picture that the disk does not take in full (a file-size limit stands in for a full disk) fails the
// snapshot, and the pictures an earlier run wrote stay whole, with nothing left beside them.
TEST(DaubrixHost, ThePicturesOfAnEarlierUiSnapshotSurviveAFailedRewrite) {
    const std::filesystem::path out =
        std::filesystem::path(DAUBRIX_BIN_DIR).parent_path() / "tests" / "ui_snapshot_full_disk";
    std::filesystem::remove_all(out);
    const HostRun first = RunHost("ui-snapshot " + out.string());
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<std::string> names = FolderNames(out);
    const std::vector<std::string> pictures = FolderFileBytes(out);
    // The composition window's picture goes first; the session's own files are smaller than it.
    const std::filesystem::path composition = out / "composition.png";
    const std::size_t limit = std::filesystem::file_size(composition) - 1;
    ASSERT_GT(limit, 4096u);
    const std::string entry = "DAUBRIX_MACOS_SESSION=full" + std::to_string(getpid()) + "x";
    HostRun failed;
    {
        const ScopedFileSizeLimit fullDisk(limit);
        failed = RunHost("ui-snapshot " + out.string(), entry);
    }
    EXPECT_EQ(failed.status, 3) << failed.output;
    // The cause, in words: the file-size limit stands in for a disk that took no more.
    EXPECT_NE(
        failed.output.find("ui-snapshot: '" + composition.string() + "' could not be written in full: "),
        std::string::npos)
        << failed.output;
    ExpectSessionEnds(entry);
    EXPECT_EQ(FolderNames(out), names);
    EXPECT_TRUE(FolderFileBytes(out) == pictures) << "an earlier picture changed";
    std::filesystem::remove_all(out);
}

// The environment of the first process whose program lies under `folder`; empty when none runs.
std::string EnvironmentOfProgramUnder(const std::filesystem::path& folder) {
    for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink(dir.path() / "exe", error);
        if (error || program.string().rfind(folder.string(), 0) != 0) continue;
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        return {std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>()};
    }
    return {};
}

// A project command's tablet server runs in a desktop session of the command's own, so that it ends with
// the command however the command ends (killed, too), not an hour later when its retainer times out.
TEST(DaubrixHost, AProjectCommandsTabletServerRunsInASessionOfItsOwn) {
    const std::filesystem::path plugins = PluginFolderWithTheEffect("daubrix_host_session_");
    std::filesystem::copy(std::filesystem::path(DAUBRIX_PLUGIN_DIR) / kTabletServerBundleName,
                          plugins / kTabletServerBundleName, std::filesystem::copy_options::recursive);
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-host --plugin '" +
                                (plugins / "Daubrix.so").string() + "' new-project '" +
                                (plugins / "p.project").string() + "'";
    std::thread run([&] { EXPECT_EQ(hosttesting::RunCommand(command).exitCode, 0); });
    // The server outlives its command by a second or more: only a hang reaches the limit.
    std::string environment;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (environment.empty() && std::chrono::steady_clock::now() < limit) {
        environment = EnvironmentOfProgramUnder(plugins / kTabletServerBundleName);
        if (environment.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.join();
    ASSERT_FALSE(environment.empty()) << "no tablet server of the command's own ran";
    EXPECT_NE(environment.find(std::string(macos::kSessionTagVariable) + "="), std::string::npos);
    while (!EnvironmentOfProgramUnder(plugins / kTabletServerBundleName).empty() &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(EnvironmentOfProgramUnder(plugins / kTabletServerBundleName).empty()) << "the server ended";
    std::filesystem::remove_all(plugins);
}

// A loaded machine may hold up the tablet server's launch past the effect's wait for it: the server the
// effect launched still loses its launcher's retainer when the command ends, and ends with it.
TEST(DaubrixHost, ATabletServerHeldUpPastTheWaitEndsWithTheCommand) {
    const std::filesystem::path plugins = PluginFolderWithTheEffect("daubrix_host_test_late_");
    const auto server =
        macos::BundleWithPath(std::filesystem::path(DAUBRIX_PLUGIN_DIR) / kTabletServerBundleName);
    ASSERT_TRUE(server.has_value()) << "the tablet server bundle is built beside the plug-ins";
    pentest::MakeLateStartingBundle(plugins / kTabletServerBundleName, server->identifier,
                                    server->executablePath, kBeyondTheEffectsWait);
    const std::string entry = "DAUBRIX_MACOS_SESSION=late" + std::to_string(getpid()) + "x";
    const HostRun run = RunHost("--plugin " + (plugins / "Daubrix.so").string() + " about", entry);
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectSessionEnds(entry);
    std::filesystem::remove_all(plugins);
}

}  // namespace

// The command: arguments, messages, exit status, which files are taken and where their brushes go.
// Runs the built program in a temporary folder, as a user would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "AbrFixtureWriter.h"
#include "BrushWriter.h"
#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "brushport.h"
#include "hostfolders/HeldFolder.h"

using namespace abrtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBanner = "BRUSHPORT v1.7\n";

struct RunResult {
    int status = -1;
    std::string output;  // the standard output and the standard error as they met, in order
    std::string errors;  // the standard error alone
};

// The user a run as root drops to where a folder's permissions must hold: root writes into any folder.
constexpr uid_t kUnprivilegedId = 65534;

/// Runs build/bin/brushport with `args` in folder `cwd`: its output, its standard error and exit status.
/// `unprivileged`: as a user other than root, so that permissions hold.
RunResult RunBrushport(const std::vector<std::string>& args, const std::string& cwd,
                       bool unprivileged = false) {
    int outFds[2], errFds[2];
    if (pipe(outFds) != 0) return {};
    if (pipe(errFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFds[1], STDOUT_FILENO);
        dup2(errFds[1], STDERR_FILENO);
        close(outFds[0]);
        close(errFds[0]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (unprivileged && geteuid() == 0 && (setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0))
            _exit(126);
        std::vector<char*> argv;
        std::string program = DAUBRIX_BIN_DIR "/brushport";
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outFds[1]);
    close(errFds[1]);
    RunResult run;
    // Read both as they come, so neither pipe fills while the other is read; a chunk read from one is
    // whole lines written before the next chunk of the other (each fault follows a flush of the progress).
    pollfd fds[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0) break;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(f.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
                continue;
            }
            run.output.append(buffer, static_cast<size_t>(n));
            if (&f == &fds[1]) run.errors.append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

Bytes OneTipFile() {
    return OldFormatFile(1, {PatternTip(2, 2)});
}

// A tool-preset file without presets: read whole, it gives no brush.
Bytes NoBrushesFile() {
    return ByteWriter().Raw("8BTP").I16(1).I16(0).I32(0).Data();
}

bool Has(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

struct CliCase {
    const char* name;
    std::vector<std::string> inputs;  // brush files to create under in/
    std::vector<std::string> args;    // arguments after the program name
    int status;
    std::vector<std::string> present;  // paths that must exist afterwards
    std::vector<std::string> absent;   // paths that must not
    std::string outputHas;
};

TEST(BrushportCommand, Table) {
    const std::vector<CliCase> cases = {
        {"no arguments", {}, {}, 255, {}, {}, "usage: brushport abr_folder [out_folder] [-i|-j]\n"},
        {"help",
         {"in/Soft.abr"},
         {"--help"},
         0,
         {},
         {"Soft"},
         "usage: brushport abr_folder [out_folder] [-i|-j]\n"},
        {"help names what the options do to the tips",
         {},
         {"--help"},
         0,
         {},
         {},
         "  -i, -j  white tips (the brush's colour tints them) in place of black ones; either gives the same "
         "tips\n"},
        {"help after the folders",
         {"in/Soft.abr"},
         {"in", "out", "--help"},
         0,
         {},
         {"out/Soft"},
         "Exit status: "},
        {"unknown option",
         {"in/Soft.abr"},
         {"in", "out", "-x"},
         255,
         {},
         {"out/Soft"},
         "unknown option '-x'\n"},
        {"option in the folder's place", {"in/Soft.abr"}, {"-v"}, 255, {}, {}, "unknown option '-v'\n"},
        {"one argument too many",
         {"in/Soft.abr"},
         {"in", "out", "-i", "more"},
         255,
         {},
         {"out/Soft"},
         "unknown option 'more'\n"},
        {"options before the output folder",
         {"in/Soft.abr"},
         {"in", "-i", "-j"},
         255,
         {},
         {"-i/Soft"},
         "option '-i' stands where a folder goes: the options come third, after abr_folder and out_folder\n"},
        {"options in two arguments",
         {"in/Soft.abr"},
         {"in", "out", "-i", "-j"},
         255,
         {},
         {"out/Soft"},
         "option '-j' follows the options already given: give them in one argument, as -ij\n"},
        {"output folder with slash",
         {"in/Soft.abr"},
         {"in", "out/"},
         0,
         {"out/Soft/Soft_000.png", "out/Soft/Soft_000.json"},
         {},
         "opening file 'in/Soft.abr'"},
        {"no output folder", {"in/Soft.abr"}, {"in"}, 0, {"Soft/Soft_000.png"}, {}, ""},
        {"upper-case extensions",
         {"in/Brushes.ABR", "in/Brush.Tpl"},
         {"in", "out"},
         0,
         {"out/Brushes/Brushes_000.png", "out/Brush"},
         {},
         ""},
        {"later extension wins",
         {"in/a.tpl.abr", "in/set.abr.old", "in/.abr"},
         {"in", "out"},
         0,
         {"out/a.tpl/a.tpl_000.png", "out/set"},
         {"out/.abr"},
         ""},
        {"quotes leave the file's part",
         {"in/It's.abr"},
         {"in", "Tom's out"},
         0,
         {"Tom's out/Its/Its_000.png"},
         {"Toms out"},
         ""},
        {"dots only stay inside",
         {"in/...abr"},
         {"in", "out/deep"},
         0,
         {"out/deep/__/.._000.png"},
         {"out/.._000.png"},
         ""},
        {"same name in two folders",
         {"in/a/Set.abr", "in/b/Set.abr"},
         {"in", "out"},
         0,
         {"out/Set/Set_000.png", "out/Set_1/Set_000.png"},
         {},
         "writing into 'out/Set_1'"},
        {"one file", {"some/file.abr"}, {"some/file.abr", "out"}, 0, {"out/file/file_000.png"}, {}, ""},
        {"not a brush file",
         {"notes.txt"},
         {"notes.txt", "out"},
         255,
         {},
         {"out"},
         "Cannot open directory or file 'notes.txt': it is no folder, and its name is not a brush file's "
         "(.abr, .tpl)\n"},
        {"missing input",
         {},
         {"nowhere", "out"},
         255,
         {},
         {"out"},
         "Cannot open directory or file 'nowhere': no such file or directory\n"},
        {"missing brush file",
         {},
         {"nowhere.abr", "out"},
         255,
         {},
         {"out"},
         "Cannot open directory or file 'nowhere.abr': file not found\n"},
        {"empty folder", {"in/"}, {"in", "out"}, 0, {}, {"out"}, "no brush files (.abr, .tpl) in 'in'\n"},
        {"nothing converted into a nested output folder",
         {"in/"},
         {"in", "x/y/z"},
         0,
         {},
         {"x"},
         "no brush files (.abr, .tpl) in 'in'\n"},
        {"nothing converted into an output folder that stood",
         {"in/", "out/"},
         {"in", "out"},
         0,
         {"out"},
         {},
         "no brush files (.abr, .tpl) in 'in'\n"},
        {"a file of no brushes",
         {"in/NoBrushes.abr"},
         {"in", "out"},
         0,
         {},
         {"out"},
         "'in/NoBrushes.abr' holds no brush settings (ERROR 0)\n"},
        {"nested output folder", {"in/S.abr"}, {"in", "x/y/z"}, 0, {"x/y/z/S/S_000.png"}, {}, ""},
        {"a brush file's folder taken by a file",
         {"in/S.abr", "out/S"},
         {"in", "out"},
         brushport::kExitDamagedFile,
         {},
         {"out/S/S_000.png"},
         "Cannot create/open directory 'out/S': a file has that name\n"},
        {"output folder is a file",
         {"in/S.abr", "plain"},
         {"in", "plain"},
         255,
         {},
         {"plain/S"},
         "Cannot create/open directory 'plain': a file has that name\n"},
        {"output folder under a file",
         {"in/S.abr", "plain"},
         {"in", "plain/deeper"},
         255,
         {},
         {"plain/S"},
         "Cannot create/open directory 'plain/deeper': not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        for (const auto& input : c.inputs) {
            if (input.back() == '/')
                fs::create_directories(dir / input);
            else
                WriteFile(dir / input,
                          input.find("NoBrushes") != std::string::npos ? NoBrushesFile() : OneTipFile());
        }
        RunResult run = RunBrushport(c.args, dir.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output.rfind(kBanner, 0), 0u);
        EXPECT_NE(run.output.find(c.outputHas), std::string::npos) << run.output;
        // What failed goes to the standard error, where a script looks for it; help is no failure.
        if (c.status != 0) {
            EXPECT_NE(run.errors.find(c.outputHas), std::string::npos) << run.errors;
        }
        if (std::find(c.args.begin(), c.args.end(), "--help") != c.args.end()) {
            EXPECT_EQ(run.errors, "");
        }
        EXPECT_EQ(run.errors.find(kBanner), std::string::npos);
        for (const auto& p : c.absent) EXPECT_FALSE(Has(dir / p)) << p;
        for (const auto& p : c.present) EXPECT_TRUE(Has(dir / p)) << p;
    }
}

TEST(BrushportCommand, SymbolicLinks) {
    TempFolder dir;
    WriteFile(dir / "store/real.abr", OneTipFile());
    WriteFile(dir / "elsewhere/deep.abr", OneTipFile());
    fs::create_directories(dir / "in");
    fs::create_symlink(dir / "store/real.abr", dir / "in/x.abr");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in/linked");
    RunResult run = RunBrushport({"in", "out"}, dir.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(dir / "out/x/x_000.png"));
    EXPECT_FALSE(Has(dir / "out/deep"));  // a link to a folder is not entered
}

TEST(BrushportCommand, OptionsReachTheReader) {
    for (const auto& [options, colour] :
         std::vector<std::pair<std::string, uint8_t>>{{"-ij", 255}, {"-i", 255}, {"-j", 255}, {"", 0}}) {
        SCOPED_TRACE(options);
        TempFolder dir;
        WriteFile(dir / "in/S.abr", OneTipFile());
        std::vector<std::string> args{"in", "out"};
        if (!options.empty()) args.push_back(options);
        ASSERT_EQ(RunBrushport(args, dir.Path()).status, 0);
        std::vector<uint8_t> png;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(png, w, h, dir / "out/S/S_000.png"), 0u);
        EXPECT_EQ(png[0], colour);
    }
}

// Opening a FIFO waits for a writer: one given as the input is refused (status 255), one in the input
// folder or reached through a link is named and skipped.
TEST(BrushportCommand, AFifoIsNamedAndNeverOpened) {
    TempFolder dir;
    fs::create_directories(dir / "in");
    ASSERT_EQ(mkfifo((dir / "in/pipe.abr").c_str(), 0600), 0);
    fs::create_symlink("pipe.abr", dir / "in/link.abr");
    WriteFile(dir / "in/good.abr", OneTipFile());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"in/pipe.abr", "out"},
         255,
         {"skipping 'in/pipe.abr': is a FIFO, not a brush file\n",
          "Cannot open directory or file 'in/pipe.abr': is a FIFO, not a brush file\n"}},
        {{"in", "out"},
         0,
         {"skipping 'in/pipe.abr': is a FIFO, not a brush file\n",
          "skipping 'in/link.abr': is a FIFO, not a brush file\n"}},
    };
    for (const Case& c : cases) {
        RunResult run = RunBrushport(c.args, dir.Path());
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
    EXPECT_TRUE(Has(dir / "out/good/good_000.png"));
}

// A brush file cut short is named with the byte it ends at, and the status says that a file was damaged:
// a cut inside the descriptor, which the reader takes only as far as it goes, is no exception.
TEST(BrushportCommand, ATruncatedBrushFileIsNamedAndChangesTheStatus) {
    TempFolder dir;
    DescriptorWriter d;
    d.List("Brsh", 1);
    BrushObject(d, u"Soft", 12);
    const Bytes whole = V6File(2, {PatternTip(3, 3)}, &d.Data());
    WriteFile(dir / "in/whole.abr", whole);
    for (size_t cut : {whole.size() - 3, whole.size() / 2}) {
        const std::string name = "cut_" + std::to_string(cut) + ".abr";
        WriteFile(dir / ("in/" + name), Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
        for (const std::string& input : {"in/" + name, std::string("in")}) {
            const RunResult run = RunBrushport({input, "out"}, dir.Path());
            EXPECT_EQ(run.status, brushport::kExitDamagedFile) << input << "\n" << run.output;
            EXPECT_NE(run.output.find("file is corrupted: truncated ('in/" + name + "' ends at byte " +
                                      std::to_string(cut) + ", before its records do) (ERROR -4)\n"),
                      std::string::npos)
                << run.output;
        }
        fs::remove(dir / ("in/" + name));
    }
    const RunResult run = RunBrushport({"in/whole.abr", "out"}, dir.Path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("truncated"), std::string::npos) << run.output;
}

// The settings file is JSON as standard readers take it: it ends with the closing brace and a line end,
// with no 0 byte anywhere.
TEST(BrushportCommand, TheSettingsFileEndsWithItsClosingBrace) {
    TempFolder dir;
    WriteFile(dir / "in/good.abr", OneTipFile());
    ASSERT_EQ(RunBrushport({"in", "out"}, dir.Path()).status, 0);
    std::ifstream in(dir / "out/good/good_000.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

// A brush file the reader cannot take (of a version it does not know, random bytes, a sectioned file
// without tips) converts no brush: it is named and the status says so; the good file beside it is still
// converted.
TEST(BrushportCommand, AFileOfAnUnknownFormatIsNamedAndChangesTheStatus) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"sectioned without tips", {0, 6, 0, 2}, "found unsupported file format (ERROR -2)\n"},
        {"unknown version",
         {0x00, 0x05, 0x13, 0x02, 0xAA, 0x01},
         "found unsupported ABR format 5.0 (ERROR -2)\n"},
        {"random bytes",
         {0x57, 0xF5, 0x13, 0x02, 0xAA, 0x01},
         "'in/bad.abr' is not a brush (.abr) or tool-preset (.tpl) file: it begins with neither a brush "
         "file's version nor a tool preset's signature (ERROR -2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        WriteFile(dir / "in/bad.abr", c.bytes);
        WriteFile(dir / "in/good.abr", OneTipFile());
        const RunResult run = RunBrushport({"in", "out"}, dir.Path());
        EXPECT_EQ(run.status, brushport::kExitDamagedFile) << run.output;
        EXPECT_NE(run.output.find(std::string("opening file 'in/bad.abr'\n") + c.message), std::string::npos)
            << run.output;
        EXPECT_TRUE(Has(dir / "out/good/good_000.png"));
    }
}

// A FIFO where a tip or a settings file goes would hold the run at its write forever: the file is named
// as not created, with why, and every other file of the brush file is still written. A lost tip or
// settings file fails its brush file's conversion, as one the disk does not take does.
TEST(BrushportCommand, AFifoWhereABrushFileGoesIsNamedAndSkipped) {
    const struct {
        const char* piped;
        int status;
        std::vector<std::string> written;
    } cases[] = {
        {"S_000.png", brushport::kExitDamagedFile, {"S_000.json", "S_001.json", "S_001.png"}},
        {"S_000.json", brushport::kExitDamagedFile, {"S_000.png", "S_001.json", "S_001.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piped);
        TempFolder dir;
        WriteFile(dir / "in/S.abr", OldFormatFile(1, {PatternTip(2, 2), PatternTip(2, 2)}));
        fs::create_directories(dir / "out/S");
        ASSERT_EQ(mkfifo((dir / ("out/S/" + std::string(c.piped))).c_str(), 0600), 0);
        const RunResult run = RunBrushport({"in", "out"}, dir.Path());
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("could not create file 'out/S/" + std::string(c.piped) +
                                  "': is a FIFO, not a file\n"),
                  std::string::npos)
            << run.output;
        for (const std::string& written : c.written) EXPECT_TRUE(Has(dir / ("out/S/" + written))) << written;
    }
}

// Output that the disk does not take is named on the standard output; the run goes on with the next brush.
TEST(BrushportCommand, OutputThatDoesNotGoOutInFullIsNamed) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    TempFolder dir;
    WriteFile(dir / "in/S.abr", OldFormatFile(1, {PatternTip(2, 2), PatternTip(2, 2)}));
    fs::create_directories(dir / "out/S");
    fs::create_symlink("/dev/full", dir / "out/S/S_000.json");
    RunResult run = RunBrushport({"in", "out"}, dir.Path());
    EXPECT_EQ(run.status, brushport::kExitDamagedFile) << run.output;
    EXPECT_NE(run.output.find("could not write file 'out/S/S_000.json' in full: no space left on device\n"),
              std::string::npos)
        << run.output;
    // What stood there stays as it was, and nothing half-written is left beside it.
    EXPECT_EQ(fs::read_symlink(dir / "out/S/S_000.json"), "/dev/full");
    EXPECT_EQ(Listing(dir / "out/S"),
              (std::vector<std::string>{"S_000.json", "S_000.png", "S_001.json", "S_001.png"}));
}

// A tip or settings file that the disk does not take in full (a file-size limit stands in for a full disk)
// is named, and the good file that an earlier run wrote there stays whole, with nothing left beside it.
// Either loss ends the run with the status of a brush file that was not converted.
TEST(BrushportCommand, AGoodFileFromAnEarlierRunSurvivesAFailedRewrite) {
    // The tip's PNG is smaller than its settings text: one limit takes the tip and refuses the text.
    const struct {
        const char* lost;
        rlim_t limit;
        int status;
    } cases[] = {
        {"S_000.png", 16, brushport::kExitDamagedFile},
        {"S_000.json", 200, brushport::kExitDamagedFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        TempFolder dir;
        WriteFile(dir / "in/S.abr", OneTipFile());
        ASSERT_EQ(RunBrushport({"in", "out"}, dir.Path()).status, 0);
        const std::string png = ReadText(dir / "out/S/S_000.png"), json = ReadText(dir / "out/S/S_000.json");
        ASSERT_LT(png.size(), 200u);
        ASSERT_GT(json.size(), 200u);
        RunResult run;
        {
            const ScopedFileSizeLimit fullDisk(c.limit);
            run = RunBrushport({"in", "out"}, dir.Path());
        }
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("could not write file 'out/S/" + std::string(c.lost) +
                                  "' in full: file too large\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ReadText(dir / "out/S/S_000.png"), png);
        EXPECT_EQ(ReadText(dir / "out/S/S_000.json"), json);
        EXPECT_EQ(Listing(dir / "out/S"), (std::vector<std::string>{"S_000.json", "S_000.png"}));
    }
}

// The folder made for a brush file that could not be converted goes again when nothing went into it; a
// folder that stood there before the run stays, empty or not.
TEST(BrushportCommand, AnEmptyFolderMadeForAFileThatDidNotConvertIsRemoved) {
    const Bytes unknown = {0x57, 0xF5, 0x13, 0x02, 0xAA, 0x01};
    for (const bool folderStood : {false, true}) {
        SCOPED_TRACE(folderStood ? "the folder stood there" : "the run made the folder");
        TempFolder dir;
        WriteFile(dir / "in/bad.abr", unknown);
        WriteFile(dir / "in/good.abr", OneTipFile());
        if (folderStood) fs::create_directories(dir / "out/bad");
        const RunResult run = RunBrushport({"in", "out"}, dir.Path());
        EXPECT_EQ(run.status, brushport::kExitDamagedFile) << run.output;
        EXPECT_EQ(Has(dir / "out/bad"), folderStood);
        EXPECT_EQ(Listing(dir / "out"), folderStood ? (std::vector<std::string>{"bad", "good"})
                                                    : (std::vector<std::string>{"good"}));
    }
}

// Brushes whose names differ only in case get files that differ in more than case, as the usual macOS
// volume keeps one file for both.
TEST(BrushportCommand, BrushNamesThatDifferOnlyInCaseKeepTheirOwnFiles) {
    TempFolder dir;
    TipSpec a = PatternTip(2, 2), b = PatternTip(2, 2);
    a.name = u"Round";
    b.name = u"round";
    WriteFile(dir / "in/S.abr", OldFormatFile(2, {a, b}));
    ASSERT_EQ(RunBrushport({"in", "out"}, dir.Path()).status, 0);
    std::set<std::string> folded;
    for (std::string name : Listing(dir / "out/S")) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(folded.insert(name).second) << name;
    }
    EXPECT_EQ(folded.size(), 4u);
}

// A preset's dual brush names its own tip in the same way as the preset does; a file may hold the dual
// brush's tip first. The preset paints with its own tip all the same, and a computed tip with a sampled
// dual brush stays computed (settings only).
TEST(BrushportCommand, APresetsTipIsItsOwnNeverItsDualBrushs) {
    TipSpec dual = PatternTip(3, 3, 0, 1), own = PatternTip(6, 4, 0, 2);
    dual.id = TipId(1);
    own.id = TipId(2);
    const auto withDualBrush = [&](DescriptorWriter& d) {
        d.Object("dualBrush", "dualBrush", 2).Bool("useDualBrush", 1).Object("Brsh", "sampledBrush", 2);
        d.UnitFloat("Dmtr", 10).Text("sampledData", std::u16string(dual.id.begin(), dual.id.end()));
    };
    DescriptorWriter d;
    d.List("Brsh", 2);
    withDualBrush(BrushObject(d, u"Sampled", 30, own.id));
    withDualBrush(BrushObject(d, u"Round", 50).UnitFloat("Hrdn", 100, "#Prc"));
    for (const int16_t version : {6, 10}) {
        SCOPED_TRACE(version);
        TempFolder dir;
        WriteFile(dir / "in/S.abr", V6File(2, {dual, own}, &d.Data(), version));
        const RunResult run = RunBrushport({"in", "out"}, dir.Path());
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<uint8_t> png;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(png, w, h, dir / "out/S/S_Sampled.png"), 0u);
        EXPECT_EQ(w, unsigned(abraxa::CanvasSide(own.right, own.bottom)));
        EXPECT_NE(ReadText(dir / "out/S/S_Sampled.json").find("\"BrushTipShape_Parametric\": 0,"),
                  std::string::npos);
        EXPECT_FALSE(Has(dir / "out/S/S_Round.png"));
        EXPECT_NE(ReadText(dir / "out/S/S_Round.json").find("\"BrushTipShape_Parametric\": 1,"),
                  std::string::npos);
    }
}

// Colour dynamics' purity runs from -100 to 100 with 0 for no change; the settings file's saturation from
// 0 to 200 with 100 for no change, so that a brush without colour change keeps the brush's colour.
TEST(BrushportCommand, PurityBecomesSaturationAroundItsMiddle) {
    const struct {
        double purity;
        const char* saturation;
    } cases[] = {{0, "100.00"}, {-100, "0.00"}, {40, "140.00"}, {100, "200.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.purity);
        TipSpec tip = PatternTip(3, 3);
        tip.id = TipId(1);
        DescriptorWriter d;
        d.List("Brsh", 1);
        BrushObject(d, u"Leaf", 30, tip.id).Object("clVr", "null", 2).UnitFloat("purity", c.purity, "#Prc");
        d.UnitFloat("Strt", 0, "#Prc");
        TempFolder dir;
        WriteFile(dir / "in/S.abr", V6File(2, {tip}, &d.Data()));
        ASSERT_EQ(RunBrushport({"in", "out"}, dir.Path()).status, 0);
        EXPECT_NE(ReadText(dir / "out/S/S_Leaf.json")
                      .find(std::string("\t\"ColorDynamics_Saturation\": \"") + c.saturation + "\",\n"),
                  std::string::npos)
            << ReadText(dir / "out/S/S_Leaf.json");
    }
}

// An output folder that stands but takes no file is refused before anything is read, as one that cannot
// be made is, with why.
TEST(BrushportCommand, AReadOnlyOutputFolderIsRefusedAtOnce) {
    TempFolder dir;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    WriteFile(dir / "in/S.abr", OneTipFile());
    fs::create_directories(dir / "out");
    fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const RunResult run = RunBrushport({"in", "out"}, dir.Path(), true);
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.errors.find("Cannot create/open directory 'out': permission denied\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("opening file"), std::string::npos) << run.output;
}

// While one run holds its output folder, a second run into it is refused at once, naming the folder; it
// writes nothing there. The hold is the one the headless hosts take on their output folders.
TEST(BrushportCommand, ASecondRunIntoAHeldOutputFolderIsRefused) {
    TempFolder dir;
    WriteFile(dir / "in/S.abr", OneTipFile());
    fs::create_directories(dir / "out");
    RunResult run;
    {
        const std::unique_ptr<hostfolders::HeldFolder> firstRun = hostfolders::HoldFolder(dir / "out");
        ASSERT_NE(firstRun, nullptr);
        run = RunBrushport({"in", "out"}, dir.Path());
    }
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.errors.find("the output folder 'out' is in use by another run"), std::string::npos)
        << run.output;
    EXPECT_TRUE(Listing(dir / "out").empty());
    EXPECT_EQ(RunBrushport({"in", "out"}, dir.Path()).status, 0);
    EXPECT_TRUE(Has(dir / "out/S/S_000.png"));
}

TEST(DirParserListing, KindsAndDotEntries) {
    TempFolder dir;
    WriteFile(dir / "f.abr", {});
    fs::create_directory(dir / "sub");
    fs::create_symlink("f.abr", dir / "link");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::map<std::string, unsigned> kinds;
    const brushport::DirParser listing(dir.Path());
    for (const auto& e : listing.Entries()) kinds[e.name] = e.kind;
    EXPECT_EQ(kinds, (std::map<std::string, unsigned>{{".", brushport::kEntryFolder},
                                                      {"..", brushport::kEntryFolder},
                                                      {"f.abr", brushport::kEntryFile},
                                                      {"link", brushport::kEntryLink},
                                                      {"pipe", brushport::kEntryOther},
                                                      {"sub", brushport::kEntryFolder}}));
    EXPECT_TRUE(brushport::DirParser(dir / "f.abr").Entries().empty());
    EXPECT_TRUE(brushport::DirParser(dir / "missing").Entries().empty());
}

TEST(MakePath, CreatesParentsAndRefusesFiles) {
    TempFolder dir;
    EXPECT_TRUE(brushport::makePath(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(brushport::makePath(dir / "a/b"));
    WriteFile(dir / "file", {});
    EXPECT_FALSE(brushport::makePath(dir / "file"));
    EXPECT_FALSE(brushport::makePath(dir / "file/sub"));
}

}  // namespace

// daubrix-host: loads the effect into the headless After Effects host and runs commands against it.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ScenarioRun.h"
#include "StrokeSnapshot.h"
#include "UiSnapshot.h"
#include "aehost/AeHost.h"
#include "aehost/DesktopSession.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/HostPlatform.h"
#include "aehost/SessionTimeline.h"
#include "hostending/Termination.h"
#include "project_commands.h"
#include "run_command.h"

namespace {

constexpr const char* kProgramName = "daubrix-host";
// A printf format with three slots: the project commands' usage, the run command's usage and the
// plug-in suffix. Usage fills them in that order.
constexpr const char* kUsage =
    "usage: daubrix-host [--plugin PATH] COMMAND\n"
    "       daubrix-host --version | --help\n"
    "\n"
    "Loads the Daubrix effect into a headless After Effects host.\n"
    "\n"
    "commands:\n"
    "  about          print the effect's about text and the version it declares\n"
    "  ui-snapshot DIR  write the composition window and each custom UI of the effect controls as PNG files\n"
    "                 into DIR, and the window over its layer while a stroke is painted and with the brush\n"
    "                 cursor\n"
    "%s"
    "%s"
    "\n"
    "options:\n"
    "  --plugin PATH  the effect plug-in to load (default: ../plugins/Daubrix%s beside this program)\n";

// Command-line faults give 2 and effect errors or thrown work inside global setup give 3. Blocks
// the host reports as not given back give 4. Load failures and exceptions escaping a command give
// 5.
enum ExitCode { kExitOk = 0, kExitUsage = 2, kExitEffectError = 3, kExitLeak = 4, kExitLoad = 5 };

// Two parent_path steps climb from the program's file to the folder above its own. A program at
// X/bin/daubrix-host thus loads X/plugins/Daubrix with the platform suffix.
std::string DefaultPluginPath() {
    const std::filesystem::path self = aehost::HostExecutablePath();
    return (self.parent_path().parent_path() / "plugins" / ("Daubrix" + std::string(aehost::kPluginSuffix)))
        .string();
}

// The host shows return messages with the Mac line ends turned into the platform's own.
std::string DisplayText(const char* message) {
    // Each carriage return becomes a newline, so "a\rb" prints on two lines and a "\r\n" pair
    // prints as two newlines.
    std::string text(message);
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

// Every leak is printed, and the status is 4 as soon as there is at least one.
int ReportLeaks(const aehost::AeHost& host) {
    const std::vector<std::string> leaks = host.Leaks();
    for (const std::string& leak : leaks)
        std::fprintf(stderr, "%s: not given back: %s\n", kProgramName, leak.c_str());
    return leaks.empty() ? kExitOk : kExitLeak;
}

// The effect's output stays in `call` for the caller. Any nonzero PF_Err is printed with the
// command number and becomes 3.
int RunCommand(aehost::AeHost& host, aehost::EffectModule& effect, PF_Cmd cmd, aehost::EffectCall& call) {
    const PF_Err err = host.Call(effect, cmd, call);
    if (err != PF_Err_NONE)
        std::fprintf(stderr, "%s: the effect returned error %d for command %d\n", kProgramName, err, cmd);
    return err == PF_Err_NONE ? kExitOk : kExitEffectError;
}

// Global setup, the work, global setdown: setdown runs after a failed or throwing work too, so that what
// setup started (the tablet server among it) ends with the program.
int WithGlobalSetup(aehost::AeHost& host, aehost::EffectModule& effect,
                    const std::function<int(const aehost::EffectCall& setup)>& work) {
    // `setup` is handed to the work so that it can read what global setup returned; About reads
    // the declared version from it.
    aehost::EffectCall setup, setdown;
    int status = RunCommand(host, effect, PF_Cmd_GLOBAL_SETUP, setup);
    if (status == kExitOk) {
        try {
            // The work runs only after a successful global setup. Its exception becomes status 3
            // here rather than escaping, so the setdown below still runs.
            status = work(setup);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
            status = kExitEffectError;
        }
    }
    const int setdownStatus = RunCommand(host, effect, PF_Cmd_GLOBAL_SETDOWN, setdown);
    host.General().Shutdown();
    // The first failure decides the status: setdown counts only when the work succeeded, and leaks
    // only when both did. Leaks are printed in every case.
    if (status == kExitOk) status = setdownStatus;
    const int leakStatus = ReportLeaks(host);
    return status != kExitOk ? status : leakStatus;
}

// As the host does: global setup first, then the about box, then global setdown.
int About(const std::string& pluginPath) {
    aehost::DesktopSession desktop;  // the tablet server the effect starts ends with the command
    aehost::AeHost host;
    aehost::EffectModule& effect = host.LoadEffect(pluginPath);
    return WithGlobalSetup(host, effect, [&](const aehost::EffectCall& setup) -> int {
        aehost::EffectCall about;
        const int status = RunCommand(host, effect, PF_Cmd_ABOUT, about);
        if (status != kExitOk) return status;
        // The version is printed in hex.
        std::printf("%s\n", DisplayText(about.out.return_msg).c_str());
        std::printf("declared version: 0x%X\n", static_cast<unsigned>(setup.out.my_version));
        return kExitOk;
    });
}

// Global setup, one instance on a new layer, the windows' pictures, global setdown. The stroke pictures
// paint on a desktop and a clock of the command's own, into a data root that goes with the command.
int UiSnapshot(const std::string& pluginPath, const std::string& outDir) {
    // A folder that is no folder is the command line's fault: said before anything starts.
    if (const std::string problem = aehost::MakeSnapshotFolder(outDir); !problem.empty()) {
        // Nothing has been loaded yet, so a bad folder costs no setup and exits 2.
        std::fprintf(stderr, "%s: %s\n", kProgramName, problem.c_str());
        return kExitUsage;
    }
    // Locals are destroyed in reverse order, so the host goes before the scratch folder holding
    // the layer's plate is removed.
    aehost::DesktopSession desktop;
    aehost::SessionTimeline timeline;
    aehost::ScratchFolder scratch("daubrix_ui_snapshot_");
    // WriteStrokeSnapshots needs this folder as UseDataRoot gives it.
    const std::string dataFolder = aehost::UseDataRoot(scratch.Path());
    aehost::AeHost host;
    // The monitor plug-in is loaded beside the effect before the effect itself, and
    // WriteStrokeSnapshots depends on it. Its failure exits 5 without a global setup.
    if (PF_Err err = host.General().Load(MonitorPluginBeside(pluginPath))) {
        std::fprintf(stderr, "%s: the monitor plug-in failed to load with error %d\n", kProgramName, err);
        return kExitLoad;
    }
    aehost::EffectModule& effect = host.LoadEffect(pluginPath);
    aehost::Project& project = host.GetProject();
    // One composition with one footage layer. DressSnapshotLayer then gives the composition the
    // pictures' size and the layer its plate.
    aehost::Layer& layer = project.AddLayer(project.AddComp("comp"), &project.AddFootage("footage"));
    aehost::DressSnapshotLayer(host, layer, scratch.Path());
    return WithGlobalSetup(host, effect, [&](const aehost::EffectCall&) -> int {
        // Applied as the user applies it, so that its windows have the instance's session to draw.
        aehost::EffectCall params;
        aehost::EffectInstance* instance = nullptr;
        // Each step runs only while the previous one returned no error.
        PF_Err err = host.Call(effect, PF_Cmd_PARAMS_SETUP, params);
        if (err == PF_Err_NONE) err = aehost::ApplyEffect(host, effect, layer, &instance);
        // A throw removes the instance before rethrowing to WithGlobalSetup, which prints it and
        // exits 3.
        try {
            if (err == PF_Err_NONE) err = aehost::WriteUiSnapshots(host, effect, instance, outDir);
            // Runs only after the UI pictures succeeded. It reports failure by throwing, not by an
            // error value.
            if (err == PF_Err_NONE)
                aehost::WriteStrokeSnapshots(host, effect, *instance, timeline, dataFolder, outDir);
        } catch (...) {
            if (instance != nullptr) aehost::RemoveEffect(host, effect, *instance);
            throw;
        }
        // The instance is removed even after an effect error. A failed removal replaces success
        // with PF_Err_INTERNAL_STRUCT_DAMAGED but never hides an earlier error.
        if (instance != nullptr && aehost::RemoveEffect(host, effect, *instance) != PF_Err_NONE &&
            err == PF_Err_NONE)
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (err != PF_Err_NONE) {
            std::fprintf(stderr, "%s: the effect returned error %d for an event\n", kProgramName, err);
            return int(kExitEffectError);
        }
        // The output folder is printed on stdout only on success.
        std::printf("%s\n", outDir.c_str());
        return int(kExitOk);
    });
}

int Usage(std::FILE* out, int code) {
    std::fprintf(out, kUsage, kProjectCommandsUsage, kRunCommandUsage, aehost::kPluginSuffix);
    return code;
}

// Names what is wrong with a command line that no command takes, then shows the usage.
int BadCommandLine(const std::string& first) {
    // Lets a known command given the wrong number of arguments be told apart from an unknown word.
    static constexpr const char* kCommands[] = {"about",  "ui-snapshot", "new-project", "duplicate",
                                                "remove", "info",        "params",      "run",
                                                "--help", "--version"};
    const bool known = std::find(std::begin(kCommands), std::end(kCommands), first) != std::end(kCommands);
    // For example, "-x" is reported as an unknown option and "foo" as an unknown command.
    if (first == "--plugin")
        std::fprintf(stderr, "%s: --plugin needs the path of the plug-in and a command after it\n",
                     kProgramName);
    else if (known)
        std::fprintf(stderr, "%s: %s: wrong number of arguments\n", kProgramName, first.c_str());
    else
        std::fprintf(stderr, "%s: unknown %s '%s'\n", kProgramName,
                     first.starts_with("-") ? "option" : "command", first.c_str());
    return Usage(stderr, kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
    hostending::EndCleanlyOnTermination();
    std::vector<std::string> args = aehost::HostArguments(argc, argv);
    std::string pluginPath;
    // --plugin is taken only as the first argument with a value after it. A lone "--plugin" stays
    // as the command word.
    if (args.size() >= 2 && args[0] == "--plugin") {
        pluginPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // An empty --plugin value falls back to the default path as well.
    const std::string plugin = pluginPath.empty() ? DefaultPluginPath() : pluginPath;
    if (args.empty()) return Usage(stderr, kExitUsage);
    // These three are handled below. Every other word is tried as ui-snapshot, run, then a project
    // command.
    const bool builtIn = args[0] == "about" || args[0] == "--help" || args[0] == "--version";
    if (!builtIn) {
        try {
            // ui-snapshot with any argument count other than one folder is passed on to
            // RunProjectCommand.
            if (args.size() == 2 && args[0] == "ui-snapshot") return UiSnapshot(plugin, args[1]);
            if (args[0] == "run") {
                const int status = RunScenarioCommand(plugin, args);
                // A negative status from the scenario runner means a command-line fault, so the
                // usage is shown with 2.
                return status < 0 ? Usage(stderr, kExitUsage) : status;
            }
            const int status = RunProjectCommand(plugin, args);
            return status < 0 ? BadCommandLine(args[0]) : status;
        } catch (const std::exception& error) {
            // Exceptions escaping a command exit 5.
            std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
            return kExitLoad;
        }
    }
    // Built-ins take no arguments, so "about x" is reported as the wrong number of arguments.
    if (args.size() != 1) return BadCommandLine(args[0]);
    if (args[0] == "--help") return Usage(stdout, kExitOk);
    if (args[0] == "--version") {
        std::printf("%s %s\n", kProgramName, DAUBRIX_VERSION);
        return kExitOk;
    }
    if (args[0] != "about") return Usage(stderr, kExitUsage);
    try {
        // Exceptions from the about command exit 5, as other commands do.
        return About(plugin);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitLoad;
    }
}

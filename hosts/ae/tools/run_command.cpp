#include "run_command.h"

#include <cstdio>
#include <filesystem>

#include "ScenarioRun.h"

namespace {

constexpr const char* kProgramName = "daubrix-host";
enum ExitCode { kExitOk = 0, kExitRun = 3, kExitLeak = 4, kExitScenario = 7 };
constexpr char kMonitorPluginFile[] = "Daubrix_monitor.so";

const char* const kUsageText =
    "  run SCENARIO --out DIR [--cache DIR]\n"
    "                 render the scenario's frames into DIR (one image per frame and contact_sheet.png);\n"
    "                 the plug-ins keep their data files under --cache DIR (default DIR/cache)\n";

struct RunArguments {
    std::string scenario;
    std::string out;
    std::string cache;
};

bool ParseArguments(const std::vector<std::string>& args, RunArguments& parsed) {
    if (args.size() < 2 || args[0] != "run") return false;
    parsed.scenario = args[1];
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return false;
        if (args[i] == "--out")
            parsed.out = args[i + 1];
        else if (args[i] == "--cache")
            parsed.cache = args[i + 1];
        else
            return false;
    }
    return !parsed.out.empty();
}

int Report(const aehost::ScenarioRunResult& result) {
    for (const std::string& note : result.notes)
        std::fprintf(stderr, "%s: note: %s\n", kProgramName, note.c_str());
    for (const std::string& leak : result.leaks)
        std::fprintf(stderr, "%s: not given back: %s\n", kProgramName, leak.c_str());
    for (const aehost::RunPaintKeyframe& key : result.paintKeyframes)
        std::printf("%s paint keyframe at %d/%u s: entity %llu\n", key.layer.c_str(), int(key.time.value),
                    unsigned(key.time.scale), static_cast<unsigned long long>(key.identifier));
    std::printf("undo groups: %zu", result.undoGroups.size());
    for (const std::string& name : result.undoGroups)
        if (!name.empty()) std::printf(", \"%s\"", name.c_str());
    std::printf("\n");
    std::printf("wrote %zu frames and %s\n", result.frameFiles.size(), result.contactSheet.c_str());
    std::printf("data folder: %s\n", result.dataFolder.c_str());
    return result.leaks.empty() ? kExitOk : kExitLeak;
}

}  // namespace

const char* const kRunCommandUsage = kUsageText;

int RunScenarioCommand(const std::string& pluginPath, const std::vector<std::string>& args) {
    RunArguments parsed;
    if (!ParseArguments(args, parsed)) return -1;
    aehost::ScenarioRunOptions options;
    options.outDir = parsed.out;
    options.cacheDir = parsed.cache;
    options.effectPath = pluginPath;
    options.monitorPath = (std::filesystem::path(pluginPath).parent_path() / kMonitorPluginFile).string();
    try {
        return Report(aehost::RunScenario(aehost::ReadScenario(parsed.scenario), options));
    } catch (const aehost::ScenarioError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kExitScenario;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitRun;
    }
}

#include "run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ScenarioDataFolder.h"
#include "ScenarioEffect.h"
#include "ScenarioRun.h"
#include "aehost/FolderProblem.h"
#include "aehost/HostPlatform.h"
#include "aehost/LoadedModule.h"

namespace {

constexpr const char* kProgramName = "daubrix-host";
enum ExitCode {
    kExitOk = 0,
    kExitCommandLine = 2,
    kExitRun = 3,
    kExitLeak = 4,
    kExitLoad = 5,
    kExitScenario = 7
};
constexpr char kProgressFormat[] = "\rrendered %zu of %zu frames";
constexpr char kClearLine[] = "\r\033[K";
// A step begun by the effect's own unnamed groups alone: the state it writes as it works.
constexpr char kUnnamedStep[] = "an unnamed step of the effect's state";
const std::string kMonitorPluginFile = std::string("Daubrix_monitor") + aehost::kPluginSuffix;

const char* const kUsageText =
    "  run SCENARIO --out DIR [--cache DIR]\n"
    "                 render the scenario's frames into DIR (one image per frame and contact_sheet.png);\n"
    "                 the plug-ins keep their data files under --cache DIR (default DIR/cache)\n";

struct RunArguments {
    std::string scenario;
    std::string out;
    std::string cache;
};

// Empty when the arguments are whole; else what is wrong with them.
std::string ParseArguments(const std::vector<std::string>& args, RunArguments& parsed) {
    if (args.size() < 2 || args[0] != "run") return "run: the scenario file is missing";
    parsed.scenario = args[1];
    for (std::size_t i = 2; i < args.size(); i += 2) {
        std::string* value = args[i] == "--out"     ? &parsed.out
                             : args[i] == "--cache" ? &parsed.cache
                                                    : nullptr;
        if (value == nullptr) return "run: unknown option '" + args[i] + "'";
        if (i + 1 >= args.size() || args[i + 1].empty()) return "run: " + args[i] + " needs a folder";
        *value = args[i + 1];
    }
    if (parsed.out.empty()) return "run: --out DIR is missing: the folder to write the frames into";
    if (std::string problem = aehost::FolderProblem(parsed.out); !problem.empty())
        return "run: --out " + problem + ": give --out a folder for the frames";
    if (std::string problem = aehost::FolderProblem(parsed.cache); !parsed.cache.empty() && !problem.empty())
        return "run: --cache " + problem + ": give --cache a folder for the plug-ins' data files";
    return {};
}

// "Daubrix Stroke" x2, "Paint Keyframe": each name once, in the order first opened.
std::string CountedNames(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& name : names) {
        auto found =
            std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == name; });
        if (found == counted.end())
            counted.push_back({name, 1});
        else
            ++found->second;
    }
    std::string text;
    for (const auto& [name, count] : counted) {
        text += text.empty() ? "" : ", ";
        text += name.empty() ? std::string(kUnnamedStep) : "\"" + name + "\"";
        if (count > 1) text += " x" + std::to_string(count);
    }
    return text;
}

// What an "undo" step can take back, by name; the effect's anonymous groups (its own state, written as it
// works) are no step of their own: each joins the step before it and is undone with it.
void ReportUndoSteps(const aehost::ScenarioRunResult& result) {
    std::printf("undo steps: %zu", result.undoSteps.size());
    if (!result.undoSteps.empty()) std::printf(" (%s)", CountedNames(result.undoSteps).c_str());
    const auto anonymous = std::count(result.undoGroups.begin(), result.undoGroups.end(), std::string());
    if (anonymous > 0 && !result.undoSteps.empty())
        std::printf(
            "; the effect's %zu unnamed undo group%s (its state, written as it works) %s part of the step "
            "before each",
            std::size_t(anonymous), anonymous == 1 ? "" : "s", anonymous == 1 ? "is" : "are");
    std::printf("\n");
}

int PressCount(const aehost::PlayedStroke& played) {
    int presses = 0;
    bool down = false;
    for (const aehost::StrokeSample& sample : played.samples) {
        if (sample.buttons != 0 && !down) ++presses;
        down = sample.buttons != 0;
    }
    return presses;
}

// What the stroke did: "painted at", or what the effect refused of its brush presses (only presses it took
// count as painted, and a stroke whose end the effect refused, saying why and keying no paint, counts as
// refused), a fill and what it filled, a brush that never reached its layer, or a toolbox button.
std::string StrokeVerb(const aehost::StrokePresses& presses) {
    if (presses.keptNothing || (presses.judged > 0 && presses.refused == presses.judged))
        return "refused by the effect at";
    if (presses.toolboxButton != nullptr)
        return std::string("pressed the toolbox's \"") + presses.toolboxButton + "\" button at";
    if (presses.fill) return presses.filledNothing ? "filled nothing at" : "filled at";
    if (presses.offLayer) return "painted nothing at";
    if (presses.refused == 0) return "painted at";
    return "painted (" + std::to_string(presses.refused) + " of " + std::to_string(presses.judged) +
           " brush presses refused) at";
}

void ReportStrokes(const aehost::Scenario& scenario, const aehost::ScenarioRunResult& result) {
    for (std::size_t i = 0; i < scenario.strokes.size(); ++i) {
        const aehost::ScenarioStroke& stroke = scenario.strokes[i];
        const int presses = PressCount(stroke.played);
        const aehost::StrokePresses judged =
            i < result.strokePresses.size() ? result.strokePresses[i] : aehost::StrokePresses{};
        std::printf("%s: %s frame %d on layers[%zu], %zu samples, %d press%s\n", stroke.field.c_str(),
                    StrokeVerb(judged).c_str(), stroke.frame, stroke.layer, stroke.played.samples.size(),
                    presses, presses == 1 ? "" : "es");
    }
}

// "layers[0]: paint keyframe at frame 3, entity 1001": the keyframes the run left, of one kind.
void ReportKeyframes(const char* kind, const std::vector<aehost::RunPaintKeyframe>& keys, double frameRate) {
    for (const aehost::RunPaintKeyframe& key : keys)
        std::printf("%s: %s keyframe at frame %s, entity %llu\n", key.layer.c_str(), kind,
                    aehost::FrameText(key.time, frameRate).c_str(),
                    static_cast<unsigned long long>(key.identifier));
}

// On a terminal, the frames written so far of all, on one line that the report then replaces; elsewhere
// (a pipe, a file) nothing, so that the output stays the report alone.
void ShowProgressOnTerminal(aehost::ScenarioRunOptions& options) {
    if (!aehost::HostStandardErrorIsTerminal()) return;
    options.frameWritten = [](std::size_t done, std::size_t total) {
        std::fprintf(stderr, kProgressFormat, done, total);
        if (done == total) std::fprintf(stderr, "%s", kClearLine);
        std::fflush(stderr);
    };
}

void ReportFailures(const std::vector<std::string>& failures) {
    for (const std::string& failure : failures)
        std::fprintf(stderr, "%s: the plug-ins reported a failure: %s\n", kProgramName, failure.c_str());
}

int Report(const aehost::Scenario& scenario, const aehost::ScenarioRunResult& result) {
    for (const std::string& note : result.notes)
        std::fprintf(stderr, "%s: note: %s\n", kProgramName, note.c_str());
    for (const std::string& leak : result.leaks)
        std::fprintf(stderr, "%s: not given back: %s\n", kProgramName, leak.c_str());
    ReportFailures(result.failures);
    ReportStrokes(scenario, result);
    ReportKeyframes("paint", result.paintKeyframes, scenario.composition.frameRate);
    ReportKeyframes("fill", result.fillKeyframes, scenario.composition.frameRate);
    ReportUndoSteps(result);
    for (std::size_t i = 0; i < result.frameFiles.size() && i < scenario.frames.size(); ++i)
        std::printf("frame %d: %s\n", scenario.frames[i], result.frameFiles[i].c_str());
    std::printf("contact sheet: %s\n", result.contactSheet.c_str());
    std::printf("data folder: %s\n", result.dataFolder.c_str());
    if (!result.failures.empty()) return kExitRun;
    return result.leaks.empty() ? kExitOk : kExitLeak;
}

}  // namespace

const char* const kRunCommandUsage = kUsageText;

std::string MonitorPluginBeside(const std::string& effectPath) {
    return (std::filesystem::path(effectPath).parent_path() / kMonitorPluginFile).string();
}

int RunScenarioCommand(const std::string& pluginPath, const std::vector<std::string>& args) {
    RunArguments parsed;
    if (const std::string problem = ParseArguments(args, parsed); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, problem.c_str());
        return -1;
    }
    aehost::ScenarioRunOptions options;
    options.outDir = parsed.out;
    options.cacheDir = parsed.cache;
    options.effectPath = pluginPath;
    options.monitorPath = MonitorPluginBeside(pluginPath);
    ShowProgressOnTerminal(options);
    try {
        const aehost::Scenario scenario = aehost::ReadScenario(parsed.scenario);
        return Report(scenario, aehost::RunScenario(scenario, options));
    } catch (const aehost::ScenarioError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kExitScenario;
    } catch (const aehost::FolderRefused& error) {
        // The scenario is sound; the folder the command line gave it is not its to use.
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitCommandLine;
    } catch (const aehost::ModuleNotLoaded& error) {
        // As every other command says it: the plug-in, not the run, failed.
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitLoad;
    } catch (const aehost::RunStopped& error) {
        ReportFailures(error.Failures());
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitRun;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory while running the scenario\n", kProgramName);
        return kExitRun;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        return kExitRun;
    }
}

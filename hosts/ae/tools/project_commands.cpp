/*
 * Carries out the project commands, each in a host of its own. RunProjectCommand checks the
 * arguments and passes a piece of work to WithEffect. WithEffect loads the effect, runs global and
 * parameter setup, runs the work, unloads the effect and then reports any leaks. The commands that
 * reopen a file go through OnReopened, which opens the project before the work runs. Save and Open
 * turn the project calls' errors into exit codes.
 */
#include "project_commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "ScenarioEffect.h"
#include "TavrinEntityTypes.h"
#include "aehost/DesktopSession.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ProjectFile.h"

namespace {

constexpr const char* kProgramName = "daubrix-host";
// RunProjectCommand returns -1, not one of these codes, when the arguments name no project
// command.
enum ExitCode { kExitOk = 0, kExitUsage = 2, kExitEffectError = 3, kExitLeak = 4, kExitProject = 6 };
// Upper bound for LAYERS; LayerCount also accepts at most two digits.
constexpr int kMaxLayers = 64;

const char* const kUsageText =
    "  new-project FILE [LAYERS]\n"
    "                 apply the effect to LAYERS new footage layers (default 1) and save FILE\n"
    "  duplicate FILE reopen FILE, duplicate the first instance of the effect and save FILE\n"
    "  remove FILE    reopen FILE, remove the last instance of the effect and save FILE\n"
    "  info FILE      reopen FILE and list the instances of the effect (by layer, as a scenario names it),\n"
    "                 their paint and fill keyframes and the data files these name\n"
    "  params         list the effect's parameters as a scenario names and sets them: position, name,\n"
    "                 type, range, default and choices\n";

// Always returns kExitEffectError, so a caller can return the result directly after printing the
// error.
int Fail(PF_Err err, const char* what) {
    std::fprintf(stderr, "%s: %s failed with error %d\n", kProgramName, what, err);
    return kExitEffectError;
}

// Prints every leak the host lists; the exit code is kExitLeak only when there is at least one.
int ReportLeaks(const aehost::AeHost& host) {
    const std::vector<std::string> leaks = host.Leaks();
    for (const std::string& leak : leaks)
        std::fprintf(stderr, "%s: not given back: %s\n", kProgramName, leak.c_str());
    return leaks.empty() ? kExitOk : kExitLeak;
}

// Loads the effect into a fresh host, runs the work, unloads the effect and checks what is left.
int WithEffect(const std::string& pluginPath,
               const std::function<int(aehost::AeHost&, aehost::EffectModule&)>& work) {
    // A desktop of its own: the tablet server the effect starts ends with the command, even a killed one.
    aehost::DesktopSession desktop;
    aehost::AeHost host;
    aehost::EffectModule& effect = host.LoadEffect(pluginPath);
    aehost::EffectCall setup, params;
    if (PF_Err err = host.Call(effect, PF_Cmd_GLOBAL_SETUP, setup)) return Fail(err, "global setup");
    int status = kExitOk;
    // A failed parameter setup skips the work, but the unload and leak report below still run.
    if (PF_Err err = host.Call(effect, PF_Cmd_PARAMS_SETUP, params)) status = Fail(err, "parameter setup");
    try {
        if (status == kExitOk) status = work(host, effect);
    } catch (const std::exception& error) {
        // Unloading still runs global setdown, which ends what setup started.
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.what());
        status = kExitEffectError;
    }
    // An unload error replaces the status only when nothing has failed yet, so the first failure
    // keeps its code.
    if (PF_Err err = aehost::UnloadEffect(host, effect); err != PF_Err_NONE && status == kExitOk)
        status = Fail(err, "unload");
    const int leaks = ReportLeaks(host);
    // Leaks are always printed, but the work's own failure code takes precedence over kExitLeak.
    return status != kExitOk ? status : leaks;
}

int Save(aehost::AeHost& host, aehost::EffectModule& effect, const std::string& file) {
    std::string error;
    const PF_Err err = aehost::SaveProject(host, effect, file, error);
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    // There are three outcomes: success; a message from SaveProject, already printed, gives
    // kExitProject; an error with no message goes through Fail and gives kExitEffectError.
    return err == PF_Err_NONE ? kExitOk : (error.empty() ? Fail(err, "save") : kExitProject);
}

int Open(aehost::AeHost& host, aehost::EffectModule& effect, const std::string& file) {
    std::string error;
    const PF_Err err = aehost::OpenProject(host, effect, file, error);
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    return err == PF_Err_NONE ? kExitOk : (error.empty() ? Fail(err, "reopen") : kExitProject);
}

// Creates one comp and, for each layer, a new footage item, a layer and the effect on it; the
// first failed apply returns before anything is saved.
int NewProject(aehost::AeHost& host, aehost::EffectModule& effect, const std::string& file, int layers) {
    aehost::Project& project = host.GetProject();
    aehost::Comp& comp = project.AddComp("Comp 1");
    for (int i = 0; i < layers; ++i) {
        aehost::Item& footage = project.AddFootage("footage " + std::to_string(i + 1));
        aehost::EffectInstance* instance = nullptr;
        if (PF_Err err = aehost::ApplyEffect(host, effect, project.AddLayer(comp, &footage), &instance))
            return Fail(err, "applying the effect");
    }
    const int status = Save(host, effect, file);
    if (status == kExitOk) std::printf("saved %d instances to %s\n", layers, file.c_str());
    return status;
}

// "layers[0]", as a scenario names the layer: its place in its composition, top first.
std::string LayerField(const aehost::Layer& layer) {
    // A layer with no comp gives "layers[0]"; a layer missing from its comp's list gets the list's
    // size as its index.
    std::size_t index = 0;
    if (layer.comp != nullptr)
        while (index < layer.comp->layers.size() && layer.comp->layers[index].get() != &layer) ++index;
    return "layers[" + std::to_string(index) + "]";
}

// Where the project keeps the keyframe's data file: the file of its footage item, as the monitor imported
// it; what is wrong when there is none.
std::string DataFileText(const aehost::Project& project, const aehost::EntityKeyframe& key) {
    // An identifier of zero means the keyframe names no data file.
    if (key.identifier == 0) return "no paint";
    // The data file's name is the identifier followed by the extension of the paint or fill entity
    // kind, e.g. identifier 1001 gives "1001" plus that extension.
    const std::string name =
        std::to_string(key.identifier) +
        std::string(tavrin::FindEntityKind(key.fill ? tavrin::kTavrinFillPaint : tavrin::kTavrinFramePaint)
                        ->extension);
    // Only the file name is compared, not the folder, and the first matching item wins; a
    // placeholder source is reported as missing.
    for (const auto& item : project.Items())
        if (item->source != nullptr && std::filesystem::path(item->source->path).filename() == name)
            return "data file " + item->source->path + (item->source->placeholder ? " (missing)" : "");
    return "data file " + name + " (not in the project)";
}

// Each instance with its layer as a scenario names it, then its paint and fill keyframes and the data
// files they name.
int Info(aehost::AeHost& host, aehost::EffectModule& effect) {
    // Each instance is called once before its sequence data is measured; if any call fails, the
    // listing stops with kExitEffectError.
    for (aehost::EffectInstance* instance : aehost::InstancesOf(host, effect)) {
        if (PF_Err err = aehost::Touch(host, effect, *instance)) return Fail(err, "a call");
        const std::size_t seqBytes = instance->sequenceData != nullptr
                                         ? host.Utils()->handles.host_get_handle_size(instance->sequenceData)
                                         : 0;
        const std::string layer = LayerField(*instance->layer);
        std::printf("%s (layer %d) effect %d: %zu parameters, sequence data %zu bytes\n", layer.c_str(),
                    instance->layer->id, aehost::Project::IndexOf(*instance), instance->params.size() - 1,
                    seqBytes);
        // A layer with no comp passes a frame rate of 0 to FrameText.
        const double frameRate = instance->layer->comp != nullptr ? instance->layer->comp->frameRate : 0;
        for (const aehost::EntityKeyframe& key : aehost::EntityKeyframes(host, effect, *instance))
            std::printf("%s: %s keyframe at frame %s, entity %llu, %s\n", layer.c_str(),
                        key.fill ? "fill" : "paint", aehost::FrameText(key.time, frameRate).c_str(),
                        static_cast<unsigned long long>(key.identifier),
                        DataFileText(host.GetProject(), key).c_str());
    }
    return kExitOk;
}

// A name shared by several positions is refused by a scenario: the row says which positions to give.
int Params(aehost::AeHost& host, aehost::EffectModule& effect) {
    aehost::Project& project = host.GetProject();
    aehost::EffectInstance* instance = nullptr;
    // Sets up a scratch project with one layer so there is an instance whose parameters can be
    // described; nothing is saved.
    aehost::Layer& layer = project.AddLayer(project.AddComp("Comp 1"), &project.AddFootage("footage"));
    if (PF_Err err = aehost::ApplyEffect(host, effect, layer, &instance))
        return Fail(err, "applying the effect");
    std::printf("%-4s %-32s %-10s %-26s %-10s %s\n", "pos", "name", "type", "range", "default", "choices");
    for (const aehost::ParamRow& row : aehost::DescribeParams(*instance)) {
        std::string choices = row.choices;
        // A name used by several parameters gets a note listing the other positions, e.g.
        // sharedWith {3, 7} adds "(name shared with 3, 7: give the position)".
        if (!row.name.empty() && !row.sharedWith.empty()) {
            std::string positions;
            for (const std::size_t other : row.sharedWith)
                positions += (positions.empty() ? "" : ", ") + std::to_string(other);
            choices +=
                (choices.empty() ? "" : "  ") + ("(name shared with " + positions) + ": give the position)";
        }
        std::printf("%-4zu %-32s %-10s %-26s %-10s %s\n", row.position, row.name.c_str(), row.type.c_str(),
                    row.range.c_str(), row.fallback.c_str(), choices.c_str());
    }
    return kExitOk;
}

// The number LAYERS gives, written as digits alone; 0 for anything else or a number out of range.
int LayerCount(const std::string& text) {
    // Allowing only one or two digits keeps stoi from throwing or overflowing; "0", "00" and "65"
    // all give 0, which the caller rejects.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int count = std::stoi(text);
    return count <= kMaxLayers ? count : 0;
}

// If the open fails, the work is skipped, but WithEffect still unloads the effect and checks for
// leaks.
int OnReopened(const std::string& pluginPath, const std::string& file,
               const std::function<int(aehost::AeHost&, aehost::EffectModule&)>& work) {
    return WithEffect(pluginPath, [&](aehost::AeHost& host, aehost::EffectModule& effect) {
        const int status = Open(host, effect, file);
        return status != kExitOk ? status : work(host, effect);
    });
}

int NoInstance(const std::string& file, const char* command) {
    std::fprintf(stderr, "%s: %s: %s holds no instance of the effect\n", kProgramName, command, file.c_str());
    return kExitEffectError;
}

int Duplicate(aehost::AeHost& host, aehost::EffectModule& effect, const std::string& file) {
    const auto instances = aehost::InstancesOf(host, effect);
    // A project with no instance of the effect gives kExitEffectError without saving.
    if (instances.empty()) return NoInstance(file, "duplicate");
    aehost::EffectInstance* copy = nullptr;
    // Duplicate copies the first instance, while Remove takes away the last.
    if (PF_Err err = aehost::DuplicateEffect(host, effect, *instances.front(), &copy))
        return Fail(err, "duplicate");
    return Save(host, effect, file);
}

int Remove(aehost::AeHost& host, aehost::EffectModule& effect, const std::string& file) {
    const auto instances = aehost::InstancesOf(host, effect);
    if (instances.empty()) return NoInstance(file, "remove");
    if (PF_Err err = aehost::RemoveEffect(host, effect, *instances.back())) return Fail(err, "remove");
    return Save(host, effect, file);
}

}  // namespace

// Exposes the usage text to code outside this file.
const char* const kProjectCommandsUsage = kUsageText;

int RunProjectCommand(const std::string& pluginPath, const std::vector<std::string>& args) {
    // With no arguments there is no command, so -1 lets the caller try its other commands.
    if (args.empty()) return -1;
    const std::string& command = args[0];
    if (command == "new-project" && (args.size() == 2 || args.size() == 3)) {
        // LAYERS defaults to 1, so the error below, which reads args[2], can only be reached when
        // three arguments were given.
        const int layers = args.size() == 3 ? LayerCount(args[2]) : 1;
        if (layers < 1) {
            std::fprintf(stderr, "%s: new-project: LAYERS must be a whole number from 1 to %d, not '%s'\n",
                         kProgramName, kMaxLayers, args[2].c_str());
            return kExitUsage;
        }
        // The lambda captures args by reference, which is valid because WithEffect runs it before
        // returning.
        return WithEffect(pluginPath, [&](aehost::AeHost& h, aehost::EffectModule& e) {
            return NewProject(h, e, args[1], layers);
        });
    }
    // params takes no FILE; any other argument count falls through and ends in -1.
    if (command == "params" && args.size() == 1) return WithEffect(pluginPath, Params);
    // Every remaining command takes exactly one FILE; new-project with the wrong count also ends
    // here with -1.
    if (args.size() != 2) return -1;
    const std::string& file = args[1];
    if (command == "info") return OnReopened(pluginPath, file, Info);
    if (command == "duplicate")
        return OnReopened(pluginPath, file,
                          [&](aehost::AeHost& h, aehost::EffectModule& e) { return Duplicate(h, e, file); });
    if (command == "remove")
        return OnReopened(pluginPath, file,
                          [&](aehost::AeHost& h, aehost::EffectModule& e) { return Remove(h, e, file); });
    return -1;
}

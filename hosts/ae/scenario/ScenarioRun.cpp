#include "ScenarioRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ContactSheet.h"
#include "DataFilePath.h"
#include "ScenarioComposite.h"
#include "ScenarioData.h"
#include "ScenarioDataFolder.h"
#include "ScenarioEffect.h"
#include "ScenarioStrokes.h"
#include "TavrinEntityTypes.h"
#include "aehost/AeHost.h"
#include "aehost/DesktopSession.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/HostPlatform.h"
#include "aehost/ImageFiles.h"
#include "aehost/ImageSequence.h"
#include "aehost/ProjectFile.h"
#include "aehost/SessionTimeline.h"
#include "foundation/OX_InputFile.h"
#ifndef _WIN32
#include "TabletServerData.h"
#include "macos/Workspace.h"
#endif

namespace aehost {

namespace {

constexpr char kCompName[] = "Scenario";
constexpr char kWriteProbeName[] = ".daubrix-write-check";
constexpr char kFrameLabel[] = "frame ";
constexpr char kMonitorMissing[] =
    "the monitor plug-in is not loaded: the effect keeps no paint and finds none";
// The import plug-ins beside the monitor: through them the monitor keeps each data file as an item of
// the project, so that a saved project carries its paint.
constexpr const char* kImportPluginStems[] = {"Daubrix_parser_frame", "Daubrix_parser_fill",
                                              "Daubrix_parser_glue", "Daubrix_parser_brush"};

AEGP_WorldType WorldTypeOfDepth(int depth) {
    return depth == 8 ? AEGP_WorldType_8 : depth == 16 ? AEGP_WorldType_16 : AEGP_WorldType_32;
}

// Bytes of one pixel of a world at the depth: 8 bits ARGB, 16 bits ARGB, 32-bit float ARGB.
std::uint64_t PixelBytes(int depth) {
    return depth == 8 ? 4 : depth == 16 ? 8 : 16;
}

std::string Gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

// The worlds of a frame at once: the output, each layer's footage and, while painting, the effect's
// float stroke raster; and the contact sheet, held whole until it is written. A composition that cannot
// have them is refused before anything is loaded, with what it needs, rather than ending in an
// allocation failure halfway.
void CheckFramesFitInMemory(const Scenario& scenario) {
    const ScenarioComposition& comp = scenario.composition;
    const std::uint64_t pixels = std::uint64_t(comp.width) * std::uint64_t(comp.height);
    std::uint64_t needed = pixels * PixelBytes(comp.depth) * (2 + scenario.layers.size());
    if (!scenario.strokes.empty()) needed += pixels * PixelBytes(32);
    const SheetLayout sheet = LayoutSheetOf(scenario);
    needed += std::uint64_t(sheet.WideWidth()) * std::uint64_t(sheet.WideHeight()) * 4;
    const std::uint64_t available = HostAvailableMemory();
    if (available == 0 || needed <= available) return;
    FailScenario("composition", std::to_string(comp.width) + "x" + std::to_string(comp.height) + " at " +
                                    std::to_string(comp.depth) + " bits needs about " + Gigabytes(needed) +
                                    " for its frames and contact sheet; " + Gigabytes(available) +
                                    " is available");
}

// The tablet server the effect starts from its folder; none (an empty identifier) when there is no
// bundle, and on Windows, where the pen driver runs in the host's process.
TabletServer TabletServerBesideEffect(const std::string& effectPath) {
#ifdef _WIN32
    (void)effectPath;
    return {};
#else
    const auto bundle =
        macos::BundleWithPath(std::filesystem::path(effectPath).parent_path() / kTabletServerBundleName);
    if (!bundle) return {};
    return {bundle->identifier, kTabletConnectionName};
#endif
}

// Rethrows the error being handled, with the failures the plug-ins reported before it; an error of the
// scenario or of the command line goes on as it is.
[[noreturn]] void RethrowWithFailures(std::vector<std::string> failures) {
    try {
        throw;
    } catch (const ScenarioError&) {
        throw;
    } catch (const FolderRefused&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw RunStopped(error.what(), std::move(failures));
    }
}

int FloorHalf(int v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// A world the host lends to the run, given back when dropped.
class LentWorld {
  public:
    LentWorld(Worlds& worlds, AEGP_WorldType type, A_long width, A_long height, bool clear)
        : m_worlds(worlds), m_world(worlds.NewHostWorld(type, width, height, clear)) {}
    ~LentWorld() { m_worlds.ReleaseWorld(m_world); }
    LentWorld(const LentWorld&) = delete;
    LentWorld& operator=(const LentWorld&) = delete;
    const PF_EffectWorld& operator*() const { return *m_world; }

  private:
    Worlds& m_worlds;
    PF_EffectWorld* m_world;
};

// The effect's storage thread writes a data file beside its name and renames it into place: once the name
// is there the file is whole. It takes milliseconds; the bound only keeps a failed write from holding the
// run.
bool AwaitFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    while (!std::filesystem::exists(path, error)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Where a stroke first presses, in composition pixels; (-1, -1) for a stroke that never presses.
std::pair<int, int> FirstPress(const ScenarioStroke& stroke) {
    for (const StrokeSample& sample : stroke.played.samples)
        if (sample.buttons != 0) return {int(std::floor(sample.x)), int(std::floor(sample.y))};
    return {-1, -1};
}

// "Paint Mode" "Full Render".
constexpr double kFullRenderPaintMode = 2;

// Whether the stroke sets the onion skin's switch itself: the user's own word is no surprise.
bool SetsOnionSkin(const ScenarioStroke& stroke) {
    return std::any_of(stroke.params.begin(), stroke.params.end(),
                       [](const ScenarioParam& p) { return p.key == kOnionEnableName; });
}

struct RunLayer {
    const ScenarioLayer* described = nullptr;
    Layer* layer = nullptr;
    int x = 0, y = 0;
    std::unique_ptr<LentWorld> footage;  ///< the footage at the composition's depth
    EffectInstance* instance = nullptr;
    bool noted = false;
    std::string onionSwitchedOffBy;  ///< the stroke after which the effect switched the onion skin off
};

class Run {
  public:
    Run(const Scenario& scenario, const ScenarioRunOptions& options)
        : m_scenario(scenario), m_options(options), m_type(WorldTypeOfDepth(scenario.composition.depth)) {}

    ScenarioRunResult Go() {
        CheckFramesFitInMemory(m_scenario);
        try {
            PrepareFolders();
            LoadPlugins();
            BuildComposition();
            PaintStrokes();
            RunSteps();
            Inspect();
            RenderFrames();
        } catch (const ScenarioError&) {
            Abandon(true);
            throw;
        } catch (...) {
            Abandon(!m_foldersReady);
            if (!m_result.failures.empty()) RethrowWithFailures(std::move(m_result.failures));
            throw;
        }
        TearDown();
        return std::move(m_result);
    }

  private:
    void PrepareFolders();
    void PrepareDataFolder(const std::filesystem::path& root, bool underOutput);
    void Abandon(bool takeBackFolders);
    void LoadPlugins();
    void LoadImportPlugins();
    void BuildComposition();
    void AddLayer(Comp& comp, const ScenarioLayer& described);
    void PlaceFootage(RunLayer& run, Item* footage, int frame = 0);
    RunLayer& LayerAt(std::size_t described);
    void PaintStrokes();
    void RunSteps();
    void Save(const ScenarioStep& step);
    void Reopen(const ScenarioStep& step);
    void Inspect();
    void InspectPaintKeyframes(const RunLayer& layer);
    void RenderFrames();
    void RenderLayer(RunLayer& layer, int frame, const PF_EffectWorld& output);
    void TearDown();

    // A fill stroke and the fill entity its frame showed before and after it.
    struct RunFill {
        const ScenarioStroke* stroke;
        const RunLayer* layer;
        std::uint64_t before, after;
    };
    std::uint64_t FillEntityAt(const RunLayer& layer, int layerFrame);
    void NoteEmptyFills();
    std::optional<DataFileContent> StoredFill(std::uint64_t identifier) const;
    std::string EmptyFillCause(const RunFill& fill) const;

    const Scenario& m_scenario;
    const ScenarioRunOptions& m_options;
    AEGP_WorldType m_type;
    // First, so that they are let go last: the host leaves nothing to write in the folders when it goes.
    hostfolders::MadeFolder m_heldOut, m_heldCache;
    DesktopSession m_desktop;    // before the host: the effect's pointer threads end before it goes
    SessionTimeline m_timeline;  // the session's clock for the whole run, so a run stamps the same times
    std::unique_ptr<AeHost> m_host = std::make_unique<AeHost>();
    std::string m_savedProject;
    EffectModule* m_effect = nullptr;
    std::vector<RunLayer> m_layers;  // bottom layer first, the order of compositing
    std::vector<RunFill> m_fills;
    ScenarioRunResult m_result;
    // The data root's marker as it stood before, put back when the scenario proves faulty or the folders
    // cannot all be had.
    std::filesystem::path m_marker;
    std::optional<std::vector<char>> m_markerBefore;
    bool m_foldersReady = false;
};

// The plug-ins can only alert the user when a data file cannot be written; a run has no user to see it,
// so a data folder that takes no file stops the run before any paint is painted and lost.
void CheckWritable(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::path(folder) / kWriteProbeName;
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary);
        written = out && (out << 'x') && out.flush();
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    if (!written) throw std::runtime_error("cannot write to the data folder " + folder);
}

// The files the scenario reads, each with its field: the footage (every frame of a sequence), the data
// files it keys and the panel replies.
std::vector<std::pair<std::string, std::string>> ScenarioInputs(const Scenario& scenario) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const ScenarioLayer& layer : scenario.layers) {
        const std::string field = layer.field + ".footage";
        if (const auto sequence = ImageSequence::Parse(layer.footage)) {
            for (const int frame : sequence->frames) inputs.emplace_back(field, sequence->PathOf(frame));
        } else {
            inputs.emplace_back(field, layer.footage);
        }
        if (!layer.effect) continue;
        for (const auto* keys :
             {&layer.effect->paintKeyframes, &layer.effect->fillKeyframes, &layer.effect->glimmetFiles})
            for (const ScenarioKeyframe& key : *keys) inputs.emplace_back(key.field + ".file", key.file);
    }
    for (const ScenarioStroke& stroke : scenario.strokes)
        if (!stroke.panelReply.empty()) inputs.emplace_back(stroke.field + ".panel_reply", stroke.panelReply);
    return inputs;
}

// Why the run cannot write `path`: a FIFO there would hold it at its write forever, and a file the
// scenario reads would be lost under a rendered frame; empty when it can.
std::string OutputPathProblem(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& inputs) {
    if (std::string problem = OutputFileProblem(path, "file"); !problem.empty()) return problem;
    std::error_code error;
    for (const auto& [field, input] : inputs)
        if (std::filesystem::equivalent(path, input, error))
            return "it is " + field + ", which the scenario reads";
    return {};
}

// Makes the folder when it is missing and holds it for the run: two runs at once would mix their frames,
// projects and paint, and each mark the folder as its own.
hostfolders::MadeFolder MakeAndHold(const std::filesystem::path& folder, const char* what,
                                    const char* option) {
    hostfolders::MadeFolder made = hostfolders::MakeAndHoldFolder(folder, what);
    if (!made.hold) throw FolderRefused(hostfolders::FolderInUseMessage(what, folder.string(), option));
    return made;
}

// The outputs are checked before anything is made. The folders are then made and held, the output folder
// first, noting what the run made of them, so that a faulty scenario, or a --cache the run cannot use,
// leaves none of it behind.
void Run::PrepareFolders() {
    namespace fs = std::filesystem;
    std::vector<std::string> outputs{kContactSheetName, kSavedProjectName};
    for (const int frame : m_scenario.frames)
        outputs.push_back(FrameFileName(frame, m_scenario.composition.depth));
    const auto inputs = ScenarioInputs(m_scenario);
    for (const std::string& name : outputs) {
        const std::string path = (fs::path(m_options.outDir) / name).string();
        if (const std::string problem = OutputPathProblem(path, inputs); !problem.empty())
            throw std::runtime_error("cannot write " + path + ": " + problem);
    }
    const bool defaultCache = m_options.cacheDir.empty();
    const fs::path cache =
        defaultCache ? fs::path(m_options.outDir) / kDefaultCacheFolderName : fs::path(m_options.cacheDir);
    m_heldOut = MakeAndHold(m_options.outDir, "output folder", "another --out folder");
    std::error_code error;
    // A --cache that is the output folder itself is held already.
    if (!fs::equivalent(cache, m_options.outDir, error))
        m_heldCache =
            MakeAndHold(cache, "data root", defaultCache ? "another --out folder" : "another --cache folder");

    PrepareDataFolder(cache, defaultCache);
    m_foldersReady = true;
}

void Run::PrepareDataFolder(const std::filesystem::path& root, bool underOutput) {
    namespace fs = std::filesystem;
    m_result.dataFolder = UseDataRoot(root.string());
    // A run without the effect writes no paint, and so can lose none.
    if (!m_scenario.UsesEffect()) return;
    m_marker = root / kDataFolderMarkerName;
    std::error_code error;
    if (fs::exists(m_marker, error)) m_markerBefore = FileBytes(m_marker.string());
    ClaimDataFolder({root.string(), m_result.dataFolder, m_scenario.digest, PlacedDataFiles(m_scenario),
                     underOutput ? "another --out folder (or a --cache folder)" : "another --cache folder"});
}

// A failed run ends what it loaded; a faulty scenario, or folders the run could not all have, also takes
// back the folders the run made and the marker it wrote, so that nothing is left of it.
void Run::Abandon(bool takeBackFolders) {
    TearDown();
    if (!takeBackFolders) return;
    std::error_code ignored;
    if (!m_marker.empty()) {
        if (m_markerBefore)
            ReplaceWhole(m_marker.string(), m_markerBefore->data(), m_markerBefore->size());
        else
            std::filesystem::remove(m_marker, ignored);
    }
    // Only what this run made of the folders it holds goes, the data root (which may lie inside the output
    // folder) first. A folder the run made but another run holds is that run's now.
    hostfolders::TakeBackFolder(std::move(m_heldCache));
    hostfolders::TakeBackFolder(std::move(m_heldOut));
}

void Run::LoadPlugins() {
    if (!m_scenario.UsesEffect()) return;
    const bool monitor = !m_options.monitorPath.empty() && std::filesystem::exists(m_options.monitorPath);
    if (monitor) {
        if (PF_Err err = m_host->General().Load(m_options.monitorPath))
            throw std::runtime_error("the monitor plug-in failed to load with error " + std::to_string(err));
        LoadImportPlugins();
    } else {
        m_result.notes.push_back(kMonitorMissing);
    }
    m_effect = &m_host->LoadEffect(m_options.effectPath);
    EffectCall setup, params;
    if (PF_Err err = m_host->Call(*m_effect, PF_Cmd_GLOBAL_SETUP, setup))
        throw std::runtime_error("the effect's global setup failed with error " + std::to_string(err));
    // What the effect told the user as it loaded.
    if (setup.out.return_msg[0] != '\0') m_result.notes.emplace_back(setup.out.return_msg);
    if (PF_Err err = m_host->Call(*m_effect, PF_Cmd_PARAMS_SETUP, params))
        throw std::runtime_error("the effect's parameter setup failed with error " + std::to_string(err));
}

void Run::LoadImportPlugins() {
    const std::filesystem::path monitor(m_options.monitorPath);
    for (const char* stem : kImportPluginStems) {
        const std::filesystem::path plugin =
            monitor.parent_path() / (std::string(stem) + monitor.extension().string());
        if (!std::filesystem::exists(plugin)) continue;
        if (PF_Err err = m_host->General().Load(plugin.string()))
            throw std::runtime_error(plugin.filename().string() + " failed to load with error " +
                                     std::to_string(err));
    }
}

void Run::BuildComposition() {
    Project& project = m_host->GetProject();
    Comp& comp = project.AddComp(kCompName);
    comp.width = m_scenario.composition.width;
    comp.height = m_scenario.composition.height;
    comp.frameRate = m_scenario.composition.frameRate;
    // The host adds each new layer on top: the bottom layer comes first.
    for (auto described = m_scenario.layers.rbegin(); described != m_scenario.layers.rend(); ++described)
        AddLayer(comp, *described);
    const auto layerId = [this](std::size_t described) { return LayerAt(described).layer->id; };
    for (RunLayer& run : m_layers)
        if (run.instance != nullptr) ConnectLayerParams(*run.instance, *run.described->effect, layerId);
}

void Run::AddLayer(Comp& comp, const ScenarioLayer& described) {
    RunLayer& run = m_layers.emplace_back();
    run.described = &described;
    Item* footage = nullptr;
    try {
        footage = &m_host->Render().ImportFootage(m_host->GetProject(), described.footage);
    } catch (const std::runtime_error& error) {
        FailScenario(described.field + ".footage", error.what());
    }
    m_host->Render().SetSequenceFrameRate(*footage, comp.frameRate);
    run.layer = &m_host->GetProject().AddLayer(comp, footage);
    run.layer->startTime = FrameTime(m_scenario.composition, described.startFrame);
    PlaceFootage(run, footage);
    if (!described.effect) return;
    if (PF_Err err = ApplyEffect(*m_host, *m_effect, *run.layer, &run.instance))
        throw std::runtime_error(described.field + ".effect: applying the effect failed with error " +
                                 std::to_string(err));
    ConfigureEffect(*m_host, *m_effect, *run.instance, *described.effect, m_scenario.composition,
                    m_result.dataFolder);
}

// The layer's place in the composition and its footage at the composition's depth, at a frame of the layer
// (an image sequence shows its frame of the time).
void Run::PlaceFootage(RunLayer& run, Item* footage, int frame) {
    const Comp& comp = *run.layer->comp;
    const HostImage* shown = m_host->Render().ImageOf(footage, FrameTime(m_scenario.composition, frame));
    if (shown == nullptr) shown = m_host->Render().ImageOf(footage);
    const HostImage& image = *shown;
    const ScenarioLayer& described = *run.described;
    run.x = described.position ? described.position->first : FloorHalf(comp.width - image.width);
    run.y = described.position ? described.position->second : FloorHalf(comp.height - image.height);
    run.footage = std::make_unique<LentWorld>(m_host->GetWorlds(), m_type, image.width, image.height, false);
    ConvertInto(image, **run.footage, m_type);
}

// The scenario lists layers top first; the run keeps them bottom first.
RunLayer& Run::LayerAt(std::size_t described) {
    return m_layers[m_layers.size() - 1 - described];
}

void Run::PaintStrokes() {
    if (m_scenario.strokes.empty()) return;
    StrokePainter painter(*m_host, *m_effect, m_scenario.composition, m_result.dataFolder, m_timeline,
                          std::chrono::milliseconds(m_options.penWaitLimitMs));
    painter.AwaitTabletServer(TabletServerBesideEffect(m_options.effectPath));
    for (const ScenarioStroke& stroke : m_scenario.strokes) {
        RunLayer& layer = LayerAt(stroke.layer);
        const PF_EffectWorld& footage = **layer.footage;
        ScenarioStroke atLayerFrame = stroke;  // the effect sees its layer's own time
        atLayerFrame.frame -= layer.described->startFrame;
        const bool onionBefore = ParamValueNamed(*layer.instance, kOnionEnableName) != 0;
        const bool fill = IsFillStroke(stroke);
        const std::uint64_t fillBefore = fill ? FillEntityAt(layer, atLayerFrame.frame) : 0;
        m_result.strokePresses.push_back(
            painter.Paint(atLayerFrame, *layer.instance,
                          {layer.x, layer.y, layer.x + footage.width, layer.y + footage.height}));
        if (fill) m_fills.push_back({&stroke, &layer, fillBefore, FillEntityAt(layer, atLayerFrame.frame)});
        if (onionBefore && ParamValueNamed(*layer.instance, kOnionEnableName) == 0 && !SetsOnionSkin(stroke))
            layer.onionSwitchedOffBy = stroke.field;
    }
    painter.Finish();
    for (std::size_t i = 0; i < m_result.strokePresses.size(); ++i)
        m_result.strokePresses[i].keptNothing = painter.KeptNothing(i);
    NoteEmptyFills();
    if (!painter.TabletReached()) m_result.notes.push_back(kMouseStrokesNote);
    for (const std::string& note : painter.Notes()) m_result.notes.push_back(note);
    // A stroke that painted nothing says why (no pass layer, no surface under it) in the host's message.
    for (const std::string& message : painter.EffectMessages())
        if (std::find(m_result.notes.begin(), m_result.notes.end(), message) == m_result.notes.end())
            m_result.notes.push_back(message);
}

std::uint64_t Run::FillEntityAt(const RunLayer& layer, int layerFrame) {
    const A_Time time = FrameTime(m_scenario.composition, layerFrame);
    for (const EntityKeyframe& key : EntityKeyframes(*m_host, *m_effect, *layer.instance))
        if (key.fill && CompareTimes(key.time, time) == 0) return key.identifier;
    return 0;
}

// A fill keys a new fill entity: the old fill's samples, those under the region recoloured, and one more
// per pixel the region newly reaches. One that holds what the old one held filled nothing. A fill that
// keyed nothing new left no paint to tell by.
void Run::NoteEmptyFills() {
    for (const RunFill& fill : m_fills) {
        if (fill.after == 0 || fill.after == fill.before) continue;
        const std::optional<DataFileContent> after = StoredFill(fill.after);
        if (!after) continue;
        const bool same = fill.before == 0 ? after->count == 0 : StoredFill(fill.before) == after;
        if (same)
            m_result.notes.push_back(fill.stroke->field + ": " + kEmptyFillNote + "; " +
                                     EmptyFillCause(fill));
    }
}

std::optional<DataFileContent> Run::StoredFill(std::uint64_t identifier) const {
    const std::filesystem::path file = std::filesystem::path(m_result.dataFolder) /
                                       tavrin::DataFileName(identifier, tavrin::kTavrinFillPaint);
    if (!AwaitFile(file, std::chrono::milliseconds(m_options.penWaitLimitMs))) return std::nullopt;
    return ReadDataFileContent(file.string(), tavrin::kTavrinFillPaint);
}

// The fill grows from the clicked pixel over pixels less opaque than "Fill Tolerance" in the layer's image
// with the paint over it; with "Paint on Transparent" on, that image holds the paint alone.
std::string Run::EmptyFillCause(const RunFill& fill) const {
    const RunLayer& layer = *fill.layer;
    const auto [compX, compY] = FirstPress(*fill.stroke);
    const int x = compX - layer.x, y = compY - layer.y;
    std::string at(1, '(');
    at += std::to_string(x) + ", " + std::to_string(y) + ")";
    const double tolerance = ParamValueNamed(*layer.instance, kFillToleranceName);
    const HostImage* footage = m_host->Render().ImageOf(
        layer.layer->source,
        FrameTime(m_scenario.composition, fill.stroke->frame - layer.described->startFrame));
    if (footage == nullptr) footage = m_host->Render().ImageOf(layer.layer->source);
    const double alpha = footage != nullptr ? AlphaAt(*footage, x, y) : 0;
    if (ParamValueNamed(*layer.instance, kPaintOnTransparentName) == 0 && alpha > 0 &&
        alpha * 100 >= tolerance)
        return "likely why: with \"" + std::string(kPaintOnTransparentName) +
               "\" off the fill tests the alpha of the layer's image with the paint over it, and the "
               "footage is opaque at " +
               at + "; turn \"" + kPaintOnTransparentName + "\" on to fill by the paint alone";
    std::ostringstream percent;
    percent << tolerance;
    return "likely why: the paint at " + at + " is at least as opaque as \"" + kFillToleranceName + "\" (" +
           percent.str() + " %) lets the fill through";
}

void Run::RunSteps() {
    for (const ScenarioStep& step : m_scenario.steps) {
        switch (step.kind) {
            case ScenarioStepKind::kSave:
                Save(step);
                break;
            case ScenarioStepKind::kReopen:
                Reopen(step);
                break;
            case ScenarioStepKind::kUndo:
                if (!m_host->ProjectApi().Undo()) throw std::runtime_error(step.field + ": nothing to undo");
                break;
        }
    }
}

void Run::Save(const ScenarioStep& step) {
    m_savedProject = (std::filesystem::path(m_options.outDir) / kSavedProjectName).string();
    std::string error;
    if (PF_Err err = SaveProject(*m_host, *m_effect, m_savedProject, error))
        throw std::runtime_error(step.field + ": saving the project failed with error " +
                                 std::to_string(err) + (error.empty() ? "" : ": " + error));
}

// As a user closes and reopens the project: a fresh host (no undo history, no effect state) reads it.
void Run::Reopen(const ScenarioStep& step) {
    TearDown();
    m_host.reset();
    m_host = std::make_unique<AeHost>();
    LoadPlugins();
    std::string error;
    if (PF_Err err = OpenProject(*m_host, *m_effect, m_savedProject, error))
        throw std::runtime_error(step.field + ": reopening the project failed with error " +
                                 std::to_string(err) + (error.empty() ? "" : ": " + error));
    const Item* compItem = nullptr;
    for (const auto& item : m_host->GetProject().Items())
        if (item->comp && compItem == nullptr) compItem = item.get();
    if (compItem == nullptr || compItem->comp->layers.size() != m_layers.size())
        throw std::runtime_error(step.field + ": the reopened project lost its composition's layers");
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        RunLayer& run = LayerAt(i);
        run.layer = compItem->comp->layers[i].get();
        run.layer->startTime = FrameTime(m_scenario.composition, run.described->startFrame);
        m_host->Render().AttachFootage(*run.layer->source, run.described->footage);
        PlaceFootage(run, run.layer->source);
        run.instance =
            run.described->effect && !run.layer->effects.empty() ? run.layer->effects.front().get() : nullptr;
    }
}

// What the strokes and steps left, for the caller to check apart from the renders. An onion skin that a
// stroke's "Full Render" switched off, and that is off still, shows nothing: the note says why.
void Run::Inspect() {
    for (const RunLayer& layer : m_layers)
        if (!layer.onionSwitchedOffBy.empty() && layer.instance != nullptr &&
            ParamValueNamed(*layer.instance, kOnionEnableName) == 0 &&
            ParamValueNamed(*layer.instance, kPaintModeName) == kFullRenderPaintMode)
            m_result.notes.push_back(layer.described->field + ".effect: " + kOnionSwitchedOffNote +
                                     layer.onionSwitchedOffBy + kOnionSwitchedOffNoteEnd);
    for (const ProjectSuites::UndoGroupRecord& group : m_host->ProjectApi().UndoGroups())
        m_result.undoGroups.push_back(group.name);
    for (const RunLayer& layer : m_layers)
        if (layer.instance != nullptr) InspectPaintKeyframes(layer);
}

void Run::InspectPaintKeyframes(const RunLayer& layer) {
    for (const EntityKeyframe& key : EntityKeyframes(*m_host, *m_effect, *layer.instance))
        (key.fill ? m_result.fillKeyframes : m_result.paintKeyframes)
            .push_back({layer.described->field, key.time, key.identifier, key.inInterp, key.outInterp});
}

// The layer at a frame of its own, over what lies below it in the output.
void Run::RenderLayer(RunLayer& layer, int frame, const PF_EffectWorld& output) {
    if (layer.instance == nullptr) return CompositeOver(**layer.footage, layer.x, layer.y, output, m_type);
    const EffectFrame drawn = RenderEffectOver(*m_host, *m_effect, *layer.instance, m_scenario.composition,
                                               frame, layer.x, layer.y, output, m_type);
    for (const std::string& problem : drawn.problems)
        m_result.leaks.push_back(layer.described->field + ".effect: " + problem);
    if (drawn.drewOutput) return;
    // An effect that checks out no output leaves the layer as its footage shows it.
    CompositeOver(**layer.footage, layer.x, layer.y, output, m_type);
    if (!layer.noted)
        m_result.notes.push_back(layer.described->field +
                                 ".effect: the effect drew no output; the layer shows its footage");
    layer.noted = true;
}

void Run::RenderFrames() {
    const ScenarioComposition& comp = m_scenario.composition;
    const std::vector<int>& frames = m_scenario.frames;
    ContactSheet sheet(LayoutSheetOf(m_scenario));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        LentWorld output(m_host->GetWorlds(), m_type, comp.width, comp.height, true);
        for (RunLayer& layer : m_layers) {
            const int layerFrame = frames[i] - layer.described->startFrame;
            if (m_host->Render().IsSequence(layer.layer->source))
                PlaceFootage(layer, layer.layer->source, layerFrame);
            if (layer.described->visible) RenderLayer(layer, layerFrame, *output);
        }
        const std::string path =
            (std::filesystem::path(m_options.outDir) / FrameFileName(frames[i], comp.depth)).string();
        if (std::string error = WriteFrameFile(path, *output, m_type); !error.empty())
            throw std::runtime_error(path + ": " + error);
        m_result.frameFiles.push_back(path);
        sheet.Add(int(i), ToEightBit(*output, m_type), kFrameLabel + std::to_string(frames[i]));
        if (m_options.frameWritten) m_options.frameWritten(i + 1, frames.size());
    }
    m_result.contactSheet = (std::filesystem::path(m_options.outDir) / kContactSheetName).string();
    if (std::string error = sheet.Write(m_result.contactSheet); !error.empty())
        throw std::runtime_error(m_result.contactSheet + ": " + error);
}

// Everything lent is given back before the host counts what is left: footage worlds, the effect's
// instances and global data, the monitor.
void Run::TearDown() {
    for (RunLayer& layer : m_layers) layer.footage.reset();
    // The plug-ins tell the user of a failure through the host (an alert), some of them from an idle call
    // they asked for (a data file written on a thread); the run's user is its caller.
    m_host->General().IdleWhileRequested();
    for (std::string& alert : m_host->Alerts()) m_result.failures.push_back(std::move(alert));
    if (m_effect != nullptr) {
        if (PF_Err err = UnloadEffect(*m_host, *m_effect))
            m_result.leaks.push_back("unloading the effect failed with error " + std::to_string(err));
        m_effect = nullptr;
    }
    m_host->General().Shutdown();
    for (std::string& leak : m_host->Leaks()) m_result.leaks.push_back(std::move(leak));
}

}  // namespace

std::string UseDataRoot(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(root, error);
    if (error) throw std::runtime_error("cannot make the data folder " + root + ": " + error.message());
    // The plug-ins find their data folder under this root, as the stores do in the effect and the monitor.
    SetHostEnvironment(kDataRootVariable, fs::absolute(root).string());
    const std::string folder = tavrin::DefaultTavrinCachePath();
    CheckWritable(folder);
    return folder;
}

std::string FrameFileName(int frame, int depth) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.%s", frame, depth == 32 && kHostHasExr ? "exr" : "png");
    return name;
}

ScenarioRunResult RunScenario(const Scenario& scenario, const ScenarioRunOptions& options) {
    Run run(scenario, options);
    return run.Go();
}

}  // namespace aehost

#include "StrokeSnapshot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ScenarioComposite.h"
#include "ScenarioEffect.h"
#include "ScenarioStrokes.h"
#include "UiSnapshot.h"
#include "aehost/ImageFiles.h"
#include "macos/Pointer.h"

namespace aehost {

namespace {

static_assert(kSnapshotCompOrigin.h == kPasteboard.left && kSnapshotCompOrigin.v == kPasteboard.top,
              "the stroke painter's window shows the composition past its pasteboard");

constexpr double kFrameRate = 24;
constexpr double kPasteboardGrey = 0.5;  // as composition.png shows the window
// The stroke stays open this long after its release. The session's clock stands still while the window
// is drawn (the run's timeline), so only the idles after the pictures close it.
constexpr double kMergeSeconds = 2;
constexpr double kSampleMs = 12;
constexpr int kSamplesPerRun = 10;
// The brush stamps on threads of its own, a little behind the pointer, and a loaded machine may rest
// them for many draws mid-stroke: the window is drawn until it shows the stroke's end and its picture
// has held still this many draws, a short pause apart. Only a stroke that never gets there meets the
// limit, which stays well inside the run's own time limit however slow each draw is.
constexpr int kStillDraws = 5;
constexpr auto kDrawPause = std::chrono::milliseconds(20);
constexpr auto kSettleLimit = std::chrono::seconds(60);
// The brush's smoothing trails the pointer: the stroke shows this far along its last run.
constexpr double kShownAlongLastRun = 0.75;
constexpr int kStrokeColourTolerance = 24;

ScenarioComposition SnapshotComposition() {
    ScenarioComposition comp;
    comp.width = kSnapshotCompWidth;
    comp.height = kSnapshotCompHeight;
    comp.frameRate = kFrameRate;
    comp.duration = 1;
    return comp;
}

ScenarioParam Value(const char* key, double value) {
    ScenarioParam param;
    param.field = param.key = key;
    param.value = value;
    return param;
}

ScenarioParam Choice(const char* key, const char* choice) {
    ScenarioParam param;
    param.field = param.key = key;
    param.choice = choice;
    return param;
}

StrokeSample PressedAt(double x, double y, double timeMs) {
    StrokeSample sample;
    sample.x = float(x);
    sample.y = float(y);
    sample.timeMs = timeMs;
    sample.buttons = macos::kPrimaryButtonBit;
    return sample;
}

// A frame paint stroke along the path at a hand's pace, shown in Fast Preview and held open by its
// merge time after the release.
ScenarioStroke SnapshotStroke() {
    ScenarioStroke stroke;
    stroke.field = "ui-snapshot stroke";
    ScenarioParam colour;
    colour.field = colour.key = "Color";
    colour.color.assign(std::begin(kSnapshotStrokeColour), std::end(kSnapshotStrokeColour));
    stroke.params = {Choice("Draw Mode", "Frame"),
                     Choice("Draw Operation", "Draw"),
                     Value("Size", kSnapshotBrushSize),
                     Value("Hardness", 90),
                     Value("16", 100),
                     colour,
                     Choice("Paint Mode", "Fast Preview"),
                     Value("Stroke Merge Time", kMergeSeconds)};
    std::vector<StrokeSample>& samples = stroke.played.samples;
    for (std::size_t run = 0; run + 1 < kSnapshotStrokePoints; ++run) {
        const PF_Point from = kSnapshotStrokePath[run], to = kSnapshotStrokePath[run + 1];
        for (int i = 0; i < kSamplesPerRun; ++i) {
            const double along = double(i) / kSamplesPerRun;
            samples.push_back(PressedAt(from.h + along * (to.h - from.h), from.v + along * (to.v - from.v),
                                        double(samples.size()) * kSampleMs));
        }
    }
    const PF_Point end = kSnapshotStrokePath[kSnapshotStrokePoints - 1];
    samples.push_back(PressedAt(end.h, end.v, double(samples.size()) * kSampleMs));
    StrokeSample release = samples.back();
    release.timeMs += kSampleMs;
    release.buttons = 0;
    samples.push_back(release);
    return stroke;
}

// The layer's frame as the host's viewer shows it under the window's drawing. Rendered before the stroke,
// so that what the window shows of the stroke is the effect's own preview.
HostImage ViewerFrame(AeHost& host, EffectModule& effect, EffectInstance& instance,
                      const ScenarioComposition& comp) {
    Worlds& worlds = host.GetWorlds();
    const auto release = [&worlds](PF_EffectWorld* world) { worlds.ReleaseWorld(world); };
    const std::unique_ptr<PF_EffectWorld, decltype(release)> frame(
        worlds.NewHostWorld(AEGP_WorldType_8, comp.width, comp.height, true), release);
    RenderEffectOver(host, effect, instance, comp, 0, 0, 0, *frame, AEGP_WorldType_8);
    return ToEightBit(*frame, AEGP_WorldType_8);
}

// The composition window as the host shows it: the pasteboard, the viewer's frame, the effect's drawing.
class SnapshotWindow {
  public:
    SnapshotWindow(UiHost& ui, EffectModule& effect, EffectInstance& instance, UiWindow& window,
                   HostImage viewer)
        : m_ui(ui), m_effect(effect), m_instance(instance), m_window(window), m_viewer(std::move(viewer)) {}

    std::vector<unsigned char> Draw() {
        m_window.Clear(kPasteboardGrey, kPasteboardGrey, kPasteboardGrey);
        DrawPicture(m_window, m_viewer, kSnapshotCompOrigin);
        Check(m_ui.DeliverSimple(m_effect, &m_instance, m_window, PF_Event_DRAW), "drawing the window");
        return m_window.Rgba();
    }
    // Drawn until the picture shows the stroke's end and holds still.
    void DrawUntilSettled(const std::vector<unsigned char>& bare) {
        const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
        std::vector<unsigned char> last;
        int still = 0, draws = 0, shown = 0, ended = 0;
        while (still < kStillDraws && std::chrono::steady_clock::now() < limit) {
            std::vector<unsigned char> now = Draw();
            const bool end = ShowsStrokeEnd(now);
            ++draws;
            shown += now != bare;
            ended += end;
            still = end && now == last ? still + 1 : 0;
            last = std::move(now);
            std::this_thread::sleep_for(kDrawPause);
        }
        if (still < kStillDraws)
            throw std::runtime_error("the window never showed the open stroke at rest (of " +
                                     std::to_string(draws) + " draws, " + std::to_string(shown) +
                                     " showed anything, " + std::to_string(ended) + " its end)");
    }
    // The pointer rests at the window point: the effect sets its cursor, which the desktop shows there.
    void RestPointerAt(PF_Point point) {
        Check(m_ui.DeliverAdjustCursor(m_effect, &m_instance, m_window, point), "setting the cursor");
        Draw();
        DrawShownCursor(m_window, point);
    }
    void Write(const std::string& outDir, const char* file) const {
        const std::string path = (std::filesystem::path(outDir) / file).string();
        if (const std::string problem = m_window.WritePng(path); !problem.empty())
            throw std::runtime_error(std::string("'") + path + "' " + problem);
    }

  private:
    // Whether the window's picture shows the stroke's colour where its stamps end.
    bool ShowsStrokeEnd(const std::vector<unsigned char>& rgba) const {
        const PF_Point from = kSnapshotStrokePath[kSnapshotStrokePoints - 2];
        const PF_Point to = kSnapshotStrokePath[kSnapshotStrokePoints - 1];
        const auto x = std::size_t(kSnapshotCompOrigin.h + from.h + kShownAlongLastRun * (to.h - from.h));
        const auto y = std::size_t(kSnapshotCompOrigin.v + from.v + kShownAlongLastRun * (to.v - from.v));
        const std::size_t at = (y * std::size_t(m_window.Width()) + x) * 4;
        if (at + 2 >= rgba.size()) return false;
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(int(rgba[at + channel]) - int(kSnapshotStrokeColour[channel])) >
                kStrokeColourTolerance)
                return false;
        return true;
    }
    static void Check(PF_Err err, const char* what) {
        if (err != PF_Err_NONE)
            throw std::runtime_error(std::string(what) + ": the effect returned error " +
                                     std::to_string(err));
    }

    UiHost& m_ui;
    EffectModule& m_effect;
    EffectInstance& m_instance;
    UiWindow& m_window;
    HostImage m_viewer;
};

PF_Point InWindow(PF_Point comp) {
    return {kSnapshotCompOrigin.h + comp.h, kSnapshotCompOrigin.v + comp.v};
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) m_path = candidate.string();
    }
    if (m_path.empty())
        throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void DressSnapshotLayer(AeHost& host, Layer& layer, const std::string& folder) {
    layer.comp->width = kSnapshotCompWidth;
    layer.comp->height = kSnapshotCompHeight;
    layer.comp->frameRate = kFrameRate;
    Worlds& worlds = host.GetWorlds();
    PF_EffectWorld* plate =
        worlds.NewHostWorld(AEGP_WorldType_8, kSnapshotCompWidth, kSnapshotCompHeight, false);
    for (int y = 0; y < kSnapshotCompHeight; ++y) {
        auto* row = reinterpret_cast<PF_Pixel*>(static_cast<char*>(plate->data) + plate->rowbytes * y);
        for (int x = 0; x < kSnapshotCompWidth; ++x) row[x] = SnapshotPlateAt(x, y);
    }
    const std::string path = (std::filesystem::path(folder) / "plate.png").string();
    const std::string error = WriteImageFile(path, *plate, AEGP_WorldType_8);
    worlds.ReleaseWorld(plate);
    if (!error.empty()) throw std::runtime_error(path + ": " + error);
    host.Render().AttachFootage(*layer.source, path);
}

void WriteStrokeSnapshots(AeHost& host, EffectModule& effect, EffectInstance& instance,
                          SessionTimeline& timeline, const std::string& dataFolder,
                          const std::string& outDir) {
    const ScenarioComposition comp = SnapshotComposition();
    SetParams(instance, {Value("Paint on Transparent", 0)}, SharedNames::kRefuse);  // the plate shows
    HostImage viewer = ViewerFrame(host, effect, instance, comp);
    StrokePainter painter(host, effect, comp, dataFolder, timeline,
                          std::chrono::milliseconds(kPenWaitLimitMs));
    const PF_Rect layer{0, 0, comp.width, comp.height};
    SnapshotWindow window(painter.Ui(), effect, instance, painter.WindowFor(instance, layer),
                          std::move(viewer));
    const std::vector<unsigned char> bare = window.Draw();
    painter.Paint(SnapshotStroke(), instance, layer);
    window.DrawUntilSettled(bare);
    window.Write(outDir, kStrokePreviewSnapshot);
    window.RestPointerAt(InWindow(kSnapshotCursorPoint));
    window.Write(outDir, kBrushCursorSnapshot);
    painter.Finish();
}

}  // namespace aehost

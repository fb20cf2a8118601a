#include "ScenarioStrokes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "PanelReply.h"
#include "PngBrush.h"
#include "ScenarioEffect.h"
#include "ScenarioJson.h"
#include "ScenarioToolbox.h"
#include "aehost/ParamChanges.h"
#include "aehost/StrokePlayback.h"
#include "macos/Pointer.h"

namespace aehost {

namespace {

constexpr double kFolderDialogMs = 60;
// Between setting a stroke's values and its first press the host idles, as it does while a user works
// in the effect controls: the effect sees the new values and time before the press.
constexpr double kValuesIdleMs = 30;
// The hidden parameter through which the brush palette panel asks the effect to take its state.
constexpr char kQueryPanelName[] = "Query P2S";

// The host's idle: the effect's idle event, then the general plug-ins' idle hooks (where the monitor
// serves the effect's requests, its folder dialog among them). With `viewerRenders` the composition
// viewer renders the layer's frame again when the effect's idle answer asks for it.
class HostIdleTarget : public WindowStrokeTarget {
  public:
    HostIdleTarget(AeHost& host, UiHost& ui, EffectModule& effect, EffectInstance* instance, UiWindow& window,
                   bool viewerRenders = false)
        : WindowStrokeTarget(ui, effect, instance, window),
          m_host(host),
          m_ui(ui),
          m_instance(instance),
          m_window(window),
          m_viewerRenders(viewerRenders) {}
    PF_Err Idle() override {
        const int asked = m_ui.rerenderRequests;
        const PF_Err err = WindowStrokeTarget::Idle();
        if (err == PF_Err_NONE && m_ui.rerenderRequests > asked) ShowFrameAgain();
        m_host.General().Idle();
        return err;
    }

  private:
    void ShowFrameAgain() {
        if (!m_viewerRenders || m_instance == nullptr || m_instance->layer == nullptr) return;
        HostImage shown;
        m_host.RenderLayerEffect(*m_instance->layer, m_window.currentTime, AEGP_WorldType_8, shown);
    }

    AeHost& m_host;
    UiHost& m_ui;
    EffectInstance* m_instance;
    UiWindow& m_window;
    bool m_viewerRenders;
};

// A stroke's target: each brush press is judged by what the effect made of it.
class PaintTarget : public HostIdleTarget {
  public:
    using BrushPressTest = std::function<bool(PF_Point point, PF_Modifiers modifiers)>;
    PaintTarget(AeHost& host, UiHost& ui, EffectModule& effect, EffectInstance& instance, UiWindow& window,
                bool viewerRenders, PressWatch& watch, BrushPressTest brushPress,
                std::function<void()> firstPress)
        : HostIdleTarget(host, ui, effect, &instance, window, viewerRenders),
          m_instance(instance),
          m_watch(watch),
          m_brushPress(std::move(brushPress)),
          m_firstPress(std::move(firstPress)) {}
    PF_Err Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) override {
        if (!m_brushPress(point, modifiers)) return HostIdleTarget::Press(point, modifiers, wantsDrags);
        if (m_presses.judged == 0) m_firstPress();
        PF_Err err = PF_Err_NONE;
        const PressOutcome outcome =
            m_watch.Judge(m_instance, [&] { err = HostIdleTarget::Press(point, modifiers, wantsDrags); });
        ++m_presses.judged;
        if (outcome == PressOutcome::kRefused) ++m_presses.refused;
        return err;
    }
    StrokePresses Presses() const { return m_presses; }

  private:
    EffectInstance& m_instance;
    PressWatch& m_watch;
    BrushPressTest m_brushPress;
    std::function<void()> m_firstPress;
    StrokePresses m_presses;
};

// The named steps of the host's undo history; anonymous groups (the monitor's imports, the effect's
// bookkeeping) join the step before them.
std::size_t NamedUndoSteps(const ProjectSuites& project) {
    const std::vector<ProjectSuites::UndoGroupRecord> groups = project.UndoGroups();
    return std::size_t(
        std::count_if(groups.begin(), groups.end(),
                      [](const ProjectSuites::UndoGroupRecord& g) { return !g.name.empty(); }));
}

// The brush values with which the effect refuses a press, as the host reads them.
struct RefusingValue {
    std::size_t position;
    const char* name;
};
constexpr RefusingValue kRefusingValues[] = {{16, "Opacity"}, {23, "Alpha"}};

// Why the effect likely refused a stroke that it gave no message for: what the host can read of it.
std::string LikelyRefusal(const EffectInstance& instance) {
    std::string reason;
    for (const RefusingValue& refusing : kRefusingValues) {
        if (refusing.position >= instance.params.size()) continue;
        const ParamStream& param = instance.params[refusing.position];
        if (param.name != refusing.name || param.value != 0) continue;
        reason += reason.empty() ? "likely why: " : " and ";
        reason += "the brush's \"" + param.name + "\" (" + std::to_string(refusing.position) + ") is 0";
    }
    return reason.empty() ? "the effect gave no reason, and no brush value the host reads explains it"
                          : reason;
}

}  // namespace

StrokePainter::StrokePainter(AeHost& host, EffectModule& effect, const ScenarioComposition& comp,
                             const std::string& dataFolder, SessionTimeline& timeline,
                             std::chrono::milliseconds penWaitLimit)
    : m_host(host),
      m_effect(effect),
      m_comp(comp),
      m_timeline(timeline),
      m_penWaitLimit(penWaitLimit),
      m_ui(host),
      m_presses(host.ProjectApi()) {
    // The user's answer to a folder dialog.
    const ScriptEngine::Result defined = m_host.General().Scripts().Run(
        "var Folder = {selectDialog: function (prompt) { return {fsName: " + ScriptString(dataFolder) +
        "}; }};");
    if (!defined.ok) throw std::runtime_error("defining the folder dialog's answer failed: " + defined.error);
}

StrokePainter::~StrokePainter() {
    if (m_finished) return;
    for (const PaintWindow& w : m_windows) m_ui.CloseContext(m_effect, w.instance, *w.window);
}

void StrokePainter::Check(PF_Err err, const std::string& what) const {
    if (err != PF_Err_NONE)
        throw std::runtime_error(what + ": the effect returned error " + std::to_string(err));
}

// The window shows the composition at zoom 1: window points are composition pixels.
UiWindow& StrokePainter::WindowFor(EffectInstance& instance, const PF_Rect& layer) {
    for (const PaintWindow& w : m_windows)
        if (w.instance == &instance) return *w.window;
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, kPasteboard.left + m_comp.width + kPasteboard.right,
                                       kPasteboard.top + m_comp.height + kPasteboard.bottom);
    window.origin = {kPasteboard.left, kPasteboard.top};
    window.screenOrigin = kCompWindowScreenOrigin;
    window.layerToComp.mat[2][0] = layer.left;
    window.layerToComp.mat[2][1] = layer.top;
    window.layerWidth = layer.right - layer.left;
    window.layerHeight = layer.bottom - layer.top;
    m_windows.push_back({&instance, &window});
    Check(m_ui.OpenContext(m_effect, &instance, window), "opening the composition window");
    ChooseDataFolder(instance, window);
    return window;
}

// An instance without a data folder answers its first press by asking for one. The user's first press is
// an Option-click on the pasteboard (an eyedropper outside the composition, which picks nothing when the
// folder is set already); the idle that follows shows the dialog and the user picks the run's folder.
void StrokePainter::ChooseDataFolder(EffectInstance& instance, UiWindow& window) {
    StrokeSample press;
    press.x = float(window.Width() - kPasteboard.right / 2);
    press.y = float(window.Height() - kPasteboard.bottom / 2);
    press.buttons = macos::kPrimaryButtonBit;
    press.modifiers = macos::kOptionKeyFlag;
    StrokeSample release = press;
    release.timeMs = 5;
    release.buttons = 0;
    // Option goes up with the button: the idles that follow carry no modifier into the stroke's press,
    // which the composition window's click judgement would otherwise refuse.
    release.modifiers = 0;
    HostIdleTarget target(m_host, m_ui, m_effect, &instance, window);
    // No stroke follows this click and no sampler runs yet: the click needs no timeline, its idles do.
    Check(StrokePlayback(target).Play({{press, release}, 0}), "choosing the data folder");
    StrokePlayback idler(target);
    idler.FollowTimeline(m_timeline);
    Check(idler.IdleFor(kFolderDialogMs), "choosing the data folder");
}

StrokePresses StrokePainter::Paint(const ScenarioStroke& stroke, EffectInstance& instance,
                                   const PF_Rect& layer) {
    // The window first: opening it (and its first press) may set the brush values from the effect's own
    // state, and the stroke's values must be the last word.
    UiWindow& window = WindowFor(instance, layer);
    const std::size_t messagesBefore = m_ui.returnMessages.size();
    const std::size_t stepsBefore = NamedUndoSteps(m_host.ProjectApi());
    PanelAnswers(stroke, instance);
    SetValues(stroke, instance);
    window.currentTime = FrameTime(m_comp, stroke.frame);
    PlayedStroke played = stroke.played;
    for (StrokeSample& sample : played.samples) {  // composition pixels to window points
        sample.x += float(window.origin.h);
        sample.y += float(window.origin.v);
    }
    // Only a fill waits for the viewer's render (it brings the layer's own image); the run renders its frames
    // at the end, so re-rendering for every paint stroke's request would only cost time.
    PaintTarget target(
        m_host, m_ui, m_effect, instance, window, IsFillStroke(stroke), m_presses,
        [&](PF_Point point, PF_Modifiers modifiers) {
            return BrushPress(instance, window, point, modifiers);
        },
        [&, stroke = m_painted] { WatchFirstPress(instance, stroke); });
    ++m_painted;
    StrokePlayback player(target, true);
    player.FollowTimeline(m_timeline);
    player.LimitPenWaitTo(m_penWaitLimit);
    player.AwaitTabletServer(m_tabletServer);
    Check(player.IdleFor(kValuesIdleMs), stroke.field);
    Check(player.Play(played), stroke.field);
    m_tabletReached = m_tabletReached || player.TabletReached();
    m_presses.CatchUp(instance);  // the close of a stroke its release ended
    StrokePresses presses = target.Presses();
    NoteRefusal(stroke, instance, presses, messagesBefore);
    const auto [pressX, pressY] = FirstPress(played);
    if (presses.judged == 0) presses.toolboxButton = ToolboxButtonAt({pressX, pressY});
    // The brush reaches at most its size from the pointer (pressure and dynamics only make it smaller).
    const bool allRefused = presses.judged > 0 && presses.refused == presses.judged;
    // A click on the toolbox, which lies off the layer, that made an undo step of its own did its work
    // ("Glimmet all" glues the frame's paint): it is no stroke that painted nothing.
    const bool toolboxWork = presses.judged == 0 && NamedUndoSteps(m_host.ProjectApi()) > stepsBefore;
    presses.offLayer = !allRefused && !toolboxWork && presses.toolboxButton == nullptr &&
                       StrokeMissesRect(stroke.played, ParamValueNamed(instance, kBrushSizeName), layer);
    if (presses.offLayer)
        m_notes.push_back(stroke.field + ": " + kOffLayerNote + " (x " + std::to_string(layer.left) + " to " +
                          std::to_string(layer.right) + ", y " + std::to_string(layer.top) + " to " +
                          std::to_string(layer.bottom) + ")");
    return presses;
}

// The stroke before on the instance is judged by what came since its first press; this one is watched.
void StrokePainter::WatchFirstPress(const EffectInstance& instance, std::size_t stroke) {
    JudgeWatched(instance);
    m_watched.push_back(
        {&instance, stroke, m_ui.returnMessages.size(), EntityKeyframes(m_host, m_effect, instance)});
}

void StrokePainter::JudgeWatched(const EffectInstance& instance) {
    const auto watched = std::find_if(m_watched.begin(), m_watched.end(),
                                      [&](const WatchedStroke& w) { return w.instance == &instance; });
    if (watched == m_watched.end()) return;
    const auto same = [](const EntityKeyframe& a, const EntityKeyframe& b) {
        return a.fill == b.fill && CompareTimes(a.time, b.time) == 0 && a.identifier == b.identifier;
    };
    const std::vector<EntityKeyframe> keys = EntityKeyframes(m_host, m_effect, instance);
    if (m_ui.returnMessages.size() > watched->messages &&
        std::equal(keys.begin(), keys.end(), watched->keys.begin(), watched->keys.end(), same))
        m_keptNothing.push_back(watched->stroke);
    m_watched.erase(watched);
}

bool StrokePainter::KeptNothing(std::size_t stroke) const {
    return std::find(m_keptNothing.begin(), m_keptNothing.end(), stroke) != m_keptNothing.end();
}

// A press the brush paints with, as the effect decides a press: no modifier key held (they pick the
// eyedropper, the clone source, a capture or a resize), on the composition (around it the toolbox takes
// clicks), and any tool but the fill tool.
bool StrokePainter::BrushPress(const EffectInstance& instance, const UiWindow& window, PF_Point point,
                               PF_Modifiers modifiers) const {
    constexpr PF_Modifiers kOperationKeys =
        PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY | PF_Mod_OPT_ALT_KEY | PF_Mod_MAC_CONTROL_KEY;
    if ((modifiers & kOperationKeys) != 0) return false;
    const int x = point.h - window.origin.h, y = point.v - window.origin.v;
    if (x < 0 || y < 0 || x >= m_comp.width || y >= m_comp.height) return false;
    return ParamValueNamed(instance, kDrawModeName) != kFillToolDrawMode;
}

// A stroke the effect refused presses of is named, with the effect's reason or, without one, what the
// host can tell of why.
void StrokePainter::NoteRefusal(const ScenarioStroke& stroke, const EffectInstance& instance,
                                StrokePresses presses, std::size_t messagesBefore) {
    if (presses.refused == 0) return;
    std::string note =
        stroke.field + ": " + (presses.refused == presses.judged ? kRefusedNote : kSomeRefusedNote);
    const std::vector<std::string>& messages = m_ui.returnMessages;
    note += messages.size() > messagesBefore ? "; the effect said: " + messages.back()
                                             : "; " + LikelyRefusal(instance);
    m_notes.push_back(note);
}

// The brush palette panel holds the reply as its brush state and asks the effect to take it, as the panel
// does: by changing the hidden "Query P2S".
void StrokePainter::PanelAnswers(const ScenarioStroke& stroke, EffectInstance& instance) {
    if (stroke.panelReply.empty()) return;
    const ScriptEngine::Result defined = m_host.General().Scripts().Run(
        "aa_Daubrix_tool_brush_palette_initialized = true;"
        "dbx_data_callback = function () { return " +
        ScriptString(stroke.panelReply) + "; };");
    if (!defined.ok) throw std::runtime_error(stroke.field + ": the panel's reply: " + defined.error);
    const auto query = std::find_if(instance.params.begin(), instance.params.end(),
                                    [](const ParamStream& p) { return p.name == kQueryPanelName; });
    if (query == instance.params.end())
        throw std::runtime_error(stroke.field + ": the effect has no panel query");
    const auto index = PF_ParamIndex(query - instance.params.begin());
    Check(UserChangesParam(m_host, m_effect, instance, index, query->value + 1), stroke.field);
    if (std::string problem = PanelBrushFileProblem(stroke.panelReply); !problem.empty())
        m_notes.push_back(stroke.field + ".panel_reply: " + problem);
}

// As the user sets them in the effect controls: a supervised parameter's change reaches the effect too.
void StrokePainter::SetValues(const ScenarioStroke& stroke, EffectInstance& instance) {
    for (const ScenarioParam& param : stroke.params) {
        const std::size_t index = SetParam(instance, param, SharedNames::kRefuse);
        if (!param.color.empty()) continue;  // a colour is no single number
        Check(
            UserChangesParam(m_host, m_effect, instance, PF_ParamIndex(index), instance.params[index].value),
            param.field);
    }
}

// The effect reads the reply, and the tip file it names, with these same readers: a file they cannot read
// leaves the round brush, which the user would otherwise take for the tip.
std::string PanelBrushFileProblem(const std::string& replyText) {
    tavrin::PanelReply reply;
    if (!reply.Read(replyText)) return {};
    const tavrin::PanelReplyPlan plan = tavrin::PlanPanelReply(reply);
    if (!plan.loadBrushFile) return {};
    tavrin::PngBrushImage tip;
    std::string error;
    if (tavrin::LoadPngBrushImage(plan.brushFile, tip, error)) return {};
    return "the brush file \"" + plan.brushFile + "\" (" + tavrin::kPanelKeyFilename +
           ") cannot be read: " + error + "; " + kRoundBrushNote;
}

bool IsFillStroke(const ScenarioStroke& stroke) {
    return std::any_of(stroke.params.begin(), stroke.params.end(), [](const ScenarioParam& p) {
        return p.key == kDrawOperationName && (p.choice == "Fill" || p.value == kFillDrawOperation);
    });
}

double ParamValueNamed(const EffectInstance& instance, std::string_view name) {
    const auto& params = instance.params;
    const auto found =
        std::find_if(params.begin(), params.end(), [&](const ParamStream& p) { return p.name == name; });
    return found != params.end() ? found->value : 0;
}

// Whether the segment from a to b meets the rectangle [left, right] x [top, bottom] (Liang-Barsky clipping).
bool SegmentMeetsRect(const StrokeSample& a, const StrokeSample& b, double left, double top, double right,
                      double bottom) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
    double enter = 0, leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) enter = std::max(enter, t);
        if (p[i] > 0) leave = std::min(leave, t);
    }
    return enter <= leave;
}

std::pair<int, int> FirstPress(const PlayedStroke& played) {
    for (const StrokeSample& sample : played.samples)
        if (sample.buttons != 0) return {int(std::floor(sample.x)), int(std::floor(sample.y))};
    return {-1, -1};
}

bool StrokeMissesRect(const PlayedStroke& played, double reach, const PF_Rect& rect) {
    const std::vector<StrokeSample>& samples = played.samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].buttons == 0) continue;
        // The path from this pressed sample to the next one (or the sample alone, at the stroke's end).
        const StrokeSample& next = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        if (SegmentMeetsRect(samples[i], next, rect.left - reach, rect.top - reach, rect.right + reach,
                             rect.bottom + reach))
            return false;
    }
    return true;
}

double StrokePainter::LongestMergeMs() const {
    double longest = 0;
    for (const PaintWindow& w : m_windows)
        longest = std::max(longest, ParamValueNamed(*w.instance, kStrokeMergeTimeName) * 1000);
    return longest;
}

void StrokePainter::Finish() {
    if (m_finished || m_windows.empty()) return;
    m_finished = true;
    const double settle = LongestMergeMs() + kSettleMs;
    for (const PaintWindow& w : m_windows) {
        HostIdleTarget target(m_host, m_ui, m_effect, w.instance, *w.window);
        StrokePlayback player(target);
        player.FollowTimeline(m_timeline);
        Check(player.IdleFor(settle), "idling after the strokes");
        JudgeWatched(*w.instance);
        Check(m_ui.CloseContext(m_effect, w.instance, *w.window), "closing the composition window");
    }
}

}  // namespace aehost

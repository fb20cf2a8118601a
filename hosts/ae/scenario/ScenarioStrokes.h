// Painting a scenario's strokes: each played on the composition window of its layer's effect at its
// frame, after its values are set, as a user paints in After Effects.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Scenario.h"
#include "ScenarioEffect.h"
#include "ScenarioPressWatch.h"
#include "aehost/AeHost.h"
#include "aehost/SessionTimeline.h"
#include "aehost/StrokePlayback.h"
#include "aehost/UiWindows.h"

namespace aehost {

/// Where the composition window lies on the desktop (global display points).
inline constexpr PF_Point kCompWindowScreenOrigin{160, 90};
/// The pasteboard around the composition in its window: the toolbox sits in the top-left corner.
inline constexpr PF_Rect kPasteboard{100, 60, 40, 40};
/// Idle time after the last stroke beyond the longest merge time, so that every open stroke is closed.
inline constexpr double kSettleMs = 300;
inline constexpr char kStrokeMergeTimeName[] = "Stroke Merge Time";
inline constexpr char kBrushSizeName[] = "Size";
/// The note of a stroke that paints nothing since it lies off its layer.
inline constexpr char kOffLayerNote[] = "painted nothing: the stroke lies wholly outside its layer";
/// The note of a fill that added no fill paint, and the parameters that decide the region it grows over.
inline constexpr char kEmptyFillNote[] = "filled nothing: no pixel at the clicked point was open to the fill";
inline constexpr char kFillToleranceName[] = "Fill Tolerance";
inline constexpr char kPaintOnTransparentName[] = "Paint on Transparent";
/// The onion skin's switch and the value of "Paint Mode" with which the effect switches it off: the two
/// exclude each other.
inline constexpr char kOnionEnableName[] = "Enable";
inline constexpr char kPaintModeName[] = "Paint Mode";
inline constexpr char kOnionSwitchedOffNote[] =
    "the onion skin shows nothing: onion skin and \"Full Render\" exclude each other, and the effect "
    "switched it off when a stroke set \"Paint Mode\" to \"Full Render\" (";
inline constexpr char kOnionSwitchedOffNoteEnd[] = "); onion skin shows only with \"Fast Preview\" strokes";
/// The note of a stroke whose brush presses the effect all refused, and of one it refused some presses of.
inline constexpr char kRefusedNote[] =
    "painted nothing: the effect refused the stroke (it made no undo step)";
inline constexpr char kSomeRefusedNote[] = "the effect refused some of the stroke's presses (no undo step)";

/// What the effect paints with when it cannot read the tip file a panel reply names.
inline constexpr char kRoundBrushNote[] = "the stroke painted with the round brush its values describe";
/// What keeps the effect from painting with the tip file a panel reply names (it is missing, no PNG, or
/// larger than a brush may be), in words; empty when the reply names none or the effect can read it.
std::string PanelBrushFileProblem(const std::string& replyText);
/// Whether the stroke sets the fill tool's "Draw Operation".
bool IsFillStroke(const ScenarioStroke& stroke);
/// The current value of the instance's parameter of that name; 0 when it has none.
double ParamValueNamed(const EffectInstance& instance, std::string_view name);
/// Where the samples first press, floored to whole pixels; (-1, -1) for samples that never press.
std::pair<int, int> FirstPress(const PlayedStroke& played);
/// Whether the pressed path of the stroke (its pressed samples and the lines from each to the next) stays
/// farther than `reach` off the rectangle everywhere.
bool StrokeMissesRect(const PlayedStroke& played, double reach, const PF_Rect& rect);

class StrokePainter {
  public:
    /// `dataFolder` is the folder the user picks when the effect asks for its data folder; the strokes
    /// and idles play on `timeline`, and a pen event the tablet server leaves for `penWaitLimit` fails them.
    StrokePainter(AeHost& host, EffectModule& effect, const ScenarioComposition& comp,
                  const std::string& dataFolder, SessionTimeline& timeline,
                  std::chrono::milliseconds penWaitLimit);
    /// Closes the windows' contexts when Finish did not.
    ~StrokePainter();
    StrokePainter(const StrokePainter&) = delete;
    StrokePainter& operator=(const StrokePainter&) = delete;

    /// Sets the composition time to the stroke's frame and its values on the instance, then plays it on
    /// the instance's window; `layer` is where the layer lies in the composition. Returns its brush presses
    /// (plain presses on the composition outside the fill tool) and those the effect refused. Throws
    /// ScenarioError for values the effect cannot take, std::runtime_error for effect errors.
    StrokePresses Paint(const ScenarioStroke& stroke, EffectInstance& instance, const PF_Rect& layer);
    /// Idles until the merge windows have run out, then closes the windows' contexts.
    void Finish();
    /// Whether a tablet server of the run's session took the pen events (and so the effect that started
    /// it read their pressure and tilt); without one the strokes are mouse strokes.
    bool TabletReached() const { return m_tabletReached; }
    /// Before a stroke's first pen event, the tablet server that runs in the session but is still starting
    /// is waited for, at most the pen wait limit (StrokePlayback::AwaitTabletServer).
    void AwaitTabletServer(TabletServer server) { m_tabletServer = std::move(server); }
    /// What the effect wrote into the host's return message while the strokes played, in order.
    const std::vector<std::string>& EffectMessages() const { return m_ui.returnMessages; }
    /// Whether the effect, after it took the presses of the stroke (the n-th painted), wrote why into the
    /// host's message and keyed no paint: it refused the stroke at its end. Known for every stroke once
    /// Finish ran.
    bool KeptNothing(std::size_t stroke) const;
    /// What the painter saw of strokes that painted nothing ("strokes[2]: painted nothing: ..."), in order.
    /// A refused stroke's note says why where the effect said nothing and the host can tell.
    const std::vector<std::string>& Notes() const { return m_notes; }

    /// The instance's composition window, opened (with the data folder chosen) on first use; `layer` is
    /// where the layer lies in the composition. Its events go through Ui(). Throws as Paint does.
    UiWindow& WindowFor(EffectInstance& instance, const PF_Rect& layer);
    /// The custom-UI side of the host the windows belong to.
    UiHost& Ui() { return m_ui; }

  private:
    struct PaintWindow {
        EffectInstance* instance;
        UiWindow* window;
    };
    /// The last stroke on an instance, from its first press until the next one there or the end: what the
    /// effect said meanwhile, and the paint keyed at its first press.
    struct WatchedStroke {
        const EffectInstance* instance;
        std::size_t stroke;
        std::size_t messages;
        std::vector<EntityKeyframe> keys;
    };
    void WatchFirstPress(const EffectInstance& instance, std::size_t stroke);
    void JudgeWatched(const EffectInstance& instance);
    void SetValues(const ScenarioStroke& stroke, EffectInstance& instance);
    void PanelAnswers(const ScenarioStroke& stroke, EffectInstance& instance);
    void ChooseDataFolder(EffectInstance& instance, UiWindow& window);
    bool BrushPress(const EffectInstance& instance, const UiWindow& window, PF_Point point,
                    PF_Modifiers modifiers) const;
    void NoteRefusal(const ScenarioStroke& stroke, const EffectInstance& instance, StrokePresses presses,
                     std::size_t messagesBefore);
    double LongestMergeMs() const;
    void Check(PF_Err err, const std::string& what) const;

    AeHost& m_host;
    EffectModule& m_effect;
    const ScenarioComposition& m_comp;
    SessionTimeline& m_timeline;
    std::chrono::milliseconds m_penWaitLimit;
    TabletServer m_tabletServer;
    UiHost m_ui;
    std::vector<PaintWindow> m_windows;
    PressWatch m_presses;
    std::vector<std::string> m_notes;
    std::vector<WatchedStroke> m_watched;
    std::vector<std::size_t> m_keptNothing;
    std::size_t m_painted = 0;
    bool m_tabletReached = false;
    bool m_finished = false;
};

}  // namespace aehost

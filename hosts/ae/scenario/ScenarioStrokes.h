// Painting a scenario's strokes: each played on the composition window of its layer's effect at its
// frame, after its values are set, as a user paints in After Effects.
#pragma once

#include <memory>
#include <vector>

#include "Scenario.h"
#include "aehost/AeHost.h"
#include "aehost/UiWindows.h"

namespace aehost {

/// Where the composition window lies on the desktop (global display points).
inline constexpr PF_Point kCompWindowScreenOrigin{160, 90};
/// Idle time after the last stroke beyond the longest merge time, so that every open stroke is closed.
inline constexpr double kSettleMs = 300;
inline constexpr char kStrokeMergeTimeName[] = "Stroke Merge Time";

class StrokePainter {
  public:
    StrokePainter(AeHost& host, EffectModule& effect, const ScenarioComposition& comp);
    /// Closes the windows' contexts when Finish did not.
    ~StrokePainter();
    StrokePainter(const StrokePainter&) = delete;
    StrokePainter& operator=(const StrokePainter&) = delete;

    /// Sets the composition time to the stroke's frame and its values on the instance, then plays it on
    /// the instance's window; `layerOrigin` is the layer's top-left corner in the composition. Throws
    /// ScenarioError for values the effect cannot take, std::runtime_error for effect errors.
    void Paint(const ScenarioStroke& stroke, EffectInstance& instance, PF_Point layerOrigin);
    /// Idles until the merge windows have run out, then closes the windows' contexts.
    void Finish();
    /// Whether pen events reached a tablet server; without one the strokes are mouse strokes.
    bool TabletReached() const { return m_tabletReached; }

  private:
    struct PaintWindow {
        EffectInstance* instance;
        UiWindow* window;
    };
    UiWindow& WindowFor(EffectInstance& instance, PF_Point layerOrigin);
    double LongestMergeMs() const;
    void Check(PF_Err err, const std::string& what) const;

    AeHost& m_host;
    EffectModule& m_effect;
    const ScenarioComposition& m_comp;
    UiHost m_ui;
    std::vector<PaintWindow> m_windows;
    bool m_tabletReached = false;
    bool m_finished = false;
};

}  // namespace aehost

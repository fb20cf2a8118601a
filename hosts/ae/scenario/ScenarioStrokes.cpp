#include "ScenarioStrokes.h"

#include <algorithm>
#include <stdexcept>

#include "ScenarioEffect.h"
#include "aehost/StrokePlayback.h"

namespace aehost {

StrokePainter::StrokePainter(AeHost& host, EffectModule& effect, const ScenarioComposition& comp)
    : m_host(host), m_effect(effect), m_comp(comp), m_ui(host) {}

StrokePainter::~StrokePainter() {
    if (m_finished) return;
    for (const PaintWindow& w : m_windows) m_ui.CloseContext(m_effect, w.instance, *w.window);
}

void StrokePainter::Check(PF_Err err, const std::string& what) const {
    if (err != PF_Err_NONE)
        throw std::runtime_error(what + ": the effect returned error " + std::to_string(err));
}

// The window shows the composition at zoom 1: window points are composition pixels.
UiWindow& StrokePainter::WindowFor(EffectInstance& instance, PF_Point layerOrigin) {
    for (const PaintWindow& w : m_windows)
        if (w.instance == &instance) return *w.window;
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, m_comp.width, m_comp.height);
    window.screenOrigin = kCompWindowScreenOrigin;
    window.layerToComp.mat[2][0] = layerOrigin.h;
    window.layerToComp.mat[2][1] = layerOrigin.v;
    m_windows.push_back({&instance, &window});
    Check(m_ui.OpenContext(m_effect, &instance, window), "opening the composition window");
    return window;
}

void StrokePainter::Paint(const ScenarioStroke& stroke, EffectInstance& instance, PF_Point layerOrigin) {
    const A_Time time = FrameTime(m_comp, stroke.frame);
    m_ui.SetCurrentTime(time.value, A_long(time.scale), kTimeUnitsPerFrame);
    SetParams(instance, stroke.params, SharedNames::kFirst);
    WindowStrokeTarget target(m_ui, m_effect, &instance, WindowFor(instance, layerOrigin));
    StrokePlayback player(target, true);
    Check(player.Play(stroke.played), stroke.field);
    m_tabletReached = m_tabletReached || player.TabletReached();
}

double StrokePainter::LongestMergeMs() const {
    double longest = 0;
    for (const PaintWindow& w : m_windows) {
        const auto& params = w.instance->params;
        const auto found = std::find_if(params.begin(), params.end(),
                                        [](const ParamStream& p) { return p.name == kStrokeMergeTimeName; });
        if (found != params.end()) longest = std::max(longest, found->value * 1000);
    }
    return longest;
}

void StrokePainter::Finish() {
    if (m_finished || m_windows.empty()) return;
    m_finished = true;
    const double settle = LongestMergeMs() + kSettleMs;
    for (const PaintWindow& w : m_windows) {
        WindowStrokeTarget target(m_ui, m_effect, w.instance, *w.window);
        Check(StrokePlayback(target).IdleFor(settle), "idling after the strokes");
        Check(m_ui.CloseContext(m_effect, w.instance, *w.window), "closing the composition window");
    }
}

}  // namespace aehost

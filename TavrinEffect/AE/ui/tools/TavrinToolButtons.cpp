/*
 * Icon buttons that read and write effect parameters through the tool host held in the global
 * data. A click usually runs ToolChangePreOp first, so an open stroke is committed, then does the
 * button's action, then FinishClick takes the event and asks for an immediate redraw. Draw fetches
 * the icon at every draw, sizes the button once, and subclasses add a red frame while their
 * parameter values are the current ones. Toggle buttons step one parameter through a range of
 * values. The fast-draw button also draws a shrinking bar while a stroke is open.
 */
#include "TavrinToolButtons.h"

#include <algorithm>
#include <cmath>

#include "ParamPositions.h"
#include "ui/OXLD_GraphicPortBitmap.h"
#include "ui/OX_UIGlobalData.h"
#include "ui/UIeventData.h"

using tavrin::kParamDrawMode;
using tavrin::kParamDrawOperation;

namespace {

// Paint Mode values: FastDrawStateButton cycles between them, with count 2 and base kFastPreview.
constexpr int32_t kFastPreview = 1;
constexpr int32_t kFullRender = 2;
constexpr int32_t kGlueMode = 2;
constexpr int32_t kDrawOperationDraw = 1;

// Parameter values arrive as doubles, so they are rounded before comparing: 1.9999 counts as 2.
int32_t AsInt(double value) {
    return static_cast<int32_t>(std::lround(value));
}

}  // namespace

TavrinBaseButton::TavrinBaseButton(OX_UIGlobalData* globalData, int32_t icon, int32_t value1, int32_t value2,
                                   bool highlight)
    : SimpleBox(globalData), m_icon(icon), m_value1(value1), m_value2(value2) {
    SetDraggable(false);
    // The highlight flag is kept as the element's option; Draw fills the highlight only when the
    // option is non-zero.
    SetOption(highlight ? 1 : 0);
}

TavrinToolHost* TavrinBaseButton::Host() const {
    // Without global data or a tool host, every button does nothing but take its events.
    return GlobalData() != nullptr ? GlobalData()->toolHost : nullptr;
}

void TavrinBaseButton::ToolChangePreOp() const {
    if (TavrinToolHost* host = Host()) {
        host->ToolChangePreOp();
    }
}

void TavrinBaseButton::FinishClick() {
    TakeEvent();
    if (UITreeEventData* eventData = GetEventDataUIp()) {
        eventData->RequestRedraw(kUIRedrawUpdateNow);
    }
}

void TavrinBaseButton::FrameSelected() {
    if (UITreeEventData* eventData = GetEventDataUIp()) {
        eventData->FrameRect(Rect(), kSelectedFrameWidth, kSelectedFrameColour);
    }
}

// The icon's drawing object lasts one draw, so the icon is asked for at every draw; its size is taken once.
void TavrinBaseButton::Draw() {
    OXLD_GraphicPortBitmap* icon = Host() != nullptr ? Host()->Icon(m_icon) : nullptr;
    SetImage(icon);
    // The flag is set only once an icon exists, so a button drawn before the icons load tries
    // again at its next draw. The top-left corner stays and the size follows the icon: a 24x24
    // icon at top 10, left 20 gives {10, 20, 34, 44}.
    if (icon != nullptr && !m_iconSized) {
        m_iconSized = true;
        const OX_Rect r = Rect();
        SetRect(OX_Rect{r.top, r.left, r.top + icon->Height(), r.left + icon->Width()});
    }
    OXBaseUIElement::Draw();
    UITreeEventData* eventData = GetEventDataUIp();
    // The fill comes after the base draw, so it lies over the icon, and it shows only while this
    // button is the target element.
    if (Option() != 0 && IsTargetElement() && eventData != nullptr) {
        eventData->FillRect(Rect(), kHighlightColour);
    }
}

bool DrawToolButton::IsSelected() const {
    TavrinToolHost* host = Host();
    return host != nullptr && AsInt(host->GetParamValue(kParamDrawMode)) == Value1() &&
           AsInt(host->GetParamValue(kParamDrawOperation)) == Value2();
}

void DrawToolButton::MouseDown() {
    if (TavrinToolHost* host = Host()) {
        // The order matters: commit the open stroke, drop any clone pick, write both parameters,
        // and only then sync, so the palette sees both new values.
        host->ToolChangePreOp();
        host->ClearClonePick();
        host->SetParamValue(kParamDrawMode, Value1());
        host->SetParamValue(kParamDrawOperation, Value2());
        host->SyncToolData();
    }
    FinishClick();
}

void DrawToolButton::Draw() {
    TavrinBaseButton::Draw();
    if (IsSelected()) {
        FrameSelected();
    }
}

void GlueAllButton::MouseDown() {
    if (TavrinToolHost* host = Host()) {
        host->ToolChangePreOp();
        // Glues without the layer check that GlueWithLayers makes, then forces a render so the
        // glued frame shows.
        host->GlueWholeFrame(false);
        if (UITreeEventData* eventData = GetEventDataUIp()) eventData->RequestForceRender();
    }
    FinishClick();
}

ParamToggleButton::ParamToggleButton(OX_UIGlobalData* globalData, int32_t icon, int32_t paramIndex,
                                     int32_t count, int32_t base, int32_t highlighted, bool highlight)
    : TavrinBaseButton(globalData, icon, 0, 0, highlight),
      m_paramIndex(paramIndex),
      m_count(count),
      m_base(base),
      m_highlighted(highlighted) {}

int32_t ParamToggleButton::Toggle() {
    TavrinToolHost* host = Host();
    if (host == nullptr || m_count <= 0) {
        // Without a host, or with a non-positive count, nothing is written and base is returned;
        // the count check also avoids a modulo by zero.
        return m_base;
    }
    const double v = host->GetParamValue(m_paramIndex);
    // With base 1 and count 2: v=1 gives (1%2+2)%2=1, so next is 2; v=2 gives 0, so next is 1. The
    // cast truncates toward zero. Adding count before the second modulo keeps the step
    // non-negative when v is below base-1.
    const int32_t next = m_base + (static_cast<int32_t>(v - m_base + 1) % m_count + m_count) % m_count;
    host->SetParamValue(m_paramIndex, next);
    return next;
}

void ParamToggleButton::MouseDown() {
    ToolChangePreOp();
    Toggle();
    FinishClick();
}

void ParamToggleButton::Draw() {
    TavrinBaseButton::Draw();
    TavrinToolHost* host = Host();
    if (host != nullptr && AsInt(host->GetParamValue(m_paramIndex)) == m_highlighted) {
        FrameSelected();
    }
}

OnionSkinStateButton::OnionSkinStateButton(OX_UIGlobalData* globalData, int32_t icon)
    : ParamToggleButton(globalData, icon, tavrin::kParamOnionEnable, 2, 0, 1, true) {}

void OnionSkinStateButton::MouseDown() {
    ToolChangePreOp();
    TavrinToolHost* host = Host();
    // Onion is off, so this click switches it on; Fast Preview is written before Toggle runs.
    if (host != nullptr && AsInt(host->GetParamValue(tavrin::kParamOnionEnable)) == 0) {
        host->SetParamValue(tavrin::kParamPaintMode, kFastPreview);
    }
    Toggle();
    FinishClick();
}

FastDrawStateButton::FastDrawStateButton(OX_UIGlobalData* globalData, int32_t icon)
    : ParamToggleButton(globalData, icon, tavrin::kParamPaintMode, 2, kFastPreview, kFastPreview, true) {}

void FastDrawStateButton::MouseDown() {
    ToolChangePreOp();
    // Full Render (2) disables the merge-time parameter and turns the onion skin off. Back in Fast
    // Preview, merge time is enabled again, but the onion skin is not switched back on.
    const int32_t mode = Toggle();
    if (TavrinToolHost* host = Host()) {
        host->DisableCureTimeParam(mode == kFullRender);
        host->DisableOnionskinParam(mode == kFullRender);
    }
    FinishClick();
}

double FastDrawStateButton::ProgressFraction() const {
    TavrinToolHost* host = Host();
    UITreeEventData* eventData = GetEventDataUIp();
    if (host == nullptr) {
        return 0.0;
    }
    // While the mouse is held the bar stays full. Otherwise, with a merge time of 2 s and 0.5 s
    // since mouse-up, it is 1-0.25=0.75. After 3 s it is clamped to 0.
    if (eventData != nullptr && eventData->ButtonHeld()) {
        return 1.0;
    }
    const double mergeTime = host->MergeTime();
    if (mergeTime <= 0.0) {
        return 0.0;
    }
    return std::max(0.0, 1.0 - std::max(0.0, host->SecondsSinceLastMouseUp() / mergeTime));
}

void FastDrawStateButton::Draw() {
    ParamToggleButton::Draw();
    TavrinToolHost* host = Host();
    UITreeEventData* eventData = GetEventDataUIp();
    // The bar is drawn only while a stroke waits to be merged or ended.
    if (host == nullptr || eventData == nullptr || !host->StrokeOpen()) {
        return;
    }
    const double f = ProgressFraction();
    const OX_Rect r = Rect();
    // For a button 24 wide, inner is 22; at f=0.5 the bar is 11 wide, from left+2 to left+13,
    // inset 2 pixels top and bottom.
    const int32_t inner = r.right - r.left - 2;
    const int32_t width = static_cast<int32_t>(f * inner);
    if (width > 0) {
        eventData->FillRect(OX_Rect{r.top + 2, r.left + 2, r.bottom - 2, r.left + 2 + width},
                            kProgressColour);
    }
}

namespace {

// Delete paint: on each keyframe stream, every keyframe goes (inside the effect's undo group), then the
// empty value is put at the current time.
void DeleteAllPaint(TavrinToolHost& host) {
    // The undo group opens only when a stream has keyframes to delete. The empty value is written
    // on both streams either way.
    for (int index : {tavrin::kParamPaintKeyframes, tavrin::kParamFillKeyframes}) {
        if (host.GetKeyframeCount(index) > 0) {
            host.StartUndoGroup();
            host.DeleteAllKeyframes(index);
        }
        host.SetEmptyFrameKeyframe(index);
    }
}

// The glue operations need their pass layers; without them the message says which.
void GlueWithLayers(TavrinToolHost& host, bool liveLayer) {
    // Grab All needs only Glimmet Pass; Glimmet Layer also needs Glimmet Id and Live Glimmet
    // Layer.
    const bool ready = host.HasLayer(tavrin::kParamGlimmetPass) &&
                       (!liveLayer || (host.HasLayer(tavrin::kParamGlimmetId) &&
                                       host.HasLayer(tavrin::kParamLiveGlimmetLayer)));
    if (!ready) {
        host.ShowMessage(liveLayer ? kGlimmetLayerNeedsLayersMessage : kGrabAllNeedsPassMessage);
        return;
    }
    host.GlueWholeFrame(liveLayer);
}

}  // namespace

void TavrinOperationButton::MouseDown() {
    TavrinToolHost* host = Host();
    if (host != nullptr) {
        host->ToolChangePreOp();
        switch (m_operation) {
            case TavrinToolOperation::kClearFrame:
                // Clear Frame keeps the existing keyframes and only writes the empty value at the
                // current time on both streams.
                host->SetEmptyFrameKeyframe(tavrin::kParamPaintKeyframes);
                host->SetEmptyFrameKeyframe(tavrin::kParamFillKeyframes);
                break;
            case TavrinToolOperation::kDeletePaint:
                DeleteAllPaint(*host);
                break;
            case TavrinToolOperation::kForceRefresh:
                // Brushes are re-read before the render request, and the cached frames are
                // dropped, so the render cannot reuse frames made with the old brushes.
                host->UpdateUniversalBrushes();
                if (UITreeEventData* eventData = GetEventDataUIp()) {
                    eventData->RequestForceRender();
                }
                host->FrameCacheMesserUpper();
                break;
            case TavrinToolOperation::kGrabAll:
            case TavrinToolOperation::kGlimmetLayer:
                GlueWithLayers(*host, m_operation == TavrinToolOperation::kGlimmetLayer);
                // The render is requested even when the layer check failed and nothing was glued.
                if (UITreeEventData* eventData = GetEventDataUIp()) eventData->RequestForceRender();
                break;
            case TavrinToolOperation::kDeleteGlimmet:
                host->DeleteGlimmet();
                if (UITreeEventData* eventData = GetEventDataUIp()) eventData->RequestForceRender();
                break;
        }
    }
    // Runs with or without a host, so the click is always taken.
    FinishClick();
}

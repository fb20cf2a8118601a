/*
 * Turns one host UI event into the shared event data and turns the requests that handlers leave
 * there back into the host's answer. OX_AeEffectInitUIdata clears the previous requests and maps
 * the host event to a kind. For draw events it acquires the drawing suites and surface, then reads
 * the window geometry, modifiers, pen, button, position, press points and key data, in an order
 * where each step uses the ones before. OX_AeEffectEndUIdata releases the draw objects, sets the
 * host's out flags and cursor, asks for invalidation, and drops the suites. The platform path
 * fills the same fields from a platform reading and ends with OX_PlatfromEndUIdata.
 */
#include "ui/UIeventData.h"

#include <algorithm>
#include <cmath>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "ui/OXLD_GraphicPortBitmap.h"
#include "ui/OX_Draw.h"
#include "ui/UIConverters.h"

namespace {

// The pointer's position in the event's window, from the host's application suite.
bool ReadHostMousePosition(UIeventData& data, PF_Point& point) {
    if (data.inData == nullptr || data.inData->pica_basicP == nullptr) return false;
    AEGP_SuiteHandler suites(data.inData->pica_basicP);
    // The host reports the pointer in the event window's coordinates; a failing call leaves the
    // previous window point in place.
    return suites.Get<PF_AppSuite4>().PF_GetMouse(data.extra->contextH, &point) == PF_Err_NONE;
}

constexpr int kHighestSortedKeyCode = 52;
constexpr int kSortedKeyBase = 1024;
constexpr float kMinWindowScale = 0.001f;
constexpr int kScaleProbeX = 100;

bool IsPointerKind(int kind) {
    return kind == kUIEventMouseDown || kind == kUIEventMouseUp || kind == kUIEventMouseDrag;
}
bool IsKeyKind(int kind) {
    return kind >= kUIEventKeyStart && kind <= kUIEventKeyOnce;
}

int KindOfHostEvent(const PF_EventExtra& extra, bool& outsideRange) {
    outsideRange = false;
    switch (extra.e_type) {
        case PF_Event_NEW_CONTEXT:
        case PF_Event_ACTIVATE:
            return kUIEventActivate;
        case PF_Event_DO_CLICK:
            // A click that already asks for drags is treated as a drag, and a drag marked as the
            // last one becomes the release.
            return extra.u.do_click.send_drag ? kUIEventMouseDrag : kUIEventMouseDown;
        case PF_Event_DRAG:
            return extra.u.do_click.last_time ? kUIEventMouseUp : kUIEventMouseDrag;
        case PF_Event_DRAW:
            // A draw the host asks not to perform becomes no event, so the tree receives nothing.
            return (extra.evt_in_flags & PF_EI_DONT_DRAW) != 0 ? kUIEventNone : kUIEventDraw;
        case PF_Event_DEACTIVATE:
        case PF_Event_CLOSE_CONTEXT:
            return kUIEventDeactivate;
        case PF_Event_IDLE:
            return kUIEventIdle;
        case PF_Event_ADJUST_CURSOR:
            return kUIEventSetCursor;
        case PF_Event_KEYDOWN:
            // Host key presses always become single key events; the start and end key kinds are
            // never produced here.
            return kUIEventKeyOnce;
        default:
            // Unknown host events are marked outside the range, and DispatchHostEvent answers them
            // without reaching the tree.
            outsideRange = true;
            return kUIEventNone;
    }
}

OX_Rect FromDrawbot(const DRAWBOT_Rect32& r) {
    // The bottom and right edges are one past the area: left 0, top 0, width 200 and height 100
    // become top 0, left 0, bottom 100, right 200.
    return {r.top, r.left, r.top + r.height, r.left + r.width};
}
bool SameRect(const OX_Rect& a, const OX_Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Step 2: drawing suites, reference, supplier and surface; the clip bounds as the drawing area.
void BeginDraw(UIeventData& data) {
    // The suite handler is owned through a raw pointer until ReleaseDrawSuites deletes it at the
    // end of the event.
    data.drawSuites = new AEGP_SuiteHandler(data.inData->pica_basicP);
    data.drawSuitesAcquired = true;
    data.drawSuite = &data.drawSuites->Get<DRAWBOT_DrawbotSuite1>();
    data.supplierSuite = &data.drawSuites->Get<DRAWBOT_SupplierSuite1>();
    data.surfaceSuite = &data.drawSuites->Get<DRAWBOT_SurfaceSuite1>();
    data.pathSuite = &data.drawSuites->Get<DRAWBOT_PathSuite1>();
    const auto& customUi = data.drawSuites->Get<PF_EffectCustomUISuite1>();
    data.drawRef = nullptr;
    if (customUi.PF_GetDrawingReference(data.extra->contextH, &data.drawRef) != PF_Err_NONE ||
        data.drawRef == nullptr) {
        // Without a drawing reference the event becomes no event, so no handler draws; the suites
        // acquired above are still released at the end.
        data.kind = kUIEventNone;
        return;
    }
    data.drawSuite->GetSupplier(data.drawRef, &data.supplier);
    data.drawSuite->GetSurface(data.drawRef, &data.surface);
    DRAWBOT_Rect32 clip{};
    data.surfaceSuite->GetClipBounds(data.surface, &clip);
    data.previousArea = data.currentArea;
    data.currentArea = FromDrawbot(clip);
    // A rectangle invalidated during an earlier draw causes this draw to skip the update origin
    // and area bookkeeping; the pending flag is cleared here.
    if (data.invalidPending) {
        data.invalidPending = false;
        return;
    }
    data.updateLeft = static_cast<std::int16_t>(data.extra->u.draw.update_rect.left);
    data.updateTop = static_cast<std::int16_t>(data.extra->u.draw.update_rect.top);
    if (data.windowType >= 0 && data.windowType < kUIWindowTypeCount) {
        const int w = data.windowType;
        data.previousAreaByWindow[w] = data.currentAreaByWindow[w];
        data.currentAreaByWindow[w] = data.currentArea;
        // Kept per window type, so switching between windows does not count as a resize;
        // areaChanged makes the effect port resize the tree before drawing.
        data.areaChanged = !SameRect(data.previousAreaByWindow[w], data.currentAreaByWindow[w]);
    }
}

// Step 4: the window's scale and the layer-to-composition matrix.
void ReadWindowGeometry(UIeventData& data) {
    data.windowScale = 1;
    if (data.windowType != kUIWindowComp && data.windowType != kUIWindowLayer) return;
    // The span between two window points, so that a window whose composition starts past a pasteboard
    // (an origin other than 0) still gets its zoom.
    PF_FixedPoint start{0, 0}, probe{kScaleProbeX << 16, 0};
    FrameToSourceFixed(data, start);
    FrameToSourceFixed(data, probe);
    // Example: if frame points 0 and 100 map to source x −50 and 150, the span is 200, and the
    // scale is 2. The floor of 0.001 keeps the scale from being zero or negative.
    const float span = static_cast<float>(probe.x - start.x) / 65536.0f;
    data.windowScale = std::max(kMinWindowScale, span / kScaleProbeX);
    const PF_EventCallbacks* cb = data.extra->cb;
    if (cb == nullptr || cb->get_layer2comp_xform == nullptr || data.inData == nullptr) return;
    PF_FloatMatrix matrix{};
    // The matrix is copied only when the callback succeeds, so a failure keeps the previous
    // matrix.
    if (cb->get_layer2comp_xform(cb->refcon, data.extra->contextH, data.inData->current_time,
                                 static_cast<A_long>(data.inData->time_scale), &matrix) != PF_Err_NONE)
        return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) data.layerToComp[r][c] = static_cast<float>(matrix.mat[r][c]);
}

// Step 5: modifiers from the event where it carries them, else from the system.
void ReadModifiers(UIeventData& data) {
    // Without setup data or platform input the space-bar state reads as up.
    const UIPlatformInput* input = data.setupData != nullptr ? data.setupData->platformInput : nullptr;
    data.previousModifiers = data.modifiers;
    if (IsPointerKind(data.kind)) {
        SortModifiers(data.extra->u.do_click.modifiers, &data.modifiers, input);
    } else if (IsKeyKind(data.kind)) {
        SortModifiers(data.extra->u.key_down.modifiers, &data.modifiers, input);
    } else if (data.kind == kUIEventSetCursor) {
        SortModifiers(data.extra->u.adjust_cursor.modifiers, &data.modifiers, input);
    } else {
        data.modifiers = SortModifiersPlatform(input);
    }
}

// Step 6: the pen client's check on every event (which keeps the tablet server alive), then the pen.
void ReadPen(UIeventData& data) {
    // The pen state is reset on every event, so without a pen client each event reports an empty
    // state.
    data.penState = GraphicPenStateData{};
    UIPenInput* pen = data.setupData != nullptr ? data.setupData->pen : nullptr;
    if (pen == nullptr) return;
    pen->Checkup(data.kind);
    data.penState = pen->State();
}

int ButtonOfMask(int mask) {
    // Only a single button bit is mapped: a mask of 3, both buttons, gives 0.
    return mask == 1 ? kUIMouseLeft : mask == 2 ? kUIMouseRight : mask == 4 ? kUIMouseMiddle : 0;
}

// Step 7: the window point of the event and, in the composition and layer windows, the layer point.
void ReadPosition(UIeventData& data) {
    const PF_EventExtra& e = *data.extra;
    bool hasPoint = true;
    PF_Point screen{};
    if (IsPointerKind(data.kind)) {
        screen = e.u.do_click.screen_point;
    } else if (IsKeyKind(data.kind)) {
        screen = e.u.key_down.screen_point;
    } else if (data.kind == kUIEventSetCursor) {
        screen = e.u.adjust_cursor.screen_point;
    } else if (data.kind == kUIEventIdle) {
        hasPoint = ReadHostMousePosition(data, screen);
    } else {
        hasPoint = false;
    }
    // Events without a point keep the previous window and layer points.
    if (!hasPoint) return;
    data.previousWindowPoint = data.windowPoint;
    data.windowPoint = {static_cast<std::int16_t>(screen.h), static_cast<std::int16_t>(screen.v)};
    // Idle events update only the window point; the layer point keeps the value from the last
    // pointer, key or cursor event.
    const bool recompute = data.kind != kUIEventIdle && data.windowToLayer != nullptr &&
                           (data.windowType == kUIWindowComp || data.windowType == kUIWindowLayer);
    if (!recompute) return;
    data.previousLayerPoint = data.layerPoint;
    data.layerPoint = data.windowToLayer(data, data.windowPoint);
}

// Step 8: the button and the last press, release and key points.
void RecordPressAndKeys(UIeventData& data, int buttonMask) {
    // The mask gives a first value, and pointer kinds override it below: a press records its
    // points without counting as held, and a drag always counts as held.
    data.buttonHeld = buttonMask == 1 || buttonMask == 2 || buttonMask == 4;
    switch (data.kind) {
        case kUIEventMouseDown:
            data.pressPoint = data.releasePoint = data.windowPoint;
            data.pressLayerPoint = data.releaseLayerPoint = data.layerPoint;
            data.pressModifiers = data.releaseModifiers = data.modifiers;
            data.clickCount = data.extra->u.do_click.num_clicks;
            data.buttonHeld = false;
            break;
        case kUIEventMouseUp:
            data.releasePoint = data.windowPoint;
            data.releaseLayerPoint = data.layerPoint;
            data.releaseModifiers = data.modifiers;
            data.buttonHeld = false;
            break;
        case kUIEventMouseDrag:
            data.buttonHeld = true;
            break;
        case kUIEventMouseMove:
            data.buttonHeld = false;
            break;
        default:
            break;
    }
    if (!IsKeyKind(data.kind)) return;
    data.previousKeyCode = data.keyCode;
    // Key codes are sorted before being stored, so handlers compare against the sorted range.
    data.keyCode = SortKeyCode(data.extra->u.key_down.key_code);
    // A single key event records both the press and the release point, a start only the press
    // point, and an end only the release point.
    if (data.kind != kUIEventKeyEnd) {
        data.keyPressPoint = data.windowPoint;
        data.keyPressModifiers = data.modifiers;
    }
    if (data.kind != kUIEventKeyStart) {
        data.keyReleasePoint = data.windowPoint;
        data.keyReleaseModifiers = data.modifiers;
    }
}

}  // namespace

void ClearRequests(UIeventData& data) {
    // Each event starts with no result and no requests, so a request left by one event is never
    // answered again on the next one.
    data.eventResult = 0;
    data.cursorRequest = kUICursorNone;
    data.refreshUiRequest = false;
    data.updateParamsUiRequest = false;
    data.forceRenderRequest = false;
    data.redrawRequest = kUIRedrawNone;
}

UIeventData::UIeventData() = default;

UIeventData::~UIeventData() {
    // Objects go first because their release needs the supplier suite that ReleaseDrawSuites
    // clears.
    ReleaseDrawObjects();
    ReleaseDrawSuites();
}

void UIeventData::FrameRect(const OX_Rect& rect, float width, const OX_RGBA& colour) {
    OX_FrameRect(*this, rect, width, &colour);
}

void UIeventData::FillRect(const OX_Rect& rect, const OX_RGBA& colour) {
    OX_FillRect(*this, rect, &colour);
}

bool UIeventData::AnyModifierHeld() const {
    return modifiers.option || modifiers.commandKey || modifiers.controlKey || modifiers.shift;
}

void UIeventData::FrameEllipse(const OX_Rect& rect, const OX_RGBA& colour) {
    OX_FrameElipse(*this, rect, &colour);
}

// Platform bitmaps are drawn through the platform's graphics context, which the macOS build does not use.
void UIeventData::DrawPlatformBitmap(const OXLD_PlatformBitmap&, const OX_Rect&) {}

void UIeventData::DrawImage(const OXLD_GraphicPortBitmap& image, const OX_Rect& rect) {
    OX_DrawImage(*this, rect, image.Image());
}

void UIeventData::ReleaseDrawObjects() {
    // Each bitmap drops its Drawbot object but keeps its pixel memory, so it can be drawn again in
    // a later draw.
    for (OXLD_GraphicPortBitmap* bitmap : imagesOfThisDraw) bitmap->ReleaseObjectAndRetainMem(*this);
    imagesOfThisDraw.clear();
    for (DRAWBOT_ObjectRef* object : {&pen, &brush, &path, &font}) {
        // Without a supplier suite the references are only cleared.
        if (*object != nullptr && supplierSuite != nullptr) supplierSuite->ReleaseObject(*object);
        *object = nullptr;
    }
}

void UIeventData::ReleaseDrawSuites() {
    delete drawSuites;
    drawSuites = nullptr;
    drawSuitesAcquired = false;
    drawSuite = nullptr;
    supplierSuite = nullptr;
    surfaceSuite = nullptr;
    pathSuite = nullptr;
    drawRef = nullptr;
    supplier = nullptr;
    surface = nullptr;
}

void OX_AeEffectInitUIdata(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra,
                           UIGlobalSetupData* setup, UIeventData* data) {
    data->inData = in_data;
    data->outData = out_data;
    data->extra = extra;
    // The copy keeps the event as it arrived, while the host's structure itself receives the
    // answer at the end.
    data->eventCopy = *extra;
    data->setupData = setup;
    ClearRequests(*data);
    data->dontDraw = (extra->evt_in_flags & PF_EI_DONT_DRAW) != 0;
    data->drawingEnabled = true;
    data->windowType = extra->contextH != nullptr && *extra->contextH != nullptr ? (*extra->contextH)->w_type
                                                                                 : kUIWindowNone;
    data->kind = KindOfHostEvent(*extra, data->outsideRange);
    // The kind must be known before the drawing suites are acquired; BeginDraw can still turn the
    // event into no event.
    if (data->kind == kUIEventDraw) BeginDraw(*data);
    const bool comp = data->windowType == kUIWindowComp;
    // The converters are chosen before ReadPosition, which uses windowToLayer to derive the layer
    // point.
    data->windowToLayer = comp ? CompFrame2Layer : LayerFrame2Layer;
    data->layerToWindow = comp ? Layer2CompFrame : Layer2LayerFrame;
    ReadWindowGeometry(*data);
    // Modifiers are read before RecordPressAndKeys, which copies them into the press, release and
    // key records.
    ReadModifiers(*data);
    ReadPen(*data);
    const UIPlatformInput* input = setup != nullptr ? setup->platformInput : nullptr;
    const int buttonMask = input != nullptr ? input->ButtonMask() : 0;
    data->mouseButton = ButtonOfMask(buttonMask);
    ReadPosition(*data);
    RecordPressAndKeys(*data, buttonMask);
}

namespace {

A_long HostOutFlags(const UIeventData& data) {
    // Anything other than a handled event (result 1) leaves every flag clear, so the host handles
    // the event itself.
    if (data.eventResult != 1) return PF_EO_NONE;
    if (data.redrawRequest == kUIRedrawHandledNoUpdate) return PF_EO_HANDLED_EVENT | PF_EO_NEVER_UPDATE;
    if (data.redrawRequest == kUIRedrawUpdateNow) {
        // During a draw, asking for an update now means the host always updates; for other events
        // it means an immediate update.
        return data.kind == kUIEventDraw ? PF_EO_HANDLED_EVENT | PF_EO_ALWAYS_UPDATE
                                         : PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW;
    }
    return PF_EO_HANDLED_EVENT;
}

bool AnswersEffectFlags(int kind) {
    // The flags are written only for these kinds; other kinds leave the host's out flags as they
    // were.
    return kind == kUIEventDraw || IsPointerKind(kind) || kind == kUIEventMouseMove ||
           kind >= kUIEventSetCursor;
}

PF_CursorType HostCursor(int request) {
    // Any request other than eyedropper or custom becomes the arrow.
    return request == kUICursorEyedropper ? PF_Cursor_EYEDROPPER
           : request == kUICursorCustom   ? PF_Cursor_CUSTOM
                                          : PF_Cursor_ARROW;
}

// Invalidation and the cursor go through the host's application suite.
void AnswerThroughAppSuite(UIeventData& data, PF_EventExtra* extra) {
    // A draw's update-now request is already answered by the out flags, so only other events
    // invalidate for it.
    const bool invalidate = (data.redrawRequest == kUIRedrawUpdateNow && data.kind != kUIEventDraw) ||
                            data.refreshUiRequest || data.updateParamsUiRequest;
    const bool setCursor = data.cursorRequest != kUICursorNone && data.kind != kUIEventSetCursor;
    if (!invalidate && !setCursor) return;
    AEGP_SuiteHandler suites(data.inData->pica_basicP);
    const auto& app = suites.Get<PF_AppSuite4>();
    if (invalidate) {
        const PF_Rect rect{data.invalidRect.left, data.invalidRect.top, data.invalidRect.right,
                           data.invalidRect.bottom};
        // The stored rectangle is used only when one is pending; otherwise the whole window is
        // invalidated.
        app.PF_InvalidateRect(extra->contextH, data.invalidPending ? &rect : nullptr);
    }
    // Cursor-adjust events carry their cursor in the event itself, so the suite sets it only for
    // other kinds.
    if (setCursor) app.PF_SetCursor(HostCursor(data.cursorRequest));
}

}  // namespace

void OX_AeEffectEndUIdata(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra,
                          UIeventData* data) noexcept {
    if (data->kind == kUIEventDraw) {
        data->lastDrawEnd = OX_GetSystemTimeAsSecondsWithMiliseconds();
        data->ReleaseDrawObjects();
    }
    extra->evt_out_flags = HostOutFlags(*data);
    if (data->eventResult == 1 && IsPointerKind(data->kind))
        extra->u.do_click.send_drag = !extra->u.do_click.last_time;
    // The surface is flushed only after a handled draw that asked for an immediate update, and
    // before the suites are released below.
    if (data->eventResult == 1 && data->redrawRequest == kUIRedrawUpdateNow && data->kind == kUIEventDraw &&
        data->surface != nullptr)
        data->surfaceSuite->Flush(data->surface);
    if (AnswersEffectFlags(data->kind) && out_data != nullptr) {
        out_data->out_flags = (data->refreshUiRequest ? PF_OutFlag_REFRESH_UI : 0) |
                              (data->updateParamsUiRequest ? PF_OutFlag_SEND_UPDATE_PARAMS_UI : 0) |
                              (data->forceRenderRequest ? PF_OutFlag_FORCE_RERENDER : 0);
    }
    if (data->kind == kUIEventSetCursor && data->cursorRequest != kUICursorNone)
        extra->u.adjust_cursor.set_cursor = HostCursor(data->cursorRequest);
    try {
        if (in_data != nullptr && in_data->pica_basicP != nullptr) AnswerThroughAppSuite(*data, extra);
    } catch (...) {
        // The event has been handled; a missing application suite only loses the invalidation.
    }
    // During a draw the pending rectangle is kept; the next BeginDraw clears it.
    if (data->invalidPending && data->kind != kUIEventDraw) data->invalidPending = false;
    data->ReleaseDrawSuites();
}

int SortKeyCode(int code) {
    // Negative codes keep their low 16 bits, codes 0 to 52 are moved up by 1024, and all others
    // become 0. For example, 10 becomes 1034 and 53 becomes 0.
    if (code < 0) return code & 0xFFFF;
    if (code <= kHighestSortedKeyCode) return kSortedKeyBase + code;
    return 0;
}

void SortModifiers(A_long word, UIModifiers* modifiers, const UIPlatformInput* input) {
    modifiers->option = (word & PF_Mod_OPT_ALT_KEY) != 0;
    modifiers->controlKey = (word & PF_Mod_MAC_CONTROL_KEY) != 0;
    // Command counts only without the control bit: a word with both bits gives commandKey false,
    // controlKey true and commandOrControl true.
    modifiers->commandKey = (word & PF_Mod_CMD_CTRL_KEY) != 0 && (word & PF_Mod_MAC_CONTROL_KEY) == 0;
    modifiers->commandOrControl = (word & PF_Mod_CMD_CTRL_KEY) != 0;
    modifiers->shift = (word & PF_Mod_SHIFT_KEY) != 0;
    modifiers->capsLock = (word & PF_Mod_CAPS_LOCK_KEY) != 0;
    modifiers->spaceBar = input != nullptr && input->IsSpaceBarDown();
}

UIModifiers UIPlatformInput::SystemModifiers() const {
    UIModifiers m{};
    const A_long word = ModifierWord();
    const bool command = (word & PF_Mod_CMD_CTRL_KEY) != 0;
    const bool control = (word & PF_Mod_MAC_CONTROL_KEY) != 0;
    m.option = (word & PF_Mod_OPT_ALT_KEY) != 0;
    m.controlKey = command;
    m.commandKey = control;
    // True when either bit is set.
    m.commandOrControl = command || control;
    m.shift = (word & PF_Mod_SHIFT_KEY) != 0;
    m.spaceBar = IsSpaceBarDown();
    return m;
}

UIModifiers SortModifiersPlatform(const UIPlatformInput* input) {
    return input != nullptr ? input->SystemModifiers() : UIModifiers{};
}

namespace {

// The last press and release as the host path keeps them.
void RecordPlatformPress(UIeventData& data) {
    if (data.kind == kUIEventMouseDown) {
        data.pressPoint = data.releasePoint = data.windowPoint;
        data.pressModifiers = data.releaseModifiers = data.modifiers;
    } else if (data.kind == kUIEventMouseUp) {
        data.releasePoint = data.windowPoint;
        data.releaseModifiers = data.modifiers;
    }
    // Unlike the host path, no layer points or click count are recorded here, and only a drag
    // counts as held.
    data.buttonHeld = data.kind == kUIEventMouseDrag;
}

}  // namespace

void FillFromPlatformEvent(int kind, const PlatformEventReading& event, UIeventData& data,
                           const UIPlatformInput* input) {
    ClearRequests(data);
    data.kind = kind;
    data.platformEvent = true;
    data.drawingEnabled = true;
    // Other kinds keep their previous modifiers.
    if (IsPointerKind(kind) || IsKeyKind(kind)) {
        data.previousModifiers = data.modifiers;
        data.modifiers = SortModifiersPlatform(input);
    }
    if (IsPointerKind(kind)) {
        // Values missing from the reading keep the previous button and click count.
        data.mouseButton = event.button.value_or(data.mouseButton);
        data.clickCount = event.clicks.value_or(data.clickCount);
        RecordPlatformPress(data);
    }
    if (!IsKeyKind(kind) || !event.keyCode) return;
    data.previousKeyCode = data.keyCode;
    // The platform key code is stored as read, without SortKeyCode.
    data.keyCode = *event.keyCode;
}

void OX_PlatfromEndUIdata(UIeventData& data) {
    // Only the draw objects are released; the drawing suites are not released on this path.
    data.ReleaseDrawObjects();
    data.platformEvent = false;
}

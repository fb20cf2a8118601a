#include "TavrinCompBrush.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ParamPositions.h"
#include "ui/OXLD_GraphicPortBitmap.h"
#include "ui/TavrinPortData.h"
#include "ui/TavrinPorts.h"
#include "ui/UIeventData.h"

namespace tavrin {

namespace {

constexpr std::int32_t kBrushSourceClone = 3;
constexpr double kFillToleranceMax = 100.0;
constexpr int kRedrawNow = 2;
constexpr std::int32_t kPaintModeFullRender = 2;
constexpr double kReleaseWaitSeconds = 0.25;

}  // namespace

TavrinCompBrush::TavrinCompBrush(OX_UIGlobalData* globalData, std::unique_ptr<TavrinCompBrushPort> port)
    : TavrinCompBrushElement(globalData), m_port(std::move(port)) {}

TavrinCompBrush::~TavrinCompBrush() {
    m_port->StrokeInProgress(false);
    m_port->UndoDetection(false);
    DropHandler();
}

std::mutex& TavrinCompBrush::TreeLock() {
    OX_UIGlobalData* global = GlobalData();
    return global != nullptr && global->treeLock != nullptr ? *global->treeLock : m_ownTreeLock;
}

UIeventData* TavrinCompBrush::Event() const {
    return dynamic_cast<UIeventData*>(GetEventDataUIp());
}

TavrinPortData* TavrinCompBrush::PortData() const {
    OX_UIGlobalData* global = GlobalData();
    return global != nullptr ? global->portData : nullptr;
}

void TavrinCompBrush::Activate() {
    if (m_activated) return;
    m_activated = true;
    m_grabber = std::make_unique<TavrinPointerGrabber>(TreeLock());
    m_handler = std::make_unique<StrokeRasterizationHandler>(0, HostTextures());
    m_handler->SetSampleSource(m_grabber.get());
    strokeState = std::make_unique<Tavrin_UIStrokeData>(static_cast<StrokeLifecycleHost&>(*this), *m_handler);
    m_prepared = m_threadsLaunched = false;
    m_syncToolPending = true;
}

// The threads read the root, the sampler's buffer, the raster and the open record: both are stopped
// before any of them goes.
void TavrinCompBrush::DropHandler() {
    StopStrokeThreads();
    strokeState.reset();
    m_handler.reset();
    m_grabber.reset();
    m_rootJudge.reset();
    rasterTexture.reset();
    m_brushTexture.reset();
    m_brushTextureUID = 0;
    m_prepared = m_threadsLaunched = false;
    ClearHit();
    zeroBrush = false;
}

// Joining the sampler never waits on the tree lock: its judge only tries it.
void TavrinCompBrush::StopStrokeThreads() {
    if (m_grabber) m_grabber->KillGrabThread();
    if (m_handler) m_handler->StopThread();
}

void TavrinCompBrush::Deactivate() {
    if (!m_activated) return;
    m_activated = false;
    BrushStrokeEnd();
    const int lostError = LoseKeptStroke();
    m_port->DisposeStrokeMem();
    m_port->ReleaseFillSource();
    DropHandler();
    m_port->UndoDetection(false);
    m_port->StrokeInProgress(false);
    if (lostError != 0) throw lostError;
}

// Leaving the brush lets go of the raster and the stroke memory: a kept stroke that its last try could not
// store is lost, and the user reads so. The host's error, for the call.
int TavrinCompBrush::LoseKeptStroke() {
    const StrokeStoring* kept = strokeState ? strokeState->KeptStroke() : nullptr;
    if (kept == nullptr) return 0;
    m_port->ShowMessage(StrokeKeptMessage(kept->cause, true));
    return kept->error;
}

void TavrinCompBrush::WindowResize() {
    BrushStrokeEnd();
    if (UIeventData* event = Event()) SetRect(event->currentArea);
    m_prepared = false;  // the next preparation takes the new window's view and raster
    ThrowStoreError();
}

void TavrinCompBrush::NonEventCall(void* data) {
    const std::int32_t request = data != nullptr ? *static_cast<std::int32_t*>(data) : 0;
    if (request == kStrokeCureCall) BrushStrokeEnd();
    if (request == kBrushLeaveCall) LeaveKeptStroke();
    ThrowStoreError();
}

// The window closes: a kept stroke is stored now, or is lost with its stroke memory.
void TavrinCompBrush::LeaveKeptStroke() {
    if (!strokeState || !strokeState->Unstored()) return;
    BrushStrokeEnd();
    if (const int lostError = LoseKeptStroke()) {
        m_port->DisposeStrokeMem();
        throw lostError;
    }
}

// The host learns why a stroke could not be stored, once, when the call's work is done: the entry point
// turns the thrown error into the call's result.
void TavrinCompBrush::ThrowStoreError() {
    if (!strokeState) return;
    if (const int err = strokeState->TakeStoreError()) throw err;
}

void TavrinCompBrush::BrushStrokeEnd() {
    if (!strokeState || !strokeState->Open()) return;
    strokeState->End();
    if (UIeventData* event = Event()) event->forceRenderRequest = true;
}

void TavrinCompBrush::StrokeCutShort(StrokeIntakeFailure failure) {
    // The press may go on without its stroke: nothing more of it is sampled, or the next stroke would begin
    // with it.
    RefuseCurrentPress();
    m_port->ShowMessage(failure == StrokeIntakeFailure::kOutOfMemory ? kStrokeCutOutOfMemoryMessage
                                                                     : kStrokeCutErrorMessage);
}

double TavrinCompBrush::SecondsSinceLastMouseUp() const {
    if (!strokeState) return 1e9;
    return m_port->Now() - strokeState->LastReleaseTime();
}

double TavrinCompBrush::MergeTimeSeconds() {
    const TavrinPortData* data = PortData();
    return data != nullptr ? data->mergeTime : 0.0;
}

double TavrinCompBrush::LastButtonUpTime() {
    return m_grabber ? m_grabber->LastButtonUpTime() : m_port->Now();
}

void TavrinCompBrush::SetButtonState(bool down) {
    std::lock_guard<std::mutex> lock(Mutex());
    mouseDownInStroke = buttonDown = down;
}

void TavrinCompBrush::ClearModes() {
    if (TavrinPortData* data = PortData()) {
        data->colorPickerRequest = data->cloneSourceMode = 0;
        data->strokeMode = data->resizeMode = data->featherMode = data->newBrushMode = 0;
    }
}

MouseOperation TavrinCompBrush::OperationNow() {
    std::int32_t drawMode = 0, drawOperation = 0;
    m_port->ReadTool(drawMode, drawOperation);
    const TavrinPortData* data = PortData();
    const UIeventData* event = Event();
    return TellMouseOperation(drawMode, drawOperation, data != nullptr && data->newBrushMode != 0,
                              event != nullptr ? event->modifiers : UIModifiers{});
}

void TavrinCompBrush::DecideOperation() {
    m_operation = OperationNow();
}

void TavrinCompBrush::MouseDown() {
    UIeventData* event = Event();
    TavrinPortData* data = PortData();
    ClearModes();
    // A stroke press whose release never reached the brush (a lost event) must not carry over to this one.
    ForgetStrokePress();
    if (m_port->DataFolderEmpty()) {
        RefusePress();
        m_port->AskForDataFolder();
        if (event != nullptr) event->eventResult = 1;
        return;
    }
    Activate();
    DecideOperation();
    if (data != nullptr) {
        data->strokeMode = m_operation == MouseOperation::opStroke;
        data->resizeMode = m_operation == MouseOperation::opResize;
        data->newBrushMode = m_operation == MouseOperation::opNewBrush;
    }
    // Another operation closes the open stroke before it asks for anything: the stroke's final conversion
    // takes the brush source kind it was painted with.
    if (m_operation != MouseOperation::opStroke) RefusePress();
    if (event != nullptr) GrabPress(*event);
    if (m_operation == MouseOperation::opStroke) BrushStrokeMouseDown();
    if (m_operation == MouseOperation::opFill && event != nullptr) {
        m_port->Fill(event->layerPoint);
        event->forceRenderRequest = true;
    }
    CreateBrushCursor();
    if (event != nullptr) event->eventResult = 1;
    ThrowStoreError();
}

// The presses that ask for the composition buffer, and the clone offset a stroke press fixes.
void TavrinCompBrush::GrabPress(UIeventData& event) {
    TavrinPortData* data = PortData();
    std::int16_t x = 0, y = 0;
    switch (m_operation) {
        case MouseOperation::opEyedropper:
            if (m_port->CompPoint(event.pressPoint, x, y))
                m_port->RequestGrab(CompGrabKind::kEyedropper, x, y, 0);
            break;
        case MouseOperation::opCloneSource:
            if (data != nullptr) data->cloneSourceMode = 1, data->cloneOffsetPending = 0;
            m_port->CompPoint(event.windowPoint, x, y);
            m_port->RequestGrab(CompGrabKind::kCloneSource, x, y, 0);
            m_port->SetBrushSourceKind(kBrushSourceClone);
            break;
        case MouseOperation::opCapture: {
            const OX_WindowPoint origin = event.layerToWindow != nullptr
                                              ? event.layerToWindow(event, OX_WindowPoint{})
                                              : OX_WindowPoint{};
            m_port->CompPoint(origin, x, y);
            m_port->RequestGrab(CompGrabKind::kCapture, x, y, 0);
            break;
        }
        default:
            break;
    }
    if (data != nullptr && data->cloneOffsetPending != 0 && m_port->FixCloneOffset(event.layerPoint))
        data->cloneOffsetPending = 0;
}

// A press that paints no stroke (another operation's, one the brush cannot paint, or the rest of a stroke's
// turned into a resize) closes the open stroke with what it holds, and the sampler drops what it took of
// the press: else the next stroke would begin with this press and its release.
void TavrinCompBrush::RefusePress() {
    BrushStrokeEnd();
    RefuseCurrentPress();
}

// A refused press is no longer a stroke's: else the sampler would take the rest of it all the same.
void TavrinCompBrush::RefuseCurrentPress() {
    ForgetStrokePress();
    if (m_grabber) m_grabber->RefuseCurrentPress();
}

void TavrinCompBrush::ForgetStrokePress() {
    if (m_grabber) m_grabber->SetStrokePress(false);
}

void TavrinCompBrush::BrushStrokeMouseDown() {
    const TavrinPortData* data = PortData();
    if (data == nullptr || data->alpha == 0 || data->opacity == 0) {
        RefusePress();
        return;
    }
    // A stroke kept unstored is stored before a new one opens; while it cannot be, presses paint nothing.
    if (strokeState && strokeState->Unstored()) {
        BrushStrokeEnd();
        if (strokeState->Unstored()) {
            RefuseCurrentPress();
            return;
        }
    }
    // Taken before the preparation, which may start the sampler or last longer than its patience.
    if (m_grabber && !zeroBrush) m_grabber->SetStrokePress(true);
    // A press that may not continue the open stroke (another brush, another frame, the merge time run
    // out) closes it before the handler takes the new brush: the stroke keeps what it was painted with.
    if (strokeState && strokeState->Open() && strokeState->EndLogic()) BrushStrokeEnd();
    SetStrokeGrabData();
    if (!m_prepared) {
        RefusePress();
        return;
    }
    SetButtonState(true);
    StrokeSnapshot snapshot;
    snapshot.size = data->size;
    snapshot.hardness = data->hardness;
    snapshot.color[0] = data->brushColor.red;
    snapshot.color[1] = data->brushColor.green;
    snapshot.color[2] = data->brushColor.blue;
    snapshot.color[3] = data->brushColor.alpha;
    snapshot.opacity = data->opacity / 100.0f;
    snapshot.alpha = data->alpha;
    strokeState->MouseDown(snapshot);
}

void TavrinCompBrush::BrushStrokeMouseUp() {
    SetButtonState(false);
    ForgetStrokePress();
    if (strokeState) strokeState->MouseUp();
}

// The host's release can overtake the sampler on a busy machine: the stroke's last samples and its
// release time are waited for, briefly, before the release is handled.
void TavrinCompBrush::AwaitSampledRelease() {
    if (!m_grabber || !m_threadsLaunched) return;
    const double deadline = m_port->Now() + kReleaseWaitSeconds;
    while (m_grabber->ButtonDown() && m_port->Now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TavrinCompBrush::MouseDrag() {
    UIeventData* event = Event();
    TavrinPortData* data = PortData();
    if (event == nullptr || data == nullptr) return;
    if (data->newBrushMode == 0) DragStep(*event);
    event->redrawRequest = kRedrawNow;
    event->eventResult = 1;
}

void TavrinCompBrush::DragStep(UIeventData& event) {
    TavrinPortData& data = *PortData();
    if (!event.modifiers.commandOrControl) {
        // Releasing Ctrl while resizing turns the drag into a hardness change.
        if (data.resizeMode != 0 || data.featherMode != 0) data.resizeMode = 0, data.featherMode = 1;
        if (data.strokeMode != 0 && strokeState) strokeState->Convert();
    } else {
        // Ctrl during a stroke ends the streak and starts resizing: the rest of the press is no stroke's.
        const bool stroking = data.strokeMode != 0;
        data.strokeMode = 0, data.resizeMode = 1, data.featherMode = 0;
        if (stroking) {
            BrushStrokeMouseUp();
            RefusePress();
        }
    }
    if (data.resizeMode != 0) BrushResize(event);
    if (data.featherMode != 0) BrushFeather(event);
    if (m_operation == MouseOperation::opFillTolerance) {
        const double moved = double(event.windowPoint.x) - double(event.previousWindowPoint.x);
        const double value = m_port->ParamValue(kParamFillTolerance) + moved;
        m_port->SetParamValue(kParamFillTolerance, std::clamp(value, 0.0, kFillToleranceMax));
    }
}

void TavrinCompBrush::MouseUp() {
    UIeventData* event = Event();
    TavrinPortData* data = PortData();
    if (data != nullptr && data->strokeMode != 0) {
        AwaitSampledRelease();
        BrushStrokeMouseUp();
    }
    std::int16_t x = 0, y = 0;
    if (data != nullptr && event != nullptr && data->newBrushMode != 0) {
        m_port->CompPoint(event->windowPoint, x, y);
        m_port->RequestGrab(CompGrabKind::kNewTexture, x, y, static_cast<std::int32_t>(data->size));
    }
    if (data != nullptr && event != nullptr && data->cloneSourceMode != 0) {
        // The source is picked where the button went up; the next stroke press fixes the clone offset.
        m_port->CompPoint(event->windowPoint, x, y);
        m_port->SetGrabPoint(x, y);
        data->cloneOffsetPending = 1;
    }
    const bool resizing = data != nullptr && (data->resizeMode != 0 || data->featherMode != 0);
    ClearModes();
    if (resizing) {
        // The cursor, hidden while dragging, comes back at the brush's new size.
        m_port->ShowCursor();
        CreateBrushCursor();
    }
    m_operation = MouseOperation::kNone;
    if (event != nullptr) event->eventResult = 1;
    ThrowStoreError();
}

bool TavrinCompBrush::FullRenderConvertPending() {
    const TavrinPortData* data = PortData();
    if (data == nullptr || data->paintMode != kPaintModeFullRender || !m_handler) return false;
    bool dirty = false;
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        dirty = m_handler->RasterDirty();
    }
    return dirty && m_port->HoldsStrokeMemory();
}

void TavrinCompBrush::Idle() {
    UIeventData* event = Event();
    const bool open = strokeState && strokeState->Open();
    // Only a press the sampler still holds makes the idle call a mere refresh: after a release the brush
    // never saw, the resting pen's wake-ups would otherwise keep the stroke from ever closing or taking
    // the brush's new values.
    const bool held = open && strokeState->PointerDown() && m_grabber && m_grabber->ButtonDown();
    if (held && m_handler->TakeWakeSent()) {
        if (event != nullptr) event->refreshUiRequest = true;
        return;
    }
    m_port->FillBufferRequest();
    if (m_syncToolPending) {
        m_syncToolPending = false;
        m_port->SyncToolData();
    }
    if (!open) {
        m_port->StrokeInProgress(false);
    } else {
        if (event != nullptr) event->refreshUiRequest = true;
        if (strokeState->DropIfUndone()) {
            // A host undo took the open stroke: it goes unconverted, with a fresh handler.
            m_port->DisposeStrokeMem();
            DropHandler();
            m_port->UndoDetection(false);
            m_activated = false;
            Activate();
            return;
        }
    }
    if (FullRenderConvertPending()) strokeState->Convert();
    if (m_port->ToolPaletteChanged()) CreateBrushCursor();
    if (strokeState && strokeState->EndLogic()) BrushStrokeEnd();
    if (m_activated) SetStrokeGrabData();
    ThrowStoreError();
}

void TavrinCompBrush::Draw() {
    ConvertForPreview();
    UIeventData* event = Event();
    if (event != nullptr && PortData() != nullptr) {
        const MouseOperation op = OperationNow();
        DrawStrokePreview(*event);
        if (op != MouseOperation::opEyedropper) DrawFillPreview(*event);
        DrawOverlay(*event, op);
    }
    ThrowStoreError();
}

void TavrinCompBrush::ConvertForPreview() {
    if (!strokeState || !strokeState->Open()) return;
    if (strokeState->EndLogic()) {
        BrushStrokeEnd();
        return;
    }
    m_handler->Rasterize();
    bool dirty = false;
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        dirty = m_handler->RasterDirty();
    }
    if (dirty) strokeState->Convert();
}

void TavrinCompBrush::SetStrokeGrabData() {
    // A kept stroke is stored from the raster, clone buffer and brush it was painted with: none of them is
    // renewed until it is stored.
    if (!m_handler || (strokeState && strokeState->Unstored())) return;
    if (!m_prepared && !PrepareStroke()) return;
    RenewPen();
    BringBrushInLine();
}

// The effect's pen connection is checked (and reconnected to a relaunched tablet server) on every event:
// the sampler reads a copy, which must follow it.
void TavrinCompBrush::RenewPen() {
    GraphicPenApiData pen;
    if (!m_port->TabletData(pen)) pen = GraphicPenApiData{};
    m_grabber->RenewPenApi(pen);
}

// Once per preparation: the root the sampler asks, the pen, the view, the layer-sized raster; the
// threads the first time (they run until the handler goes).
bool TavrinCompBrush::PrepareStroke() {
    StrokeViewSetup view;
    if (!m_port->ViewSetup(Rect(), view)) return false;
    std::int32_t width = 0, height = 0;
    m_port->LayerSize(width, height);
    if (width <= 0 || height <= 0) return false;
    m_handler->SetViewToLayer(view.viewToLayer, view.viewOffset);
    m_grabber->SetViewOffset({view.viewOffset.x, view.viewOffset.y});
    if (!rasterTexture || rasterTexture->Width() != width || rasterTexture->Height() != height)
        rasterTexture = std::make_unique<TextureInfo>(HostTextures(), width, height);
    if (rasterTexture->Empty()) return false;
    rasterTexture->Clear();
    m_handler->SetBuffers(rasterTexture.get());
    m_prepared = true;
    if (!m_threadsLaunched) {
        // The sampler reads the root and the pen only from its thread: both are set before it starts.
        auto* root = dynamic_cast<TavrinMainCompUIWrapper*>(GetMainUiContainer(GlobalData()));
        m_rootJudge = root != nullptr ? std::make_unique<RootJudge>(*root) : nullptr;
        m_grabber->AttachRoot(m_rootJudge.get());
        if (!m_port->TabletData(m_grabber->penApi)) m_grabber->penApi = GraphicPenApiData{};
        m_threadsLaunched = m_grabber->LaunchGrabThread();
        m_handler->LaunchThread();
    }
    return true;
}

void TavrinCompBrush::BringBrushInLine() {
    const StrokeRasterizeBrushParams params = m_port->ReadBrushParams();
    {
        std::lock_guard<std::mutex> lock(m_handler->Mutex());
        if (params == m_handler->Params()) return;
    }
    zeroBrush = params.alpha == 0 || params.flow == 0 || params.opacity == 0;
    TakeTextureBrush(params);
    m_handler->SetBrushKind(params.brushKind);
    m_handler->SetBrushParameters(params, m_brushTexture.get());
}

// A texture brush's tip is taken afresh from the brush store whenever the brush values change; a brush
// the store does not have paints with the parametric tip.
void TavrinCompBrush::TakeTextureBrush(const StrokeRasterizeBrushParams& params) {
    if (params.textureBrushUID == 0 || params.textureBrushUID != m_brushTextureUID) {
        m_brushTexture.reset();
        m_brushTextureUID = 0;
    }
    if (params.brushKind != kBrushKindTexture) return;
    auto texture = std::make_unique<TextureInfo>(HostTextures());
    if (!m_port->TextureBrush(params.textureBrushUID, *texture) || texture->Empty()) return;
    m_brushTexture = std::move(texture);
    m_brushTextureUID = params.textureBrushUID;
}

}  // namespace tavrin

/*
 * Gives the comp brush element its host side: EffectCompBrushMaker pairs each
 * tavrin::TavrinCompBrush with an EffectCompBrushPort bound to the UI global data. Every port
 * method works on the current TavrinPortData record, and InEvent gates all use of its in_data,
 * effect and suites, so outside an event most reads give zero or false and writes do nothing.
 * Render-side state comes from the session block through RenderData. The stroke preview reads
 * under the stroke conversion's shared lock, and fill work runs under the fill source's mutex. The
 * port keeps its own caches of the cursor picture, the stroke preview's draw mode and the fill
 * preview frame between calls.
 */
#include "ui/TavrinCompBrushEffect.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "ParamPositions.h"
#include "PixelIO.h"
#include "StrokeConversionHolder.h"
#include "StrokePreviewRender.h"
#include "TavrinCompBrush.h"
#include "TavrinEntityStore.h"
#include "TavrinMouseOperation.h"
#include "TavrinSuiteHandler.h"
#include "TavrinToolHost.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "brush/Tavrin_brush_values.h"
#include "brush/ToolPaletteChange.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OX_HostImageBuffer.h"
#include "foundation/OX_LayerMatrices.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinBucketFill.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinPanelExchange.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeGrab.h"
#include "shell/Tavrin_global_access.h"
#include "shell/Tavrin_session_queries.h"
#include "ui/EffectParamStreams.h"
#include "ui/OXLD_Images.h"
#include "ui/TavrinPortData.h"
#include "ui/TavrinPorts.h"
#include "ui/UIConverters.h"
#include "ui/UIeventData.h"

namespace {

using tavrin::CompGrabKind;
using tavrin::StrokeTime;

// Stored into the event's redrawRequest when a stroke conversion asks for an immediate redraw.
constexpr int kRedrawNow = 2;
// The cursor handler's kind for the host's eyedropper cursor.
constexpr int kEyedropperCursorKind = 4;
// Passed as the dialog kind to SelectFolderDialogOnIdle in AskForDataFolder.
constexpr A_long kDataFolderDialog = 0;
// Picking a brush in the palette leaves the fill tool for Frame and Draw.
constexpr double kDrawModeFrame = 1;
constexpr double kDrawOperationDraw = 1;

// Holds a reference to the UI global data, so it must not outlive that data. The port record it
// reads through portData is replaced event by event.
class EffectCompBrushPort final : public tavrin::TavrinCompBrushPort {
  public:
    explicit EffectCompBrushPort(OX_UIGlobalData* globalData) : m_global(*globalData) {}

    // Outside an event this is a default StrokeTime. Inside one it is the current time, with
    // time_scale narrowed to 32 unsigned bits.
    StrokeTime CurrentTime() override {
        if (!InEvent()) return {};
        const PF_InData& in = *Data().in_data;
        return StrokeTime{in.current_time, static_cast<std::uint32_t>(in.time_scale)};
    }
    double Now() override { return double(OX_GetSystemTimeAsSecondsWithMiliseconds()); }
    // Without render data the brush kind falls back to parametric and the brush UID to 0. Outside
    // an event the parameters stay default-constructed.
    StrokeRasterizeBrushParams ReadBrushParams() override {
        StrokeRasterizeBrushParams params;
        TavrinRenderData* renderData = RenderData();
        if (InEvent())
            ReadEffectBrushParams(Data().in_data, Data().effect, params, true,
                                  renderData != nullptr ? renderData->brushKind : kBrushKindParametric,
                                  renderData != nullptr ? renderData->activeBrushUID : 0);
        return params;
    }
    // Parameter values come back as doubles and are truncated toward zero. Outside an event both
    // values are 0.
    void ReadTool(std::int32_t& drawMode, std::int32_t& drawOperation) override {
        drawMode = static_cast<std::int32_t>(ParamValue(tavrin::kParamDrawMode));
        drawOperation = static_cast<std::int32_t>(ParamValue(tavrin::kParamDrawOperation));
    }
    // A fresh EffectParamStreams is made on every call, so each read goes to the host. Outside an
    // event the 0 returned cannot be told apart from a real 0.
    double ParamValue(std::int32_t position) override {
        if (!InEvent()) return 0;
        EffectParamStreams params(Data().in_data, *Data().suites, Data().effect);
        return params.Get(position);
    }
    void SetParamValue(std::int32_t position, double value) override {
        if (!InEvent()) return;
        EffectParamStreams params(Data().in_data, *Data().suites, Data().effect);
        params.Set(position, value);
    }
    bool PointerInsideWindow() override;

    std::uint64_t MarkStrokeUndoStep() override {
        return InEvent() ? tavrin::BrushStrokeSetCureUID(Data().in_data, Data().effect) : 0;
    }
    std::uint64_t CurrentStrokeIdentity() override {
        return InEvent() ? GetCureUID(Data().in_data, Data().effect) : 0;
    }
    // Opacity is a percentage scaled to 0 to 1 for the preview, so 75 becomes 0.75.
    void StoreStrokeValues() override {
        TavrinRenderData* renderData = RenderData();
        if (renderData == nullptr) return;
        ReadTool(renderData->drawMode, renderData->drawOperation);
        renderData->previewOpacity = float(ParamValue(tavrin::kParamOpacity) / 100.0);
    }
    // True only while the calling thread holds the render data's state lock.
    bool InsideRender() override {
        TavrinRenderData* renderData = RenderData();
        return renderData != nullptr && renderData->StateLockedByThisThread();
    }
    int ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                      bool final) override;
    bool StrokePreviewImage(std::int32_t drawMode, std::int32_t drawOperation,
                            std::vector<PF_PixelFloat>& image, std::int32_t& width, std::int32_t& height,
                            OX_Rect& changed) override;
    // The count is zeroed first, so it reads 0 whenever false is returned.
    bool TakeRenderCaughtUp(std::int32_t& conversionCount) override {
        TavrinRenderData* renderData = RenderData();
        conversionCount = 0;
        return renderData != nullptr && tavrin::TakeRenderCaughtUp(*renderData, conversionCount);
    }
    bool HoldsStrokeMemory() override {
        TavrinRenderData* renderData = RenderData();
        return renderData != nullptr && tavrin::StrokeMemoryHeld(*renderData->strokeConversion);
    }
    void DisposeStrokeMem() override {
        if (TavrinRenderData* renderData = RenderData())
            tavrin::DisposeStrokeMemory(*renderData->strokeConversion);
    }
    void ReleaseFillSource() override {
        if (TavrinRenderData* renderData = RenderData()) renderData->fillSource.Release();
    }
    // Both values are 0 outside an event. StrokePreviewImage relies on this to return early.
    void LayerSize(std::int32_t& width, std::int32_t& height) override {
        width = InEvent() ? Data().in_data->width : 0;
        height = InEvent() ? Data().in_data->height : 0;
    }
    // On failure the out values are left as they were.
    bool GetCompDimensions(std::int32_t& width, std::int32_t& height) override {
        A_long w = 0, h = 0;
        if (!InEvent() || !CompDimensions(w, h)) return false;
        width = w, height = h;
        return true;
    }
    // Full resolution means both downsample denominators are 1. A half-resolution view, with a
    // denominator of 2, fails the check and blocks Fill.
    bool FullResolution() override {
        return InEvent() && Data().in_data->downsample_x.den == 1 && Data().in_data->downsample_y.den == 1;
    }
    bool ViewSetup(const OX_Rect& elementRect, tavrin::StrokeViewSetup& setup) override;
    bool ViewToLayer3D(tavrin::WindowToLayerMap& map) override;
    // The sampler reads the pen through its own copy of the effect's connection.
    bool TabletData(GraphicPenApiData& pen) override {
        const UIeventData* event = Event();
        if (event == nullptr || event->setupData == nullptr || event->setupData->penApi == nullptr)
            return false;
        pen = *event->setupData->penApi;
        return true;
    }

    // The effect's identifier is sent only when a stroke starts inside an event. Ending a stroke,
    // or starting one outside an event, sends false with a null identifier.
    void StrokeInProgress(bool inProgress) override {
        OX_AE_EffectIdentifier self{};
        const bool named = inProgress && InEvent();
        if (named) self = OX_GetSelfIdentifier(Data().in_data);
        WithTavrinSuite(Basic(), [&](const AEGP_TavrinSuite1& suite) {
            suite.StrokeInProgressSet(named, named ? &self : nullptr);
        });
    }
    void UndoDetection(bool track) override {
        WithTavrinSuite(Basic(), [&](const AEGP_TavrinSuite1& suite) { suite.UndoDetectionSet(track); });
    }

    // Without render data this reports false, so no folder dialog is asked for.
    bool DataFolderEmpty() override {
        TavrinRenderData* renderData = RenderData();
        return renderData != nullptr && renderData->cachePath[0] == '\0';
    }
    // The render data's cachePath buffer is handed to a folder dialog that runs at idle, not to
    // one shown during this call.
    void AskForDataFolder() override {
        TavrinRenderData* renderData = RenderData();
        if (renderData == nullptr) return;
        WithTavrinSuite(Basic(), [&](const AEGP_TavrinSuite1& suite) {
            suite.SelectFolderDialogOnIdle(renderData->cachePath, kDataFolderDialog, nullptr);
        });
    }
    bool CompPoint(OX_WindowPoint window, std::int16_t& x, std::int16_t& y) override;
    void RequestGrab(CompGrabKind kind, std::int16_t x, std::int16_t y, std::int32_t textureSide) override;
    // Does nothing outside an event. The stored point is read later by FixCloneOffset and
    // GrabPointInWindow.
    void SetGrabPoint(std::int16_t x, std::int16_t y) override {
        if (SequenceDataVars* block = InEvent() ? Data().sessionBlock : nullptr)
            block->grabPointX = x, block->grabPointY = y;
    }
    void SetBrushSourceKind(std::int32_t kind) override {
        if (TavrinRenderData* renderData = RenderData()) renderData->brushKind = kind;
    }
    // A non-null RenderData already proves the session block exists, so the block is dereferenced
    // without a check. Returns false when there is no clone source.
    bool FixCloneOffset(OX_WindowPoint layerPoint) override {
        TavrinRenderData* renderData = RenderData();
        if (renderData == nullptr || !renderData->cloneSource) return false;
        const SequenceDataVars& block = *Data().sessionBlock;
        ::FixCloneOffset(*renderData->cloneSource, PackedPoint16{block.grabPointX, block.grabPointY},
                         layerPoint.x, layerPoint.y);
        return true;
    }
    void SyncToolData() override {
        if (m_global.toolHost != nullptr) m_global.toolHost->SyncToolData();
    }
    bool ToolPaletteChanged() override;
    bool TextureBrush(std::uint64_t identifier, TextureInfo& texture) override;
    // Reports 0 when there is no render data.
    std::int32_t BrushSourceKind() override {
        const TavrinRenderData* renderData = RenderData();
        return renderData != nullptr ? renderData->brushKind : 0;
    }

    bool BrushCursorCurrent() override {
        OXLD_CursorHandler* handler = Cursor();
        return handler != nullptr && handler->Compare();
    }
    void SetBrushCursor(const TextureInfo& picture, int hotX, int hotY) override;
    // Only the handler's kind is changed here. Unlike SetBrushCursor, Set is not called.
    void SetEyedropperCursor() override {
        if (OXLD_CursorHandler* handler = Cursor()) handler->cursorKind = kEyedropperCursorKind;
    }
    void HideCursor() override {
        if (OXLD_CursorHandler* handler = Cursor()) handler->Hide();
    }
    void ShowCursor() override {
        if (OXLD_CursorHandler* handler = Cursor()) handler->Show();
    }
    void StoreGallerySize(float size) override;
    // Needs out_data as well as the event, since the message is written through it.
    void ShowMessage(const char* text) override {
        if (InEvent() && Data().out_data != nullptr)
            WriteReturnMessage(Data().in_data, Data().out_data, text);
    }
    // Builds a call with the value as a quoted string argument, callback("<value>");, and queues
    // it to run at idle.
    void TellPanel(const char* callback, double value) override {
        const std::string script = std::string(callback) + "(\"" + floatToString(value) + "\");";
        WithTavrinSuite(Basic(), [&](const AEGP_TavrinSuite1& suite) {
            suite.RunScriptOnIdle(script.c_str(), nullptr, nullptr, true);
        });
    }
    bool GrabPointInWindow(OX_WindowPoint& window) override;
    /// The host's float worlds.
    TextureMemory Textures() override { return TextureMemory::Host(m_global.basicSuite); }
    void FillBufferRequest() override;
    void Fill(OX_WindowPoint layerPoint) override;
    bool FillPreviewImage(OX_WindowPoint layerPoint, std::vector<PF_PixelFloat>& image, std::int32_t& width,
                          std::int32_t& height) override;
    // Resetting the source identifier along with the buffer makes the next FillPreviewBuffer
    // render afresh.
    void ReleaseFillPreview() override {
        m_fillPreviewBuffer.reset();
        m_fillPreviewSource = 0;
    }

  private:
    const OX_HostImageBuffer* FillPreviewBuffer(KeyInfo& key, TavrinFillSource& source);
    /// The event's call context with the event's out data; null outside an event.
    KeyInfo* EventKey() {
        // out_data is written in on each call, so the key carries the out data of the event now
        // being dispatched.
        if (!InEvent() || Data().keyInfo == nullptr) return nullptr;
        Data().keyInfo->out_data = Data().out_data;
        return Data().keyInfo;
    }
    bool FillNeedsLayerImage();
    tavrin::BucketFillValues FillValues();
    // Dereferences portData without a check: the global data must have a port record whenever the
    // port is used.
    TavrinPortData& Data() const { return *m_global.portData; }
    // The record's host pointers are those of the event being dispatched only while its effect is set:
    // between events they are left over from the last one.
    bool InEvent() const {
        return Data().in_data != nullptr && Data().effect != nullptr && Data().suites != nullptr;
    }
    // Between events this falls back to the global basic suite, so suite calls that need no effect
    // still work.
    const SPBasicSuite* Basic() const {
        return InEvent() ? Data().in_data->pica_basicP : m_global.basicSuite;
    }
    // The dynamic_cast gives null when the global event data is missing or of another type. Every
    // caller checks for that.
    UIeventData* Event() const { return dynamic_cast<UIeventData*>(m_global.eventData); }
    bool CompDimensions(A_long& width, A_long& height) const;
    // Both a null pointer and the kDeadRenderData marker count as no render data, so callers only
    // ever see a live block.
    TavrinRenderData* RenderData() const {
        SequenceDataVars* block = InEvent() ? Data().sessionBlock : nullptr;
        if (block == nullptr || block->renderData == nullptr || block->renderData == kDeadRenderData)
            return nullptr;
        return block->renderData;
    }

    OX_UIGlobalData& m_global;
    /// The effect's cursor handler (made on first use); null outside an event.
    OXLD_CursorHandler* Cursor();
    /// The picture of the cursor last set.
    std::unique_ptr<OXLD_PlatformImage> m_cursorImage;
    /// 1 while the fill tool needs the layer's image, 0 while it fills on the paint alone.
    std::int32_t m_fillSourceKind = 0;
    /// The draw mode and operation the kept stroke preview was converted with.
    std::int32_t m_previewDrawMode = 0, m_previewDrawOperation = 0;
    /// The frame the fill preview grows its regions on, kept for its time (the paint alone) or for the
    /// layer image it was rendered over (the fill source's identifier, 0 for none).
    std::unique_ptr<OX_HostImageBuffer> m_fillPreviewBuffer;
    A_Time m_fillPreviewTime{0, 1};
    std::uint64_t m_fillPreviewSource = 0;
};

// The handler is created under the global data's lock and is owned by the global data. The raw
// pointer stays valid after the lock is released only as long as that owner keeps it.
OXLD_CursorHandler* EffectCompBrushPort::Cursor() {
    if (!InEvent()) return nullptr;
    LockedGlobalData global(Data().in_data);
    if (global.Get() == nullptr) return nullptr;
    if (!global.Get()->cursorHandler) global.Get()->cursorHandler = MakeTavrinOwned<OXLD_CursorHandler>();
    return global.Get()->cursorHandler.get();
}

void EffectCompBrushPort::SetBrushCursor(const TextureInfo& picture, int hotX, int hotY) {
    OXLD_CursorHandler* handler = Cursor();
    if (handler == nullptr || picture.Empty()) return;
    PF_LayerDef world = picture.EffectWorld();
    // A new platform image is made for each call and kept in m_cursorImage until the next one.
    m_cursorImage = std::make_unique<OXLD_PlatformImage>(picture.Width(), picture.Height());
    // The picture is copied at 32-bit float depth.
    m_cursorImage->CopyFromAEWorld(world, OX_WorldDepth::k32);
    handler->image = m_cursorImage.get();
    handler->cursorKind = OXLD_CursorHandler::kImageCursor;
    handler->hotSpotX = hotX;
    handler->hotSpotY = hotY;
    handler->Set();
    handler->image = nullptr;  // the cursor holds its own copy of the picture
}

// The gallery remembers the brush's size in the value block of the tool in use.
void EffectCompBrushPort::StoreGallerySize(float size) {
    TavrinRenderData* renderData = RenderData();
    if (renderData == nullptr) return;
    // The gallery lock stays held until the function returns, covering both the lookup and the
    // write.
    const auto gallery = LockGallery(*Data().sessionBlock);
    auto& records = Data().sessionBlock->gallery.brushParams;
    const auto record = records.find(renderData->activeBrushUID);
    const auto slot = std::size_t(renderData->brushBlockIndex);
    // An unknown brush, or a block index past the brush's blocks, leaves the gallery unchanged.
    if (record == records.end() || slot >= record->second.blocks.size()) return;
    float& stored = record->second.blocks[slot].size;
    // An unchanged size returns before PF_SetProjectDirty, so resizing to the same value does not
    // mark the project as modified.
    if (stored == size) return;
    stored = size;
    Data().suites->Get<PF_AdvAppSuite2>().PF_SetProjectDirty();
}

// Whenever the position cannot be known (no event, no extra data, or a failed mouse query) this
// reports inside. Edges count as inside on all four sides.
bool EffectCompBrushPort::PointerInsideWindow() {
    UIeventData* event = Event();
    if (!InEvent() || event == nullptr || event->extra == nullptr) return true;
    PF_Point mouse{};
    if (Data().suites->Get<PF_AppSuite4>().PF_GetMouse(event->extra->contextH, &mouse) != PF_Err_NONE)
        return true;
    const OX_Rect& area = event->currentArea;
    return mouse.h >= area.left && mouse.h <= area.right && mouse.v >= area.top && mouse.v <= area.bottom;
}

// Copies the paint mode and the current tool into both the grab values and the key before the
// final grab. It then counts the conversion and raises force-render or redraw requests on the
// event. This method never clears those requests.
int EffectCompBrushPort::ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                                       bool final) {
    TavrinPortData& data = Data();
    TavrinRenderData* renderData = RenderData();
    if (!InEvent() || data.keyInfo == nullptr || renderData == nullptr) return PF_Err_NONE;
    KeyInfo& key = *data.keyInfo;
    key.out_data = data.out_data;
    tavrin::StrokeGrabValues values;
    values.paintMode = data.paintMode;
    ReadTool(values.drawMode, values.drawOperation);
    key.drawMode = values.drawMode;
    key.drawOperation = values.drawOperation;
    const tavrin::StrokeGrabResult result = tavrin::HandleFinalGrab(key, handler, &record, values);
    const tavrin::StrokeRenderRequest request =
        tavrin::CountStrokeConversion(*renderData, data.paintMode, !final);
    if (UIeventData* event = Event()) {
        if (request.forceRender) event->forceRenderRequest = true;
        if (request.redrawNow) event->redrawRequest = kRedrawNow;
    }
    // An error is reported only when the grab result was left unstored. Otherwise the call
    // succeeds even if result.err is set.
    return result.unstored ? result.err : PF_Err_NONE;
}

// The rows the conversions changed since the last call, from the stroke memory, under the render mutex
// the conversion writes under; every row when the picture is new, the grids were emptied or the draw
// mode changed.
bool EffectCompBrushPort::StrokePreviewImage(std::int32_t drawMode, std::int32_t drawOperation,
                                             std::vector<PF_PixelFloat>& image, std::int32_t& width,
                                             std::int32_t& height, OX_Rect& changed) {
    TavrinRenderData* renderData = RenderData();
    LayerSize(width, height);
    if (renderData == nullptr || width <= 0 || height <= 0) return false;
    tavrin::StrokeConversionData& conversion = *renderData->strokeConversion;
    const tavrin::PaintedChange change = tavrin::TakePaintedChange(conversion);
    std::shared_lock<std::shared_mutex> lock(tavrin::StrokeConversionLock(conversion));
    const tavrin::PreviewSampleGrid samples = tavrin::StrokePreviewSamples(conversion);
    if (samples.Empty()) {
        image.clear();
        return false;
    }
    const std::size_t size = std::size_t(width) * std::size_t(height);
    // The whole picture is redrawn when, for example, the layer is 1920 by 1080 but the kept image
    // holds a different pixel count. It is also redrawn when the grids were cleared or the draw
    // mode or operation differs from the last call.
    const bool whole = image.size() != size || change.cleared || drawMode != m_previewDrawMode ||
                       drawOperation != m_previewDrawOperation;
    m_previewDrawMode = drawMode, m_previewDrawOperation = drawOperation;
    if (whole) image.assign(size, PF_PixelFloat{});
    // Change bounds are clamped into the layer. With y0 of -5, y1 of 40 and a height of 1080, rows
    // 0 up to 40 are converted. endRow is clamped to at least firstRow, so the row count is never
    // negative.
    const std::int32_t firstRow = whole ? 0 : std::clamp(change.bounds.y0, 0, height);
    const std::int32_t endRow = whole ? height : std::clamp(change.bounds.y1, firstRow, height);
    changed = {};
    // With no change and no full redraw this returns true with an empty changed rectangle, meaning
    // the kept image is still current.
    if (!whole && !change.changed) return true;
    // Column bounds are clamped to 0 and the width independently. Unlike the rows, x1 is not
    // clamped against x0.
    changed = {firstRow, whole ? 0 : std::clamp(change.bounds.x0, 0, width), endRow,
               whole ? width : std::clamp(change.bounds.x1, 0, width)};
    tavrin::LineRenderInfo info;
    // The row stride is in bytes, one PF_PixelFloat per column, packed with no padding.
    info.destination = {image.data(), std::int64_t(width * sizeof(PF_PixelFloat)), width, height};
    info.previewGrid = samples.cells;
    info.grid = tavrin::StrokeGridOf(conversion).Geometry();
    // The sample grid's own base and end places override those of the stroke grid's geometry.
    info.grid.basePlace = std::int32_t(samples.basePlace);
    info.grid.endPlace = std::int32_t(samples.endPlace);
    info.drawMode = drawMode;
    info.drawOperation = drawOperation;
    info.endColumn = width;
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        // Each row is cleared before it is converted, so paint removed since the last call does
        // not remain in the kept image.
        std::fill_n(image.begin() + std::ptrdiff_t(row) * width, width, PF_PixelFloat{});
        tavrin::ConvertFramePaintLine(info, row);
    }
    // The shared lock is released before the rows are counted, so CountPreviewRows runs outside
    // it.
    lock.unlock();
    tavrin::CountPreviewRows(conversion, endRow - firstRow);
    return true;
}

// The window-to-layer mapping of the window as the events map their points (the view's zoom and pan and
// the layer's transform), taken on the UI thread and held as an affine map for the rasterization thread.
bool EffectCompBrushPort::ViewSetup(const OX_Rect&, tavrin::StrokeViewSetup& setup) {
    UIeventData* event = Event();
    if (!InEvent() || event == nullptr || event->extra == nullptr) return false;
    // Converting the local origin to global coordinates gives the view's offset on screen.
    const PF_Point local{0, 0};
    PF_Point global{};
    if (Data().suites->Get<PF_AppSuite4>().PF_ConvertLocalToGlobal(&local, &global) != PF_Err_NONE)
        return false;
    setup.viewOffset = {float(global.h), float(global.v)};
    tavrin::WindowToLayerMap projection;
    // A 3D layer seen through the camera takes the projective path. All other cases fall through
    // to an affine map.
    if (ViewToLayer3D(projection)) {
        // Seen through the camera, equal steps of the pointer are unequal steps on the layer. Where the
        // pointer sees the layer's plane from behind, the stroke rests at its last point on the layer.
        setup.viewToLayer = [projection, last = OX_PointF{}](OX_PointF p) mutable {
            double x = 0, y = 0;
            if (tavrin::MapToLayer(projection, p.x, p.y, x, y)) last = {float(x), float(y)};
            return last;
        };
        return true;
    }
    const bool comp = event->windowType == kUIWindowComp;
    // The lambda captures the event by reference, but it is used only within this call and is
    // never stored in the setup.
    const auto toLayer = [&](float x, float y) {
        return comp ? CompFrame2LayerFloat(*event, {x, y}) : LayerFrame2LayerFloat(*event, {x, y});
    };
    // Three points are mapped and per-pixel axes are derived from them. If (0,0) maps to (10,20)
    // and (1000,0) maps to (510,20), then ex is (0.5,0). The long span keeps float rounding small
    // relative to the step.
    constexpr float kSpan = 1000.0f;
    const OX_FloatPoint origin = toLayer(0, 0);
    const OX_FloatPoint alongX = toLayer(kSpan, 0);
    const OX_FloatPoint alongY = toLayer(0, kSpan);
    const OX_PointF ex{(alongX.x - origin.x) / kSpan, (alongX.y - origin.y) / kSpan};
    const OX_PointF ey{(alongY.x - origin.x) / kSpan, (alongY.y - origin.y) / kSpan};
    setup.viewToLayer = [origin, ex, ey](OX_PointF p) {
        return OX_PointF{origin.x + ex.x * p.x + ey.x * p.y, origin.y + ex.y * p.x + ey.y * p.y};
    };
    return true;
}

// The view is the composition window: window = composition × zoom + origin, as the event's conversions
// say; the camera and the layer at the effect's composition time.
bool EffectCompBrushPort::ViewToLayer3D(tavrin::WindowToLayerMap& map) {
    UIeventData* event = Event();
    // Only a comp window qualifies. A 2D layer, or a failed host query, returns false, and
    // ViewSetup then uses its affine map.
    if (!InEvent() || event == nullptr || event->extra == nullptr || event->windowType != kUIWindowComp)
        return false;
    PF_InData* in = Data().in_data;
    const AEGP_PFInterfaceSuite1& pf = Data().suites->Get<AEGP_PFInterfaceSuite1>();
    AEGP_LayerH layer = nullptr;
    A_Boolean threeD = 0;
    A_Time compTime{};
    if (pf.AEGP_GetEffectLayer(in->effect_ref, &layer) != PF_Err_NONE ||
        Data().suites->Get<AEGP_LayerSuite13>().AEGP_IsLayer3D(layer, &threeD) != PF_Err_NONE || !threeD ||
        pf.AEGP_ConvertEffectToCompTime(in->effect_ref, in->current_time, in->time_scale, &compTime) !=
            PF_Err_NONE)
        return false;
    // The zoom comes from mapping a span of 1000 in 16.16 fixed point. At 50% zoom the span maps
    // to 500<<16, which gives 0.5.
    constexpr int kSpan = 1000;
    PF_FixedPoint origin{0, 0}, along{kSpan << 16, 0};
    SourceToFrameFixed(*event, origin);
    SourceToFrameFixed(*event, along);
    const float zoom = float(along.x - origin.x) / 65536.0f / kSpan;
    OX_CameraData camera;
    A_Matrix4 v;
    if (OX_GetCameraData(in, layer, camera) != PF_Err_NONE ||
        !OX_GetViewToLayerMatrix(camera, layer, zoom, float(origin.x) / 65536.0f, float(origin.y) / 65536.0f,
                                 &compTime, in->pica_basicP, v) ||
        v.mat[3][3] == 0)
        return false;
    // The map is divided through by the matrix's [3][3] element, which the check above guarantees
    // is not zero.
    const double n = v.mat[3][3];
    map = {v.mat[3][0] / n, v.mat[3][1] / n, v.mat[0][0] / n, v.mat[0][1] / n,
           v.mat[1][0] / n, v.mat[1][1] / n, v.mat[0][3] / n, v.mat[1][3] / n};
    return true;
}

// The session block remembers the palette's state; a new state is pulled from the panel.
bool EffectCompBrushPort::ToolPaletteChanged() {
    SequenceDataVars* block = InEvent() ? Data().sessionBlock : nullptr;
    if (block == nullptr) return false;
    ToolPaletteHost host;
    // A nonzero reset parameter means the reset box is checked. acknowledgeReset clears the cached
    // palette result and unchecks the box.
    host.resetChecked = [this] { return ParamValue(tavrin::kParamEffectReset) != 0; };
    host.acknowledgeReset = [this, block] {
        ClearCachedToolPaletteResult(*block);
        SetParamValue(tavrin::kParamEffectReset, 0);
    };
    host.paletteIndex = [this] {
        std::uint64_t index = 0;
        WithTavrinSuite(Basic(),
                        [&](const AEGP_TavrinSuite1& suite) { suite.GetToolPaletteDataStateIndex(index); });
        return index;
    };
    host.pullPanel = [this] {
        bool partialReply = false;
        return parseScriptData(Data().in_data, &partialReply, false).namedBrush;
    };
    host.causedByToolChange = [this] {
        bool caused = false;
        WithTavrinSuite(Basic(), [&](const AEGP_TavrinSuite1& suite) {
            suite.IsToolParamChangeCausedByToolChange(caused);
        });
        return caused;
    };
    host.drawMode = [this] { return static_cast<std::int32_t>(ParamValue(tavrin::kParamDrawMode)); };
    host.drawOperation = [this] {
        return static_cast<std::int32_t>(ParamValue(tavrin::kParamDrawOperation));
    };
    // Any stroke still in progress on the comp port is cured before the draw mode and operation
    // are switched.
    host.closeStrokeAndLeaveFill = [this, block] {
        if (block->compPort != nullptr)
            block->compPort->ForceStrokeCure(Data().in_data, Data().out_data, {}, {});
        SetParamValue(tavrin::kParamDrawMode, kDrawModeFrame);
        SetParamValue(tavrin::kParamDrawOperation, kDrawOperationDraw);
    };
    // CheckToolPaletteIndexChange drives the whole check through the callbacks set up above.
    return CheckToolPaletteIndexChange(block->toolPalette, host);
}

// The store keeps only the brush in use; the entity is held in use while its tip is copied.
bool EffectCompBrushPort::TextureBrush(std::uint64_t identifier, TextureInfo& texture) {
    if (!InEvent() || identifier == 0) return false;
    LockedGlobalData global(Data().in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    // Whatever the store finds under this identifier is treated as a TavrinBrushData.
    auto* brush = store != nullptr ? static_cast<TavrinBrushData*>(store->FindByUID(identifier)) : nullptr;
    if (brush == nullptr) return false;
    store->DeleteOthersFromStore(brush);
    brush->SetUse(true);
    const bool copied = CopyTexturePixels(brush->texture, texture);
    brush->SetUse(false);
    return copied;
}

// An adjustment layer, or paint not on transparent, fills on the layer's own image.
bool EffectCompBrushPort::FillNeedsLayerImage() {
    // Flags stay 0 when there is no layer, so only the Paint on Transparent parameter decides
    // then.
    AEGP_LayerFlags flags = 0;
    if (Data().layer != nullptr)
        Data().suites->Get<AEGP_LayerSuite13>().AEGP_GetLayerFlags(Data().layer, &flags);
    return (flags & AEGP_LayerFlag_ADJUSTMENT_LAYER) != 0 ||
           ParamValue(tavrin::kParamPaintOnTransparent) == 0;
}

// Returns early only when the fill tool is not in use and no layer image was needed last time. So
// after leaving a fill tool that used the layer's image, one more call runs: it resets
// m_fillSourceKind to 0 and steps the request with fillTool false.
void EffectCompBrushPort::FillBufferRequest() {
    TavrinRenderData* renderData = RenderData();
    if (renderData == nullptr) return;
    std::int32_t mode = 0, operation = 0;
    ReadTool(mode, operation);
    const bool fillTool = tavrin::IsFillTool(mode, operation);
    if (!fillTool && m_fillSourceKind == 0) return;
    m_fillSourceKind = fillTool && FillNeedsLayerImage() ? 1 : 0;
    const PF_InData& in = *Data().in_data;
    const FillSourceRequest request = StepFillSourceRequest(
        renderData->fillSource, fillTool, m_fillSourceKind, A_Time{in.current_time, A_u_long(in.time_scale)});
    // When the request asks for it, the effect's cached frames are discarded.
    if (request.invalidateCache) FrameCacheMesserUpper(Data().in_data, Data().effect);
    if (request.forceRender) {
        if (UIeventData* event = Event()) event->forceRenderRequest = true;
    }
}

// The fill colour is the brush colour at the brush alpha times "Opacity".
tavrin::BucketFillValues EffectCompBrushPort::FillValues() {
    const TavrinPortData& data = Data();
    tavrin::BucketFillValues values;
    // Tolerance is a percentage scaled to 0 to 1, so 20 becomes 0.2. With a brush alpha of 1.0 and
    // an opacity of 50, the fill alpha is 0.5.
    values.tolerance = float(ParamValue(tavrin::kParamFillTolerance) / 100.0);
    values.color[0] = data.brushColor.red, values.color[1] = data.brushColor.green;
    values.color[2] = data.brushColor.blue;
    values.color[3] = data.brushColor.alpha * data.opacity / 100.0f;
    return values;
}

// Only at full resolution; a fill that needs the layer's image waits for the render that brings it.
void EffectCompBrushPort::Fill(OX_WindowPoint layerPoint) {
    TavrinRenderData* renderData = RenderData();
    KeyInfo* key = EventKey();
    if (key == nullptr || renderData == nullptr || !FullResolution()) return;
    const PF_InData& in = *Data().in_data;
    TavrinFillSource& source = renderData->fillSource;
    // The fill source's mutex is held across the slot lookup and the fill, so the slot's buffer is
    // used only under the lock.
    std::lock_guard<std::mutex> lock(source.mutex);
    const OX_HostImageBuffer* image = nullptr;
    if (m_fillSourceKind != 0) {
        const std::int32_t slot =
            UsableFillSourceSlot(source, m_fillSourceKind, A_Time{in.current_time, A_u_long(in.time_scale)});
        // A negative slot means no usable layer image yet, so the fill is skipped without a
        // message.
        if (slot < 0) return;
        image = source.slotBuffer[slot].get();
    }
    const tavrin::BucketFillResult result =
        tavrin::HandleFill(*key, layerPoint.x, layerPoint.y, image, FillValues());
    // A fill that declines gives its reason in why, which is shown as the return message.
    if (result.why != nullptr) ShowMessage(result.why);
}

namespace {

// Each row is reached through GetPixel(0, y), so the buffer's row stride is respected. Every pixel
// is widened to float through PixelIO.
template <class Pixel>
void LoadAsFloat(const OX_HostImageBuffer& image, std::vector<PF_PixelFloat>& out) {
    const PF_LayerDef& def = image.Image();
    out.clear();
    out.reserve(std::size_t(def.width) * std::size_t(def.height));
    for (A_long y = 0; y < def.height; ++y) {
        const auto* row = static_cast<const Pixel*>(image.GetPixel(0, y));
        for (A_long x = 0; x < def.width; ++x) out.push_back(tavrin::PixelIO<Pixel>::Load(row[x]));
    }
}

void LoadAsFloat(const OX_HostImageBuffer& image, std::vector<PF_PixelFloat>& out) {
    // Any world type other than 8 or 16 bits is read as 32-bit float.
    if (image.WorldType() == AEGP_WorldType_8) return LoadAsFloat<PF_Pixel>(image, out);
    if (image.WorldType() == AEGP_WorldType_16) return LoadAsFloat<PF_Pixel16>(image, out);
    LoadAsFloat<PF_PixelFloat>(image, out);
}

}  // namespace

// The frame paint alone is rendered again for a new time; over the layer's image, for each new image the
// renderer delivers. Call with the fill source's mutex held.
const OX_HostImageBuffer* EffectCompBrushPort::FillPreviewBuffer(KeyInfo& key, TavrinFillSource& source) {
    const PF_InData& in = *Data().in_data;
    const A_Time now{in.current_time, A_u_long(in.time_scale)};
    const OX_HostImageBuffer* layerImage = nullptr;
    std::uint64_t identifier = 0;
    if (m_fillSourceKind != 0) {
        const std::int32_t slot = UsableFillSourceSlot(source, m_fillSourceKind, now);
        if (slot < 0) return nullptr;
        layerImage = source.slotBuffer[slot].get();
        identifier = source.slotUID[slot];
    }
    // The kept frame is reused only at the same layer size and fill source identifier. Paint-only
    // frames (identifier 0) also need the same time, while frames over a layer image are reused
    // across times until a new image arrives.
    const bool kept =
        m_fillPreviewBuffer != nullptr && m_fillPreviewBuffer->Image().width == in.width &&
        m_fillPreviewBuffer->Image().height == in.height && m_fillPreviewSource == identifier &&
        (identifier != 0 || (m_fillPreviewTime.value == now.value && m_fillPreviewTime.scale == now.scale));
    if (!kept) {
        // The frame is rendered as a 32-bit float world.
        m_fillPreviewBuffer = tavrin::RenderFillFrame(key, layerImage, AEGP_WorldType_32);
        m_fillPreviewTime = now;
        m_fillPreviewSource = identifier;
    }
    return m_fillPreviewBuffer.get();
}

// A new marks buffer of the frame's world type is made and cleared on every call.
// HandleFillPreview draws the regions into it, and only the marks are returned, converted to
// float.
bool EffectCompBrushPort::FillPreviewImage(OX_WindowPoint layerPoint, std::vector<PF_PixelFloat>& image,
                                           std::int32_t& width, std::int32_t& height) {
    TavrinRenderData* renderData = RenderData();
    KeyInfo* key = EventKey();
    if (key == nullptr || renderData == nullptr) return false;
    TavrinFillSource& source = renderData->fillSource;
    std::lock_guard<std::mutex> lock(source.mutex);
    const OX_HostImageBuffer* frame = FillPreviewBuffer(*key, source);
    if (frame == nullptr) return false;
    const PF_InData& in = *Data().in_data;
    OX_HostImageBuffer marks(in.pica_basicP, in.width, in.height, frame->WorldType());
    // A failed allocation leaves Data null and the preview is abandoned.
    if (marks.Data() == nullptr) return false;
    marks.CleanBuffer();
    tavrin::HandleFillPreview(*key, layerPoint.x, layerPoint.y, *frame, marks, FillValues());
    LoadAsFloat(marks, image);
    width = in.width, height = in.height;
    return true;
}

bool EffectCompBrushPort::CompDimensions(A_long& width, A_long& height) const {
    AEGP_SuiteHandler& suites = *Data().suites;
    AEGP_CompH comp = nullptr;
    AEGP_ItemH item = nullptr;
    // Each step runs only if the one before it succeeded, and the first error is the result.
    if (Data().layer == nullptr) return false;
    PF_Err err = suites.Get<AEGP_LayerSuite13>().AEGP_GetLayerParentComp(Data().layer, &comp);
    if (!err) err = suites.Get<AEGP_CompSuite15>().AEGP_GetItemFromComp(comp, &item);
    if (!err) err = suites.Get<AEGP_ItemSuite13>().AEGP_GetItemDimensions(item, &width, &height);
    return err == PF_Err_NONE;
}

bool EffectCompBrushPort::CompPoint(OX_WindowPoint window, std::int16_t& x, std::int16_t& y) {
    // The host's own frame-to-composition conversion: the window's zoom and where the composition starts
    // in it (past the pasteboard), which the window scale alone does not know.
    UIeventData* event = Event();
    if (!InEvent() || event == nullptr) return false;
    // Window pixels are shifted into 16.16 fixed point before the host converts them.
    PF_FixedPoint point{static_cast<PF_Fixed>(window.x) << 16, static_cast<PF_Fixed>(window.y) << 16};
    FrameToSourceFixed(*event, point);
    // The value is floored and clamped to the int16 range, so -0.5 becomes -1 and lies outside the
    // composition. x and y are written even when false is returned.
    x = static_cast<std::int16_t>(std::clamp(std::floor(point.x / 65536.0), -32768.0, 32767.0));
    y = static_cast<std::int16_t>(std::clamp(std::floor(point.y / 65536.0), -32768.0, 32767.0));
    A_long width = 0, height = 0;
    if (!CompDimensions(width, height)) return false;
    return x >= 0 && x < width && y >= 0 && y < height;
}

// The host's composition-to-window conversion knows where the composition starts in the window.
bool EffectCompBrushPort::GrabPointInWindow(OX_WindowPoint& window) {
    const SequenceDataVars* block = InEvent() ? Data().sessionBlock : nullptr;
    UIeventData* event = Event();
    if (block == nullptr || event == nullptr) return false;
    // The stored point is scaled to 16.16. After conversion it is rounded to the nearest pixel,
    // where CompPoint floors.
    PF_FixedPoint point{static_cast<PF_Fixed>(block->grabPointX) * 65536,
                        static_cast<PF_Fixed>(block->grabPointY) * 65536};
    SourceToFrameFixed(*event, point);
    window = {static_cast<std::int16_t>(std::clamp(std::lround(point.x / 65536.0), -32768L, 32767L)),
              static_cast<std::int16_t>(std::clamp(std::lround(point.y / 65536.0), -32768L, 32767L))};
    return true;
}

void EffectCompBrushPort::RequestGrab(CompGrabKind kind, std::int16_t x, std::int16_t y,
                                      std::int32_t textureSide) {
    // The pending flag and the point are set even outside an event, but are cleared again below.
    SequenceDataVars* block = Data().sessionBlock;
    if (block == nullptr) return;
    switch (kind) {
        case CompGrabKind::kCloneSource:
            block->pendingCloneGrab = 1;
            break;
        case CompGrabKind::kNewTexture:
            block->pendingTextureGrab = 1, block->grabTextureSize = textureSide;
            break;
        case CompGrabKind::kCapture:
            block->pendingPaintGrab = 1;
            break;
        case CompGrabKind::kEyedropper:
            block->pendingColorGrab = 1;
            break;
    }
    block->grabPointX = x;
    block->grabPointY = y;
    // A grab that cannot be asked for is never served: it must not stay pending.
    if (!InEvent() || !RequestCompBufferGrab(Data().in_data))
        block->pendingCloneGrab = block->pendingTextureGrab = block->pendingPaintGrab =
            block->pendingColorGrab = 0;
}

}  // namespace

// Each element gets its own port. Both share the same global data pointer, which must outlive
// them.
CompBrushMaker EffectCompBrushMaker() {
    return [](OX_UIGlobalData* globalData) -> std::unique_ptr<TavrinCompBrushElement> {
        return std::make_unique<tavrin::TavrinCompBrush>(globalData,
                                                         std::make_unique<EffectCompBrushPort>(globalData));
    };
}

// The brush tool of the composition window: the element that decides what a press does, keeps the
// rasterization handler with its pointer sampler, and holds the stroke's life. The effect side of each
// event (parameters, times, undo steps, the monitor, conversions) comes through TavrinCompBrushPort.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TavrinCursorData.h"
#include "TavrinMainCompUI.h"
#include "TavrinMouseOperation.h"
#include "TavrinPointerGrabber.h"
#include "Tavrin_UIStrokeData.h"

struct UIeventData;
struct TavrinPortData;
class OXLD_GraphicPortBitmap;

namespace tavrin {

/// The composition-window root as the sampler's judge.
class RootJudge final : public ClickLegitimacyJudge {
  public:
    explicit RootJudge(TavrinMainCompUIWrapper& root) : m_root(root) {}
    int CheckClickLegitimacy(OX_PointTemplate<float> p) override {
        return m_root.CheckClickLegitimacy(p.x, p.y);
    }

  private:
    TavrinMainCompUIWrapper& m_root;
};

/// Window pixel (x, y) to layer pixel: ((x0 + x dxx + y dyx) / w, (y0 + x dxy + y dyy) / w) with
/// w = 1 + x px + y py. A 2D layer's map is affine (px = py = 0), measured at the corners of a window area
/// (the host maps whole points, so the far corners keep the rounding small); a 3D layer's is the camera's
/// view-to-layer projection.
struct WindowToLayerMap {
    double x0 = 0, y0 = 0, dxx = 0, dxy = 0, dyx = 0, dyy = 0, px = 0, py = 0;
    bool operator==(const WindowToLayerMap&) const = default;
};

/// The layer point of window point (x, y); false where the window point sees the layer's plane from
/// behind the camera (w not positive).
inline bool MapToLayer(const WindowToLayerMap& m, double x, double y, double& lx, double& ly) {
    const double w = 1 + x * m.px + y * m.py;
    if (!(w > 0)) return false;
    lx = (m.x0 + x * m.dxx + y * m.dyx) / w;
    ly = (m.y0 + x * m.dxy + y * m.dyy) / w;
    return true;
}

/// The same map for window points counted from (left, top).
WindowToLayerMap Rebased(const WindowToLayerMap& m, double left, double top);

/// What the brush tells the user when a stroke's intake stopped before the release: the stroke ended there,
/// with what was painted until then.
inline constexpr const char* kStrokeCutOutOfMemoryMessage =
    "Daubrix:\nThe stroke was ended early: there is not enough memory to go on painting it. What was painted "
    "until then is kept.";
inline constexpr const char* kStrokeCutErrorMessage =
    "Daubrix:\nThe stroke was ended early: an error stopped its painting. What was painted until then is "
    "kept.";

/// The composition-buffer grabs a press can ask for.
enum class CompGrabKind { kCloneSource, kNewTexture, kCapture, kEyedropper };

/// Where the stroke's pointer samples land: the window's origin in screen coordinates and the mapping of
/// window points to layer pixels.
struct StrokeViewSetup {
    OX_PointF viewOffset{};
    StrokeRasterizationHandler::ViewToLayer viewToLayer;
};

/// The per-event side of the effect that the brush element needs. Called on the UI thread inside an
/// event of the composition port, except the monitor calls, which also come from the destructor.
class TavrinCompBrushPort {
  public:
    virtual ~TavrinCompBrushPort() = default;

    // Times and the brush.
    virtual StrokeTime CurrentTime() = 0;
    virtual double Now() = 0;
    /// The brush values as they stand now (with the brush kind).
    virtual StrokeRasterizeBrushParams ReadBrushParams() = 0;
    /// "Draw Mode" and "Draw Operation" read afresh.
    virtual void ReadTool(std::int32_t& drawMode, std::int32_t& drawOperation) = 0;
    virtual double ParamValue(std::int32_t position) = 0;
    virtual void SetParamValue(std::int32_t position, double value) = 0;
    /// Whether the pointer (asked of the host now) lies inside the window.
    virtual bool PointerInsideWindow() = 0;

    // The stroke.
    virtual std::uint64_t MarkStrokeUndoStep() = 0;
    virtual std::uint64_t CurrentStrokeIdentity() = 0;
    /// Stores "Draw Mode", "Draw Operation" and "Opacity" / 100 in the render data: the renders that preview
    /// the opening stroke paint it so.
    virtual void StoreStrokeValues() = 0;
    virtual bool InsideRender() = 0;
    /// Prepares the call context, converts, and asks for the re-render the paint mode wants. Returns 0, or
    /// the host's error when a final conversion could not store the stroke (the user is told why).
    virtual int ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                              bool final) = 0;
    /// The render data still holds the stroke memory of an earlier conversion.
    virtual bool HoldsStrokeMemory() = 0;
    virtual void DisposeStrokeMem() = 0;
    virtual void ReleaseFillSource() = 0;
    /// The layer's width and height (the stroke raster's size).
    virtual void LayerSize(std::int32_t& width, std::int32_t& height) = 0;
    /// The composition's width and height in pixels; false when the host cannot say.
    virtual bool GetCompDimensions(std::int32_t& width, std::int32_t& height) = 0;
    /// The window shows the composition at full resolution (both downsample factors 1).
    virtual bool FullResolution() = 0;
    /// False when the view cannot be had (no stroke is prepared then).
    virtual bool ViewSetup(const OX_Rect& elementRect, StrokeViewSetup& setup) = 0;
    /// A 3D layer in the composition window: window pixels to layer pixels through the composition's
    /// camera (the view-to-layer matrix of the window's zoom and pan). False for a 2D layer, or when the
    /// host cannot say.
    virtual bool ViewToLayer3D(WindowToLayerMap& map) = 0;
    /// The effect's pen connection for the sampler; false without one.
    virtual bool TabletData(GraphicPenApiData& pen) = 0;

    // The monitor; nothing when its suite is missing.
    virtual void StrokeInProgress(bool inProgress) = 0;
    virtual void UndoDetection(bool track) = 0;

    // Presses that are not strokes.
    /// The instance's data folder is not chosen yet.
    virtual bool DataFolderEmpty() = 0;
    /// Asks the monitor for the folder dialog on its idle call.
    virtual void AskForDataFolder() = 0;
    /// A window point in composition pixels; false outside the composition.
    virtual bool CompPoint(OX_WindowPoint window, std::int16_t& x, std::int16_t& y) = 0;
    /// Sets the session block's pending grab and grab point, then asks for the composition buffer.
    virtual void RequestGrab(CompGrabKind kind, std::int16_t x, std::int16_t y, std::int32_t textureSide) = 0;
    /// The session block's grab point without a grab request (where a picked clone source was released).
    virtual void SetGrabPoint(std::int16_t x, std::int16_t y) = 0;
    virtual void SetBrushSourceKind(std::int32_t kind) = 0;
    /// The pending clone offset: the pick point (the grab point) and the offset of the layer point from it.
    /// False while the render data holds no clone source yet: the offset stays pending.
    virtual bool FixCloneOffset(OX_WindowPoint layerPoint) = 0;
    /// Tells the panel the active tool.
    virtual void SyncToolData() = 0;
    /// The tool palette check: true when the palette's state changed since the last call.
    virtual bool ToolPaletteChanged() = 0;
    /// Copies the tip of the texture brush `identifier` out of the brush store into `texture` (the store
    /// keeps only that brush afterwards); false when the store has no such brush.
    virtual bool TextureBrush(std::uint64_t identifier, TextureInfo& texture) = 0;
    /// The render data's brush source kind (3: the clone brush).
    virtual std::int32_t BrushSourceKind() = 0;
    /// The stroke memory drawn into a layer-sized picture (straight float colour) by the draw mode and
    /// operation, read under the render mutex; false while it holds no samples. The picture is kept by
    /// the caller between calls: only the rows the conversions changed since the last call are drawn
    /// again, unless it is empty or of another size. `changed`: the layer rectangle drawn anew
    /// (end-exclusive; empty when nothing changed).
    virtual bool StrokePreviewImage(std::int32_t drawMode, std::int32_t drawOperation,
                                    std::vector<PF_PixelFloat>& image, std::int32_t& width,
                                    std::int32_t& height, OX_Rect& changed) = 0;
    /// Whether a render has run since the last conversions that asked for one (it shows the stroke now);
    /// the count and the flag are cleared then. `conversionCount`: those conversions, as they stood.
    virtual bool TakeRenderCaughtUp(std::int32_t& conversionCount) = 0;

    // The cursor and the brush palette panel.
    /// Where the element's textures (raster, stamp, brush tip, cursor picture) are made.
    virtual TextureMemory Textures() = 0;
    /// The system cursor is still the brush cursor last set (the system did not replace it).
    virtual bool BrushCursorCurrent() = 0;
    /// Makes the system cursor from the picture (float, straight colour) with the hot spot in its pixels.
    virtual void SetBrushCursor(const TextureInfo& picture, int hotX, int hotY) = 0;
    /// The cursor handler takes the kind of the host's eyedropper cursor; no picture.
    virtual void SetEyedropperCursor() = 0;
    virtual void HideCursor() = 0;
    virtual void ShowCursor() = 0;
    /// Stores "Size" in the gallery's record of the brush in use when it differs there, and marks the
    /// project changed then.
    virtual void StoreGallerySize(float size) = 0;
    /// Shows the user a message about the event being handled (the host's return message).
    virtual void ShowMessage(const char* text) = 0;
    /// Runs `callback("value");` on the host's idle call (the idle call is woken); the value is written
    /// with a decimal point whatever the locale.
    virtual void TellPanel(const char* callback, double value) = 0;
    /// The session block's grab point (the pending clone pick point) in window pixels, through the
    /// window's composition-to-window conversion; false outside an event.
    virtual bool GrabPointInWindow(OX_WindowPoint& window) = 0;

    // The bucket fill.
    /// One idle step of the fill tool's request for the layer's image of the current time (nothing asked,
    /// and the request reset, while another tool is active).
    virtual void FillBufferRequest() = 0;
    /// The fill at a layer point of a press of the fill tool.
    virtual void Fill(OX_WindowPoint layerPoint) = 0;
    /// The region a fill at the layer point would cover, in the fill colour (straight float), as a
    /// layer-sized picture: empty outside the layer. False while there is no frame image to grow it on
    /// (the layer's image of the current time has not come from a render yet).
    virtual bool FillPreviewImage(OX_WindowPoint layerPoint, std::vector<PF_PixelFloat>& image,
                                  std::int32_t& width, std::int32_t& height) = 0;
    /// Frees the frame image the fill preview keeps while the fill tool is active.
    virtual void ReleaseFillPreview() = 0;
};

class TavrinCompBrush : public TavrinCompBrushElement, private StrokeLifecycleHost {
  public:
    TavrinCompBrush(OX_UIGlobalData* globalData, std::unique_ptr<TavrinCompBrushPort> port);
    /// Tells the monitor no stroke is in progress; stops the threads before the handler goes.
    ~TavrinCompBrush() override;

    void Activate() override;
    void Deactivate() override;
    void MouseDown() override;
    void MouseDrag() override;
    void MouseUp() override;
    void Idle() override;
    /// Closes a stroke that is due, converts what was stamped since the last conversion into the stroke
    /// memory that renders preview, and draws the overlay of the operation under way.
    void Draw() override;
    void WindowResize() override;
    /// kStrokeCureCall closes the open stroke; kBrushLeaveCall stores a kept stroke or gives it up.
    void NonEventCall(void* data) override;

    void BrushStrokeEnd() override;
    void StopStrokeThreads() override;
    /// Builds the brush cursor from its inputs when they changed or the system replaced it.
    void CreateBrushCursor() override;
    double SecondsSinceLastMouseUp() const override;
    bool StrokeOpen() const override { return strokeState != nullptr && strokeState->Open(); }

    bool Activated() const { return m_activated; }
    MouseOperation Operation() const { return m_operation; }
    Tavrin_UIStrokeData* Stroke() { return strokeState.get(); }
    StrokeRasterizationHandler* Handler() { return m_handler.get(); }
    TavrinPointerGrabber* Grabber() { return m_grabber.get(); }
    /// The port's tree lock, or the element's own without a port.
    std::mutex& TreeLock();
    TextureMemory HostTextures() const { return m_port->Textures(); }

  private:
    // StrokeLifecycleHost: the port, with the sampler's release time and the element's window.
    StrokeTime CurrentTime() override { return m_port->CurrentTime(); }
    double Now() override { return m_port->Now(); }
    double MergeTimeSeconds() override;
    bool PointerInsideWindow() override { return m_port->PointerInsideWindow(); }
    double LastButtonUpTime() override;
    StrokeRasterizeBrushParams ReadBrushParams() override { return m_port->ReadBrushParams(); }
    std::uint64_t MarkStrokeUndoStep() override { return m_port->MarkStrokeUndoStep(); }
    std::uint64_t CurrentStrokeIdentity() override { return m_port->CurrentStrokeIdentity(); }
    void StrokeInProgress(bool inProgress) override { m_port->StrokeInProgress(inProgress); }
    void UndoDetection(bool track) override { m_port->UndoDetection(track); }
    void StoreStrokeValues() override { m_port->StoreStrokeValues(); }
    bool InsideRender() override { return m_port->InsideRender(); }
    void StrokeCutShort(StrokeIntakeFailure failure) override;
    int ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                      bool final) override {
        return m_port->ConvertStroke(handler, record, final);
    }

    UIeventData* Event() const;
    TavrinPortData* PortData() const;
    void ClearModes();
    void DecideOperation();
    void GrabPress(UIeventData& event);
    void RefusePress();
    /// Tells the sampler to drop the current press, which is no stroke's.
    void RefuseCurrentPress();
    /// The current press is no longer taken as a stroke's.
    void ForgetStrokePress();
    void ThrowStoreError();
    int LoseKeptStroke();
    void LeaveKeptStroke();
    void BrushStrokeMouseDown();
    void BrushStrokeMouseUp();
    void AwaitSampledRelease();
    void SetStrokeGrabData();
    bool PrepareStroke();
    void RenewPen();
    void BringBrushInLine();
    void TakeTextureBrush(const StrokeRasterizeBrushParams& params);
    void DragStep(UIeventData& event);
    /// The operation a press would perform now (the tool and the event's modifiers).
    MouseOperation OperationNow();
    TavrinCursorData CursorInputs(MouseOperation op, float windowDiameter);
    void CreateBrushCursorImage(const TavrinCursorData& inputs, MouseOperation op, int diameter);
    /// Size and hardness follow the drag's x movement; the panel is told on the idle call.
    void BrushResize(UIeventData& event);
    void BrushFeather(UIeventData& event);
    double DragBrushValue(UIeventData& event, float& value, double low, double high, std::int32_t position,
                          const char* panelCallback);
    /// Window pixels per composition pixel.
    float WindowPerCompPixel() const;
    /// Window pixels per layer pixel where the pointer rests: how large the brush's paint shows.
    float WindowPerLayerPixel() const;
    // The Draw overlay of the special operations.
    void DrawOverlay(UIeventData& event, MouseOperation op);
    void DrawCloneMarks(UIeventData& event, OX_WindowPoint p, bool picking);
    void DrawBrushOutline(UIeventData& event, OX_WindowPoint p);
    void DrawFillTolerance(UIeventData& event, OX_WindowPoint p);
    /// Greys the whole window under a centred message.
    void DrawVeil(UIeventData& event, const char* text);
    void ConvertForPreview();
    /// The open stroke as the window shows it until a render has caught up.
    void DrawStrokePreview(UIeventData& event);
    /// Lays the open stroke's newest rows over the window picture.
    void UpdateStrokePreview(UIeventData& event, const TavrinPortData& data);
    void DropStrokePreview();
    /// The window rectangle that shows a layer rectangle.
    static OX_Rect GetStrokeSegmentDestRect(const UIeventData& event, const OX_Rect& layerRect);
    /// The region the fill tool would fill at the pointer, over the window.
    void DrawFillPreview(UIeventData& event);
    bool PointerOverBrush(const UIeventData& event);
    /// The window area that shows the composition (within the event's area); empty when none does.
    OX_Rect VisibleArea(const UIeventData& event);
    void SetButtonState(bool down);
    bool FullRenderConvertPending();
    void DropHandler();

    std::unique_ptr<TavrinCompBrushPort> m_port;
    bool m_activated = false;
    bool m_syncToolPending = false;
    bool m_prepared = false;
    bool m_threadsLaunched = false;
    MouseOperation m_operation = MouseOperation::kNone;
    std::mutex m_ownTreeLock;
    std::unique_ptr<TextureInfo> rasterTexture;
    /// The texture brush's tip as the brush store held it, and its identifier (0: none).
    std::unique_ptr<TextureInfo> m_brushTexture;
    std::uint64_t m_brushTextureUID = 0;
    // Stopped in DropHandler before anything below goes: the sampler asks the root and fills its buffer,
    // the rasterization thread reads the sampler's buffer, the raster and the open record.
    std::unique_ptr<TavrinPointerGrabber> m_grabber;
    std::unique_ptr<RootJudge> m_rootJudge;
    std::unique_ptr<StrokeRasterizationHandler> m_handler;
    std::unique_ptr<Tavrin_UIStrokeData> strokeState;
    /// The inputs of the cursor last built, and whether it is the crosshair cursor.
    TavrinCursorData m_cursorData;
    bool m_smallCursor = false;
    /// The open stroke's layer picture, kept while the window shows it.
    std::vector<PF_PixelFloat> m_previewBuffer;
    /// The frame the preview shows (the stroke's own).
    StrokeTime m_previewTime{};
    /// The live stroke preview in window pixels (host order, straight), drawn at m_previewOrigin.
    std::unique_ptr<OXLD_GraphicPortBitmap> m_previewBitmap;
    OX_WindowPoint m_previewOrigin{};
    /// The window area, mapping and opacity the stroke picture was made for: while they stay, a draw lays
    /// only the changed part anew.
    OX_Rect m_previewArea{};
    WindowToLayerMap m_previewMap{};
    float m_previewOpacity = 0;
    /// The fill preview of the last draw, drawn at m_fillPreviewOrigin.
    std::unique_ptr<OXLD_GraphicPortBitmap> m_fillPreviewBitmap;
    OX_WindowPoint m_fillPreviewOrigin{};
};

}  // namespace tavrin

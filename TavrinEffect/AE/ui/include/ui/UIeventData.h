#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ae/AE_Drawbot.h"
#include "ae/AE_Effect.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/UIModifiers.h"
#include "ui/PenState.h"
#include "ui/UITreeEventData.h"
#include "ui/UITypes.h"

class AEGP_SuiteHandler;
struct GraphicPenApiData;

/// The program's own numbering of user-interface events; the ports dispatch on it.
enum UIEventKind : int {
    kUIEventNone = 0,
    kUIEventActivate = 1,
    kUIEventDeactivate = 2,
    kUIEventDraw = 3,
    kUIEventMouseDown = 5,
    kUIEventMouseUp = 6,
    kUIEventMouseDrag = 9,
    kUIEventMouseMove = 10,
    kUIEventMouseWheel = 11,
    kUIEventSetCursor = 12,
    kUIEventKeyStart = 13,
    kUIEventKeyEnd = 14,
    kUIEventKeyOnce = 15,
    kUIEventIdle = 16,
};

/// What `cursorRequest` asks for at the end of an event.
enum UICursorRequest : int { kUICursorNone = 0, kUICursorCustom = 2, kUICursorEyedropper = 4 };
/// What `redrawRequest` asks for at the end of an event.
enum UIRedrawRequest : int { kUIRedrawNone = 0, kUIRedrawHandledNoUpdate = 1, kUIRedrawUpdateNow = 2 };

/// The system's key, button and modifier state, read where the host's event does not carry it. The
/// platform provides one; tests provide their own. Must outlive the event data that points to it.
class UIPlatformInput {
  public:
    virtual ~UIPlatformInput() = default;
    /// The system's modifier keys as a host modifier word (PF_Mod_ bits).
    virtual A_long ModifierWord() const = 0;
    /// The pressed mouse buttons: bit 0 left, bit 1 right, bit 2 middle.
    virtual int ButtonMask() const = 0;
    /// Whether the virtual key is down in the system key map.
    virtual bool IsKeyPressed(int keyCode) const = 0;
    virtual bool IsSpaceBarDown() const = 0;
    /// The system's current modifiers packed for events that carry none. By default the macOS packing of
    /// `ModifierWord`: bytes 1 and 2 swapped against `SortModifiers`, caps lock false.
    virtual UIModifiers SystemModifiers() const;
};

/// The effect's pen client as the event-data layer meets it on every event. The platform provides one;
/// tests provide their own. Host UI thread only.
class UIPenInput {
  public:
    virtual ~UIPenInput() = default;
    /// The per-event check: pings the tablet server and reconnects (relaunching it) when the connection
    /// went away. May throw what reconnecting throws.
    virtual void Checkup(int eventKind) = 0;
    /// The pen state now (`inUse` false without a pen).
    virtual GraphicPenStateData State() = 0;
};

/// Global user-interface resources kept in the effect's global data.
struct UIGlobalSetupData {
    /// The system's key, button and modifier state; null reads everything as released.
    const UIPlatformInput* platformInput = nullptr;
    /// The effect's pen connection (the tablet client's); the pointer samplers copy it. Null where the
    /// platform has no pen client: the effect then works with the mouse alone.
    GraphicPenApiData* penApi = nullptr;
    /// The same client as each event checks and reads it; null without a pen client.
    UIPenInput* pen = nullptr;
};

/// Window types of the event record.
enum UIWindowType : int { kUIWindowNone = -1, kUIWindowComp = 0, kUIWindowLayer = 1, kUIWindowEffect = 2 };
constexpr int kUIWindowTypeCount = 3;

/// A window converter: 16-bit point in, 16-bit point out, through the host's event callbacks.
struct UIeventData;
using UIPointConverter = OX_WindowPoint (*)(const UIeventData& data, OX_WindowPoint point);

/// One user-interface event: its kind, pointer, keys, drawing objects and the requests its handlers make
/// for the end of the event. Lives in the port across events; `OX_AeEffectInitUIdata` refreshes it at the
/// start of each event and `OX_AeEffectEndUIdata` answers the host. Used on the host's UI thread only.
struct UIeventData final : UITreeEventData {
    UIeventData();
    ~UIeventData() override;
    UIeventData(const UIeventData&) = delete;
    UIeventData& operator=(const UIeventData&) = delete;

    // The element tree's view (see UITreeEventData).
    OX_WindowPoint WindowPoint() const override { return windowPoint; }
    OX_WindowPoint PreviousWindowPoint() const override { return previousWindowPoint; }
    void SetEventResult(int result) override { eventResult = result; }
    void FrameRect(const OX_Rect& rect, float width, const OX_RGBA& colour) override;
    void FrameEllipse(const OX_Rect& rect, const OX_RGBA& colour) override;
    void DrawPlatformBitmap(const OXLD_PlatformBitmap& bitmap, const OX_Rect& rect) override;
    void DrawImage(const OXLD_GraphicPortBitmap& image, const OX_Rect& rect) override;
    void FillRect(const OX_Rect& rect, const OX_RGBA& colour) override;
    OX_Rect CurrentArea() const override { return currentArea; }
    bool ButtonHeld() const override { return buttonHeld; }
    int MouseButton() const override { return mouseButton; }
    bool AnyModifierHeld() const override;
    bool SpaceBarHeld() const override { return modifiers.spaceBar; }
    void RequestCursor(int cursor) override { cursorRequest = cursor; }
    void RequestForceRender() override { forceRenderRequest = true; }
    void RequestRedraw(int redraw) override { redrawRequest = redraw; }

    /// Releases pen, brush, path and font (the objects of one draw event).
    void ReleaseDrawObjects();
    /// Releases the drawing suites when they were acquired.
    void ReleaseDrawSuites();

    // Result and identity.
    int eventResult = 0;
    int kind = kUIEventNone;
    UIGlobalSetupData* setupData = nullptr;

    // Drawing switches.
    bool drawingEnabled = false;
    bool dontDraw = false;
    bool platformEvent = false;

    // Drawing area.
    OX_Rect previousArea{};
    OX_Rect currentArea{};
    OX_Rect previousAreaByWindow[kUIWindowTypeCount]{};
    OX_Rect currentAreaByWindow[kUIWindowTypeCount]{};
    std::int16_t updateLeft = 0;
    std::int16_t updateTop = 0;
    int flipOffset = 0;
    /// The platform graphics context the platform drawing calls draw into (macOS: a bitmap context),
    /// set by OX_SetDrawingContext; null when none is set.
    void* platformContext = nullptr;
    OX_Rect invalidRect{};
    bool invalidPending = false;

    // Pen position of the drawing layer.
    std::int16_t penX = 0;
    std::int16_t penY = 0;

    // Drawing objects (valid during a draw event).
    const DRAWBOT_DrawbotSuite1* drawSuite = nullptr;
    const DRAWBOT_SupplierSuite1* supplierSuite = nullptr;
    const DRAWBOT_SurfaceSuite1* surfaceSuite = nullptr;
    const DRAWBOT_PathSuite1* pathSuite = nullptr;
    DRAWBOT_DrawRef drawRef = nullptr;
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    DRAWBOT_PenRef pen = nullptr;
    DRAWBOT_BrushRef brush = nullptr;
    DRAWBOT_PathRef path = nullptr;
    DRAWBOT_FontRef font = nullptr;
    OX_RGBA drawColor{0, 0, 0, 1};
    DRAWBOT_ColorRGBA drawbotColor{0, 0, 0, 1};
    float penWidth = 1;
    float fontSize = 0;
    bool drawSuitesAcquired = false;
    /// Kept bitmaps whose DRAWBOT images were made for this draw: released (memory kept) at its end.
    std::vector<OXLD_GraphicPortBitmap*> imagesOfThisDraw;
    /// The suite handler through which the drawing suites were acquired (owned, null outside a draw).
    AEGP_SuiteHandler* drawSuites = nullptr;

    // Keyboard.
    int keyCode = 0;
    int previousKeyCode = 0;
    UIModifiers modifiers{};
    UIModifiers previousModifiers{};
    UIModifiers keyPressModifiers{};
    UIModifiers keyReleaseModifiers{};
    OX_WindowPoint keyPressPoint{};
    OX_WindowPoint keyReleasePoint{};

    // Mouse.
    OX_WindowPoint previousWindowPoint{};
    OX_WindowPoint windowPoint{};
    OX_WindowPoint layerPoint{};
    OX_WindowPoint previousLayerPoint{};
    OX_WindowPoint pressPoint{};
    OX_WindowPoint pressLayerPoint{};
    UIModifiers pressModifiers{};
    OX_WindowPoint releasePoint{};
    OX_WindowPoint releaseLayerPoint{};
    UIModifiers releaseModifiers{};
    int mouseButton = 0;
    int clickCount = 0;
    bool buttonHeld = false;

    // Pen: the state read for this event.
    GraphicPenStateData penState{};

    // Requests for the end of the event.
    int cursorRequest = kUICursorNone;
    bool refreshUiRequest = false;
    bool updateParamsUiRequest = false;
    bool forceRenderRequest = false;
    int redrawRequest = kUIRedrawNone;

    // Window.
    PF_InData* inData = nullptr;
    PF_OutData* outData = nullptr;
    PF_EventExtra* extra = nullptr;
    PF_EventExtra eventCopy{};
    int windowType = kUIWindowNone;
    bool outsideRange = false;
    float windowScale = 1;
    /// Layer to composition, row vectors on the left, translation in row 2.
    float layerToComp[3][3]{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    UIPointConverter windowToLayer = nullptr;
    UIPointConverter layerToWindow = nullptr;
    bool areaChanged = false;
    OX_ClockSeconds lastDrawEnd = 0;
};

/// Mouse buttons of `mouseButton`.
constexpr int kUIMouseLeft = 1;
constexpr int kUIMouseRight = 2;
constexpr int kUIMouseMiddle = 4;

/// Fills the record for one host event (see the steps in UIeventData.cpp). Throws the host's missing-suite
/// error when a drawing suite cannot be acquired.
void OX_AeEffectInitUIdata(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra,
                           UIGlobalSetupData* setup, UIeventData* data);
/// Answers the host: out-flags, invalidation, the effect's out-flags, the cursor; releases the drawing
/// objects and suites. Never throws.
void OX_AeEffectEndUIdata(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra,
                          UIeventData* data) noexcept;

/// The result 0 and every request of the end of the event cleared.
void ClearRequests(UIeventData& data);

/// A host key code in the program's numbering: a negative code's low 16 bits (a character), 0..52 as
/// 1024 + code, anything larger 0.
int SortKeyCode(int code);
/// Modifiers from a host modifier word; the space bar from the platform's key map (false without one).
void SortModifiers(A_long word, UIModifiers* modifiers, const UIPlatformInput* input);
/// Modifiers from the system (bytes 1 and 2 swapped against `SortModifiers`).
UIModifiers SortModifiersPlatform(const UIPlatformInput* input);

/// What a platform's readers took from a platform event; a reading a platform does not make is left out
/// and the record keeps its value.
struct PlatformEventReading {
    std::optional<int> button;
    std::optional<int> clicks;
    std::optional<int> keyCode;
};
/// Fills the record from a platform event of the given kind as the host path does: requests cleared;
/// press, release and drag kinds (5, 6, 9) and key kinds (13 to 15) take the system's modifiers; press,
/// release and drag take the button and click count read, with the last press and release points as the
/// host path keeps them; key kinds take the key code read.
void FillFromPlatformEvent(int kind, const PlatformEventReading& event, UIeventData& data,
                           const UIPlatformInput* input);
/// Closes a platform event: the draw objects are released and the platform flag cleared.
void OX_PlatfromEndUIdata(UIeventData& data);

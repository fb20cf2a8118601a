// The host's custom-UI windows: a composition, layer or effect-controls window with a Cairo surface on
// which DRAWBOT drawing is rasterized, the DRAWBOT, custom-UI and application suites, and the delivery of
// UI events to an effect as the host sends them.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ae/AE_EffectUISuites.h"
#include "aehost/AeHost.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace aehost {

/// Encodes the surface as a PNG file into `file` (in memory); "" or the encoder's error.
std::string EncodeSurfacePng(cairo_surface_t* surface, std::string& file);

/// One window of a custom UI. The view maps source pixels to window (frame) pixels as
/// frame = source × zoom + origin; layer to composition is `layerToComp` (row vectors on the left) for a
/// 2D layer.
class UiWindow {
  public:
    UiWindow(PF_WindowType type, int width, int height);
    ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    PF_WindowType Type() const { return m_context.w_type; }
    PF_ContextH Context() { return &m_contextPtr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// The user resizes the window: a new, cleared surface of the size (the next draw shows the change).
    void Resize(int width, int height);
    cairo_t* Cairo() { return m_cairo; }
    /// Straight RGBA bytes of the surface, row after row.
    std::vector<unsigned char> Rgba() const;
    /// Fills the whole surface with the colour (what the host draws under the overlay).
    void Clear(double red, double green, double blue);
    /// Writes the surface as an RGBA PNG, whole or not at all; empty when written, else what kept it from
    /// being written, with the cause (what stood at `path` then stays).
    std::string WritePng(const std::string& path) const;

    double zoom = 1;
    PF_Point origin{0, 0};
    PF_FloatMatrix layerToComp{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    /// The layer of the effect whose events the window last carried. A 3D layer maps to the composition
    /// as its composition's camera shows it, as the render draws it (`layerToComp` is not used then).
    const Layer* layer = nullptr;
    /// Where the window's point (0, 0) lies on the desktop (global display points): what the application
    /// suite's local-to-global conversion adds during this window's events.
    PF_Point screenOrigin{0, 0};
    /// The pointer's window point (the application suite's mouse position).
    PF_Point mouse{0, 0};
    /// Effect controls: the parameter whose row the events happen in, and where in the row.
    PF_ParamIndex effectParam = 0;
    PF_EffectArea effectArea = PF_EA_CONTROL;
    /// The time and layer size the window's events carry in their in-data (current time, width, height).
    A_Time currentTime{0, 1};
    A_long layerWidth = 0;
    A_long layerHeight = 0;
    /// The window's resolution as its events carry it: 1 full, 2 half, 4 quarter (both axes).
    A_long downsample = 1;
    /// What the effect asked of the window.
    std::vector<PF_Rect> invalidatedRects;
    int wholeInvalidations = 0;

  private:
    PF_Context m_context;
    PF_Context* m_contextPtr;
    int m_width;
    int m_height;
    cairo_surface_t* m_surface;
    cairo_t* m_cairo;
};

/// The custom-UI side of the host. Registers its suites with the host's registry at construction. One at
/// a time. Not thread-safe: UI events run on one thread, as in the host.
class UiHost {
  public:
    explicit UiHost(AeHost& host);
    ~UiHost();
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    UiWindow& OpenWindow(PF_WindowType type, int width, int height);

    /// Fills the extra's context, callbacks and (for draws) the drawing window, then calls the effect with
    /// PF_Cmd_EVENT. The extra keeps what the effect answered.
    PF_Err Deliver(EffectModule& effect, EffectInstance* instance, UiWindow& window, PF_EventExtra& extra);
    /// A click at the first point, as the host sends it: while the effect asks for drags (send_drag), one
    /// drag per further point, the last one marked last_time. Stops at the first error.
    PF_Err DeliverClick(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                        const std::vector<PF_Point>& points, PF_Modifiers modifiers = PF_Mod_NONE);
    /// The mouse down of a click at `point`; `extra` keeps what the effect answered (refcons, send_drag).
    PF_Err DeliverPress(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                        PF_EventExtra& extra, PF_Point point, PF_Modifiers modifiers);
    /// One drag of the click in `extra` (the previous click event, whose answers carry on); `last` marks
    /// the release.
    PF_Err DeliverDrag(EffectModule& effect, EffectInstance* instance, UiWindow& window, PF_EventExtra& extra,
                       PF_Point point, bool last);
    /// A key press at the window's pointer.
    PF_Err DeliverKey(EffectModule& effect, EffectInstance* instance, UiWindow& window, A_long keyCode,
                      PF_Modifiers modifiers = PF_Mod_NONE);
    /// An adjust-cursor event at the point; the answered cursor is recorded.
    PF_Err DeliverAdjustCursor(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                               PF_Point point);
    /// Delivers an event of the type with nothing else set (new context, activate, draw, idle, ...).
    PF_Err DeliverSimple(EffectModule& effect, EffectInstance* instance, UiWindow& window, PF_EventType type);
    /// The host's event order for a window: new context, activate, draw.
    PF_Err OpenContext(EffectModule& effect, EffectInstance* instance, UiWindow& window);
    /// Deactivate, then close context.
    PF_Err CloseContext(EffectModule& effect, EffectInstance* instance, UiWindow& window);

    /// Prepares an extra for the window without calling anything (for UI code driven in-process).
    PF_EventExtra MakeEvent(UiWindow& window, PF_EventType type);
    /// The window being drawn during a draw event (null outside).
    void BeginDraw(UiWindow* window) { m_drawing = window; }

    /// Records of the application suites.
    std::vector<PF_CursorType> cursors;
    int projectDirtied = 0;
    int allWindowsRefreshed = 0;
    std::vector<PF_ParamIndex> paramUiUpdates;
    /// What the user does in the colour picker: the colour picked (unset: the colour it opened with),
    /// or cancels; each opening is recorded with its title.
    std::optional<PF_PixelFloat> pickedColour;
    bool colourPickerCancels = false;
    std::vector<std::string> colourPickerTitles;
    /// The return messages the effect wrote on events, in order (events that wrote none add nothing).
    std::vector<std::string> returnMessages;
    /// Events whose answer asked the host to render the frame again (PF_OutFlag_FORCE_RERENDER).
    int rerenderRequests = 0;
    /// Drawing objects made and not yet released.
    long LiveObjects() const;

    UiWindow* FindWindow(PF_ContextH context);
    UiWindow* Drawing() { return m_drawing; }
    /// The window whose event is being delivered (null outside).
    UiWindow* EventWindow() { return m_eventWindow; }

  private:
    AeHost& m_host;
    std::list<UiWindow> m_windows;
    UiWindow* m_drawing = nullptr;
    UiWindow* m_eventWindow = nullptr;
    PF_EventCallbacks m_callbacks{};
};

}  // namespace aehost

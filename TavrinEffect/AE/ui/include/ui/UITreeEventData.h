#pragma once

#include "ui/UITypes.h"

class OXLD_PlatformBitmap;
class OXLD_GraphicPortBitmap;

/// What the element tree reads, writes and draws through the data of the event being handled. The
/// event-data record of the drawing layer provides it; tests provide their own. Elements hold a pointer
/// to it that they do not own. Used on the thread that handles the event.
class UITreeEventData {
  public:
    virtual ~UITreeEventData() = default;

    /// The pointer's window point now and at the previous event.
    virtual OX_WindowPoint WindowPoint() const = 0;
    virtual OX_WindowPoint PreviousWindowPoint() const = 0;
    /// The event's result: 0 not handled, 1 handled, 2 not handled.
    virtual void SetEventResult(int result) = 0;

    /// Frames the rectangle with lines of the pen width in the colour.
    virtual void FrameRect(const OX_Rect& rect, float penWidth, const OX_RGBA& colour) = 0;
    /// Frames the ellipse inscribed in the rectangle with a 1-pixel pen in the colour.
    virtual void FrameEllipse(const OX_Rect& rect, const OX_RGBA& colour) = 0;
    /// Draws the bitmap into the rectangle; draws nothing when the bitmap holds no pixels.
    virtual void DrawPlatformBitmap(const OXLD_PlatformBitmap& bitmap, const OX_Rect& rect) = 0;
    /// Draws the image with its top-left corner at the rectangle's; nothing when it holds no pixels.
    virtual void DrawImage(const OXLD_GraphicPortBitmap& image, const OX_Rect& rect) = 0;

    // The state and requests the tool elements use. The neutral answers suit event data that has no
    // drawing surface or pointer state.
    /// Paints the rectangle (inclusive) in the colour.
    virtual void FillRect(const OX_Rect& /*rect*/, const OX_RGBA& /*colour*/) {}
    /// The custom-UI area of the event's window.
    virtual OX_Rect CurrentArea() const { return {}; }
    /// Whether the mouse button is held, and which one is (1 left, 2 right, 4 middle; 0 none).
    virtual bool ButtonHeld() const { return false; }
    virtual int MouseButton() const { return 0; }
    /// Option, command, control or shift held; the space bar held.
    virtual bool AnyModifierHeld() const { return false; }
    virtual bool SpaceBarHeld() const { return false; }
    /// Requests for the end of the event: a cursor (1 the arrow), a re-render of the layer, a redraw (2
    /// update now).
    virtual void RequestCursor(int /*cursor*/) {}
    virtual void RequestForceRender() {}
    virtual void RequestRedraw(int /*redraw*/) {}
};

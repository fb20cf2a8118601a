// The macOS drawing calls of the event-data layer: the platform graphics context of an event, rectangles
// and points in the platform's float form and their flips, the platform-event path of the event record,
// and the calls that do nothing on macOS. The calls shared with Windows are in PlatformDrawing.h.
#pragma once

#include <cstdint>

#include "macos/Events.h"
#include "macos/Images.h"
#include "ui/PlatformDrawing.h"
#include "ui/UIeventData.h"

/// Stores the platform context the platform drawing calls of the event draw into (null: none).
void OX_SetDrawingContext(UIeventData& data, macos::BitmapContext* context);
macos::BitmapContext* OX_GetDrawingContext(const UIeventData& data);

/// Draws the image scaled into the rectangle (right − left by bottom − top) through the event's platform
/// context; nothing without one.
void OX_DrawPlatformImage(UIeventData& data, const OX_Rect& rect, const macos::Image& image);

/// A platform rectangle (origin and size, floats) and point.
struct OX_HIRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OX_HIRect&) const = default;
};
struct OX_CGPoint {
    float x = 0, y = 0;
    bool operator==(const OX_CGPoint&) const = default;
};
/// Origin (left, top), size (right − left, bottom − top).
OX_HIRect OX_RectToHIRect(const OX_Rect& rect);
/// Between top-down and bottom-up y with the event's flip offset: y' = offset − y (a rectangle's origin
/// moves to its other edge: y' = offset − y − height). Turning twice gives the original back.
OX_CGPoint OX_FlipCGPoint(const UIeventData& data, OX_CGPoint point);
OX_HIRect OX_FlipHIRect(const UIeventData& data, OX_HIRect rect);

/// Calls that have no work on macOS.
void OX_InvalidateAll(UIeventData& data);
void PF_PenRestore(UIeventData& data);
int PF_PenXor(UIeventData& data);
int GetEventMousePosition(const macos::WindowEvent& event);

/// Readers of a platform event: the button (1 left, 2 right, 4 other, 0 for any other number), the click
/// count and the typed character.
int GetEventMouseButton(const macos::WindowEvent& event);
int GetEventNumClicks(const macos::WindowEvent& event);
int SortKey(const macos::WindowEvent& event);

/// Fills the record from a platform event (FillFromPlatformEvent): the button, click count and typed
/// character from the event.
void OX_PlatfromInitUIdata(int kind, const macos::WindowEvent& event, UIeventData& data,
                           const UIPlatformInput* input);

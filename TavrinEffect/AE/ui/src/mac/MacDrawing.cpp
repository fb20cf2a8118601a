/*
 * Connects the shared UI event data to the platform drawing layer. A bitmap context is stored in
 * the event's untyped platform slot, read back by a cast, and used to draw images into rectangles
 * given as edges. Rect helpers turn edges into origin plus size and mirror y about the event's
 * flip offset. Mouse events are reduced to button, click count and character, then handed to the
 * shared filler. Several pen and position hooks are empty here.
 */
#include "ui/MacDrawing.h"

void OX_SetDrawingContext(UIeventData& data, macos::BitmapContext* context) {
    data.platformContext = context;
}

macos::BitmapContext* OX_GetDrawingContext(const UIeventData& data) {
    // The cast is only sound when the slot was last filled by OX_SetDrawingContext or left null.
    return static_cast<macos::BitmapContext*>(data.platformContext);
}

void OX_DrawPlatformImage(UIeventData& data, const OX_Rect& rect, const macos::Image& image) {
    // With no context set the draw is skipped without error; width and height come from edge
    // differences.
    if (macos::BitmapContext* context = OX_GetDrawingContext(data))
        context->DrawImage(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, image);
}

OX_HIRect OX_RectToHIRect(const OX_Rect& rect) {
    return {float(rect.left), float(rect.top), float(rect.right - rect.left), float(rect.bottom - rect.top)};
}

OX_CGPoint OX_FlipCGPoint(const UIeventData& data, OX_CGPoint point) {
    return {point.x, float(data.flipOffset) - point.y};
}

OX_HIRect OX_FlipHIRect(const UIeventData& data, OX_HIRect rect) {
    // Mirrors the far edge, not the origin: with flipOffset 100, y 10 and height 20 the result is
    // y 70, spanning 70..90, the mirror of 10..30.
    rect.y = float(data.flipOffset) - rect.y - rect.height;
    return rect;
}

void OX_InvalidateAll(UIeventData&) {}
void PF_PenRestore(UIeventData&) {}
int PF_PenXor(UIeventData&) {
    return 0;
}
int GetEventMousePosition(const macos::WindowEvent&) {
    return 0;
}

int GetEventMouseButton(const macos::WindowEvent& event) {
    // Buttons 0, 1 and 2 map to left, right and middle; any other number gives 0.
    switch (event.buttonNumber) {
        case 0:
            return kUIMouseLeft;
        case 1:
            return kUIMouseRight;
        case 2:
            return kUIMouseMiddle;
        default:
            return 0;
    }
}

int GetEventNumClicks(const macos::WindowEvent& event) {
    return event.clickCount;
}

int SortKey(const macos::WindowEvent& event) {
    return event.character;
}

void OX_PlatfromInitUIdata(int kind, const macos::WindowEvent& event, UIeventData& data,
                           const UIPlatformInput* input) {
    FillFromPlatformEvent(kind, {GetEventMouseButton(event), GetEventNumClicks(event), SortKey(event)}, data,
                          input);
}

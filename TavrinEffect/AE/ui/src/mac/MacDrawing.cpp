#include "ui/MacDrawing.h"

void OX_SetDrawingContext(UIeventData& data, macos::BitmapContext* context) {
    data.platformContext = context;
}

macos::BitmapContext* OX_GetDrawingContext(const UIeventData& data) {
    return static_cast<macos::BitmapContext*>(data.platformContext);
}

void OX_DrawPlatformImage(UIeventData& data, const OX_Rect& rect, const macos::Image& image) {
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

namespace {

bool IsMouseKind(int kind) {
    return kind == kUIEventMouseDown || kind == kUIEventMouseUp || kind == kUIEventMouseDrag;
}

bool IsKeyKindOf(int kind) {
    return kind >= kUIEventKeyStart && kind <= kUIEventKeyOnce;
}

// The last press and release as the host path keeps them.
void RecordPlatformPress(UIeventData& data) {
    if (data.kind == kUIEventMouseDown) {
        data.pressPoint = data.releasePoint = data.windowPoint;
        data.pressModifiers = data.releaseModifiers = data.modifiers;
    } else if (data.kind == kUIEventMouseUp) {
        data.releasePoint = data.windowPoint;
        data.releaseModifiers = data.modifiers;
    }
    data.buttonHeld = data.kind == kUIEventMouseDrag;
}

}  // namespace

void OX_PlatfromInitUIdata(int kind, const macos::WindowEvent& event, UIeventData& data,
                           const UIPlatformInput* input) {
    ClearRequests(data);
    data.kind = kind;
    data.platformEvent = true;
    data.drawingEnabled = true;
    if (IsMouseKind(kind) || IsKeyKindOf(kind)) {
        data.previousModifiers = data.modifiers;
        data.modifiers = SortModifiersPlatform(input);
    }
    if (IsMouseKind(kind)) {
        data.mouseButton = GetEventMouseButton(event);
        data.clickCount = GetEventNumClicks(event);
        RecordPlatformPress(data);
    }
    if (!IsKeyKindOf(kind)) return;
    data.previousKeyCode = data.keyCode;
    data.keyCode = SortKey(event);
}

void OX_PlatfromEndUIdata(UIeventData& data) {
    data.ReleaseDrawObjects();
    data.platformEvent = false;
}

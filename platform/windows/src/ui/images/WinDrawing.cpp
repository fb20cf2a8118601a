/*
 * Keeps an image's GDI+ Graphics as the event's drawing context.
 */
#include "platform/WinDrawing.h"

void OX_SetDrawingContext(UIeventData& data, OXLD_PlatformImage* image) {
    // A null image clears it; Graphics() creates the context lazily.
    data.platformContext = image != nullptr ? image->Graphics() : nullptr;
}

Gdiplus::Graphics* OX_GetDrawingContext(const UIeventData& data) {
    return static_cast<Gdiplus::Graphics*>(data.platformContext);
}

int GetEventMousePosition() {
    return 0;
}

int GetEventNumClicks() {
    return 1;
}

// The Windows drawing calls of the event-data layer beside the shared ones of ui/PlatformDrawing.h: an
// event's drawing context is a GDI+ graphics object on a platform image, and the readers of a platform
// event give what Windows, which hands the effect no platform event, leaves them.
#pragma once

#include "ui/OXLD_Images.h"
#include "ui/PlatformDrawing.h"
#include "ui/UIeventData.h"

namespace Gdiplus {
class Graphics;
}

/// Makes a GDI+ graphics object on the image the event's drawing context; null (or an image GDI+ could
/// not make) leaves the event without one. The image keeps the graphics object and ends it with itself.
void OX_SetDrawingContext(UIeventData& data, OXLD_PlatformImage* image);
Gdiplus::Graphics* OX_GetDrawingContext(const UIeventData& data);

/// The pointer position and click count of a platform event: 0 and 1.
int GetEventMousePosition();
int GetEventNumClicks();

// The drawing calls of the event-data layer that are the same on every platform: the high-quality
// graphics switch, the flip offset (always 0: the host's y grows downward on both) and the two platform
// draws that have no work. The platform's drawing context lives in MacDrawing.h and platform/WinDrawing.h.
#pragma once

#include "ui/UIeventData.h"

/// The high-quality graphics switch.
struct UIhiGfxInitData {
    bool hiGfx = false;
};
void OX_StartHiGfx(UIhiGfxInitData* data);
void OX_EndHiGfx(UIhiGfxInitData* data);

/// The flip offset between top-down and bottom-up y: always 0.
void OX_CalcFlipOffset(UIeventData& data);

/// Calls that have no work: bitmaps and images reach the window through the host's drawing suites.
void OX_DrawPlatformBitmap(UIeventData& data, const OX_Rect& rect);
void OX_DrawOXImage(UIeventData& data, const OX_Rect& rect);

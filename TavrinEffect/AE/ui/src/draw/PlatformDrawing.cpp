/*
 * Placeholder platform hooks: the high-graphics flag toggles, the flip offset is zero, and the
 * bitmap calls draw nothing.
 */
#include "ui/PlatformDrawing.h"

void OX_StartHiGfx(UIhiGfxInitData* data) {
    if (data != nullptr) data->hiGfx = true;
}

void OX_EndHiGfx(UIhiGfxInitData* data) {
    if (data != nullptr) data->hiGfx = false;
}

void OX_CalcFlipOffset(UIeventData& data) {
    data.flipOffset = 0;
}

void OX_DrawPlatformBitmap(UIeventData&, const OX_Rect&) {}
void OX_DrawOXImage(UIeventData&, const OX_Rect&) {}

// The suites of the effect's custom user interface: the drawing reference of an event, the overlay theme,
// and the application calls (cursor, invalidation, points, project dirtiness, refresh of windows).
#pragma once

#include "ae/AE_Drawbot.h"
#include "ae/AE_Effect.h"

/// The drawing reference of a draw event's window.
struct PF_EffectCustomUISuite1 {
    static constexpr const char* kName = "PF Effect Custom UI Suite";
    static constexpr A_long kVersion = 1;

    /// No reference (an error and null) outside a draw event.
    PF_Err (*PF_GetDrawingReference)(PF_ContextH context, DRAWBOT_DrawRef* drawRef);
};

/// Colours and sizes of the host's overlays, so that custom overlays can match them.
struct PF_EffectCustomUIOverlayThemeSuite1 {
    static constexpr const char* kName = "PF Effect Custom UI Overlay Theme Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*PF_GetPreferredForegroundColor)(DRAWBOT_ColorRGBA* colour);
    PF_Err (*PF_GetPreferredShadowColor)(DRAWBOT_ColorRGBA* colour);
    PF_Err (*PF_GetPreferredStrokeWidth)(float* width);
    PF_Err (*PF_GetPreferredVertexSize)(float* size);
    PF_Err (*PF_GetPreferredShadowOffset)(PF_Point* offset);
};

/// Application calls.
struct PF_AppSuite4 {
    static constexpr const char* kName = "PF AE App Suite";
    static constexpr A_long kVersion = 4;

    /// Sets the cursor now (outside an adjust-cursor event).
    PF_Err (*PF_SetCursor)(PF_CursorType cursor);
    /// Asks for a redraw of the rectangle of the context's window, or of the whole window when null.
    PF_Err (*PF_InvalidateRect)(PF_ContextH context, const PF_Rect* rect);
    /// Converts a window point to a screen point.
    PF_Err (*PF_ConvertLocalToGlobal)(const PF_Point* local, PF_Point* global);
    /// The pointer's position in the context's window.
    PF_Err (*PF_GetMouse)(PF_ContextH context, PF_Point* point);
    /// Opens the colour picker; answers the chosen colour.
    PF_Err (*PF_AppColorPickerDialog)(const A_char* title, const PF_PixelFloat* start, PF_Boolean useFloat,
                                      PF_PixelFloat* result);
};

/// Advanced application calls.
struct PF_AdvAppSuite2 {
    static constexpr const char* kName = "PF AE Adv App Suite";
    static constexpr A_long kVersion = 2;

    PF_Err (*PF_SetProjectDirty)();
    PF_Err (*PF_SaveProject)();
    /// Redraws every window of the application.
    PF_Err (*PF_RefreshAllWindows)();
    /// Asks for a parameter's user interface to be updated.
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* param);
};

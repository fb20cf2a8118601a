// The custom-UI event records of the effect API: the per-event union, modifiers, in and out flags, the
// event callbacks (coordinate conversions, the layer-to-composition transform) and the cursors.
#pragma once

#include "ae/AE_Types.h"

struct PF_Context;
using PF_ContextH = PF_Context**;

/// 16.16 fixed-point point of the event records.
struct PF_FixedPoint {
    PF_Fixed x, y;
};
/// Fixed-point rectangle (16.16), left, top, right, bottom.
struct PF_FixedRect {
    PF_Fixed left, top, right, bottom;
};
/// The host's 3x3 double matrix: row-major, row vectors multiplied on the left, translation in row 2.
struct PF_FloatMatrix {
    A_FpLong mat[3][3];
};
static_assert(sizeof(PF_FloatMatrix) == 72);

/// Modifier keys of an event (bit 8 command or Ctrl, 9 shift, 10 caps lock, 11 option or Alt, 12 the
/// Mac control key).
using PF_Modifiers = A_long;
enum : PF_Modifiers {
    PF_Mod_NONE = 0,
    PF_Mod_CMD_CTRL_KEY = 1L << 8,
    PF_Mod_SHIFT_KEY = 1L << 9,
    PF_Mod_CAPS_LOCK_KEY = 1L << 10,
    PF_Mod_OPT_ALT_KEY = 1L << 11,
    PF_Mod_MAC_CONTROL_KEY = 1L << 12,
};

/// Flags the host sets on entry of an event (evt_in_flags).
enum : A_long {
    PF_EI_NONE = 0,
    PF_EI_DONT_DRAW = 1L << 0,
};

/// Flags the effect answers with (evt_out_flags).
enum : A_long {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 1L << 0,
    PF_EO_ALWAYS_UPDATE = 1L << 1,
    PF_EO_NEVER_UPDATE = 1L << 2,
    PF_EO_UPDATE_NOW = 1L << 3,
};

/// The host's cursors (what an adjust-cursor event or the set-cursor call asks for).
using PF_CursorType = A_long;
enum : PF_CursorType {
    PF_Cursor_NONE = 0,
    PF_Cursor_CUSTOM = 1,
    PF_Cursor_ARROW = 2,
    PF_Cursor_CROSSHAIRS = 3,
    PF_Cursor_EYEDROPPER = 13,
};

/// A click or a drag. `send_drag` asks the host for the drags of this click; `last_time` marks the host's
/// last drag of the click.
struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    PF_Modifiers modifiers;
    A_intptr_t continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
};

/// A draw: the area that needs drawing.
struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_long depth;
};

/// A key press. Negative key codes carry a character in their low 16 bits.
struct PF_KeyDownEvent {
    A_u_long when;
    PF_Point screen_point;
    A_long key_code;
    PF_Modifiers modifiers;
};

/// An adjust-cursor event: the point and modifiers in; the cursor the effect wants out.
struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    PF_CursorType set_cursor;
};

union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
};

/// Callbacks of the event record. Points are 16.16 fixed point. Frame is the window's pixel space, source
/// the layer's or the composition's pixels in that window, layer and composition the two spaces of the
/// composition window.
struct PF_EventCallbacks {
    void* refcon;
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*get_comp2layer_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   A_long* exists, PF_FloatMatrix* comp2layer);
    PF_Err (*get_layer2comp_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   PF_FloatMatrix* layer2comp);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
};

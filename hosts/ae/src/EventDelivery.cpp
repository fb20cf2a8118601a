// The order and records in which the host sends custom-UI events to an effect.
#include "aehost/UiWindows.h"

namespace aehost {

PF_Err UiHost::DeliverSimple(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                             PF_EventType type) {
    PF_EventExtra extra = MakeEvent(window, type);
    return Deliver(effect, instance, window, extra);
}

PF_Err UiHost::OpenContext(EffectModule& effect, EffectInstance* instance, UiWindow& window) {
    // A context opens with new-context, activate and draw, in that order. The first error stops
    // the sequence.
    for (PF_EventType type : {PF_Event_NEW_CONTEXT, PF_Event_ACTIVATE, PF_Event_DRAW}) {
        if (PF_Err err = DeliverSimple(effect, instance, window, type)) return err;
    }
    return PF_Err_NONE;
}

PF_Err UiHost::CloseContext(EffectModule& effect, EffectInstance* instance, UiWindow& window) {
    // A context closes with deactivate, then close-context.
    for (PF_EventType type : {PF_Event_DEACTIVATE, PF_Event_CLOSE_CONTEXT}) {
        if (PF_Err err = DeliverSimple(effect, instance, window, type)) return err;
    }
    return PF_Err_NONE;
}

// Starts a single click in the caller's `extra`, so the flags the effect sets on it survive into
// the drags that follow.
PF_Err UiHost::DeliverPress(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                            PF_EventExtra& extra, PF_Point point, PF_Modifiers modifiers) {
    extra = MakeEvent(window, PF_Event_DO_CLICK);
    extra.u.do_click.screen_point = point;
    extra.u.do_click.num_clicks = 1;
    extra.u.do_click.modifiers = modifiers;
    window.mouse = point;
    return Deliver(effect, instance, window, extra);
}

// The continue refcons and send-drag flag that the effect set on one event carry into the next.
PF_Err UiHost::DeliverDrag(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                           PF_EventExtra& extra, PF_Point point, bool last) {
    // The click record is copied out before MakeEvent overwrites `extra`.
    const PF_DoClickEventInfo carried = extra.u.do_click;
    extra = MakeEvent(window, PF_Event_DRAG);
    extra.u.do_click = carried;
    extra.u.do_click.screen_point = point;
    extra.u.do_click.last_time = last;
    window.mouse = point;
    return Deliver(effect, instance, window, extra);
}

PF_Err UiHost::DeliverClick(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                            const std::vector<PF_Point>& points, PF_Modifiers modifiers) {
    if (points.empty()) return PF_Err_NONE;
    PF_EventExtra extra{};
    if (PF_Err err = DeliverPress(effect, instance, window, extra, points.front(), modifiers)) return err;
    // Drags continue only while the effect keeps send_drag set. For three points, the press goes
    // to p0, then p1 is sent with last_time false and p2 with last_time true. If the effect clears
    // send_drag on the press, no drag is sent.
    for (std::size_t i = 1; i < points.size() && extra.u.do_click.send_drag; ++i) {
        if (PF_Err err = DeliverDrag(effect, instance, window, extra, points[i], i + 1 == points.size()))
            return err;
    }
    return PF_Err_NONE;
}

PF_Err UiHost::DeliverKey(EffectModule& effect, EffectInstance* instance, UiWindow& window, A_long keyCode,
                          PF_Modifiers modifiers) {
    PF_EventExtra extra = MakeEvent(window, PF_Event_KEYDOWN);
    // A key event carries the last mouse position any event recorded.
    extra.u.key_down.screen_point = window.mouse;
    extra.u.key_down.key_code = keyCode;
    extra.u.key_down.modifiers = modifiers;
    return Deliver(effect, instance, window, extra);
}

PF_Err UiHost::DeliverAdjustCursor(EffectModule& effect, EffectInstance* instance, UiWindow& window,
                                   PF_Point point) {
    PF_EventExtra extra = MakeEvent(window, PF_Event_ADJUST_CURSOR);
    extra.u.adjust_cursor.screen_point = point;
    window.mouse = point;
    const PF_Err err = Deliver(effect, instance, window, extra);
    // A cursor is recorded only when delivery succeeds and the effect chose one.
    if (err == PF_Err_NONE && extra.u.adjust_cursor.set_cursor != PF_Cursor_NONE)
        cursors.push_back(extra.u.adjust_cursor.set_cursor);
    return err;
}

}  // namespace aehost

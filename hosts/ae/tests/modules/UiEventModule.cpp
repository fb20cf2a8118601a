// A small effect that keeps a log of the custom-UI events it receives, asks for the drags of every click,
// and on a draw paints a red square at (10, 10) through the drawing suites. It also logs the generic
// calls other plug-ins make of it: the first 32 bits of the extra (the kind) and the instance called.
#include <cstring>
#include <vector>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectUISuites.h"
#include "foundation/OX_Export.h"

struct UiEventRecord {
    PF_EventType type;
    PF_Point point;
    PF_Boolean lastTime;
    PF_WindowType window;
};

struct GeneralCallRecord {
    A_long kind;  ///< -1 without an extra
    PF_ProgPtr effectRef;
};

namespace {

std::vector<UiEventRecord> eventLog;
std::vector<GeneralCallRecord> generalLog;
// Per pointer event: where the window's (0, 0) lies on the desktop, by the application suite.
std::vector<PF_Point> originLog;

void LogScreenOrigin(PF_InData* in) {
    AEGP_SuiteHandler suites(in->pica_basicP);
    const PF_Point local{0, 0};
    PF_Point global{-1, -1};
    suites.Get<PF_AppSuite4>().PF_ConvertLocalToGlobal(&local, &global);
    originLog.push_back(global);
}

void DrawSquare(PF_InData* in, PF_EventExtra* extra) {
    AEGP_SuiteHandler suites(in->pica_basicP);
    DRAWBOT_DrawRef drawRef = nullptr;
    if (suites.Get<PF_EffectCustomUISuite1>().PF_GetDrawingReference(extra->contextH, &drawRef) !=
        PF_Err_NONE)
        return;
    DRAWBOT_SurfaceRef surface = nullptr;
    suites.Get<DRAWBOT_DrawbotSuite1>().GetSurface(drawRef, &surface);
    const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
    const DRAWBOT_RectF32 rect{10, 10, 5, 5};
    suites.Get<DRAWBOT_SurfaceSuite1>().PaintRect(surface, &red, &rect);
}

}  // namespace

OX_EXPORT std::size_t UiEventCount() {
    return eventLog.size();
}

OX_EXPORT UiEventRecord UiEventAt(std::size_t index) {
    return eventLog.at(index);
}

OX_EXPORT std::size_t ScreenOriginCount() {
    return originLog.size();
}

OX_EXPORT PF_Point ScreenOriginAt(std::size_t index) {
    return originLog.at(index);
}

OX_EXPORT std::size_t GeneralCallCount() {
    return generalLog.size();
}

OX_EXPORT GeneralCallRecord GeneralCallAt(std::size_t index) {
    return generalLog.at(index);
}

OX_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                                void* extraP) {
    if (cmd == PF_Cmd_COMPLETELY_GENERAL) {
        generalLog.push_back({extraP != nullptr ? *static_cast<const A_long*>(extraP) : -1, in->effect_ref});
        return PF_Err_NONE;
    }
    if (cmd != PF_Cmd_EVENT) return PF_Err_NONE;
    auto* extra = static_cast<PF_EventExtra*>(extraP);
    const bool pointer = extra->e_type == PF_Event_DO_CLICK || extra->e_type == PF_Event_DRAG;
    eventLog.push_back({extra->e_type, pointer ? extra->u.do_click.screen_point : PF_Point{},
                        pointer ? extra->u.do_click.last_time : PF_Boolean{0}, (*extra->contextH)->w_type});
    if (pointer) {
        extra->u.do_click.send_drag = 1;
        LogScreenOrigin(in);
    }
    if (extra->e_type == PF_Event_ADJUST_CURSOR) extra->u.adjust_cursor.set_cursor = PF_Cursor_CROSSHAIRS;
    if (extra->e_type == PF_Event_DRAW) DrawSquare(in, extra);
    extra->evt_out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

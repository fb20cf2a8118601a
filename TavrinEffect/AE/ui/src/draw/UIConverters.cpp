/*
 * Converts points between window, frame, source, layer and composition spaces by calling the
 * host's event callbacks. Points are turned into the host's 16.16 fixed-point form, passed through
 * one or two callbacks in place, and turned back into whole pixels or floats. A missing callback
 * list or callback leaves the point unchanged, so conversions outside an event return their input.
 */
#include "ui/UIConverters.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kFixedOne = 65536.0f;

const PF_EventCallbacks* Callbacks(const UIeventData& data) {
    return data.extra != nullptr ? data.extra->cb : nullptr;
}

using PlainStep = PF_Err (*PF_EventCallbacks::*)(void*, PF_ContextH, PF_FixedPoint*);
using TimedStep = PF_Err (*PF_EventCallbacks::*)(void*, PF_ContextH, A_long, A_long, PF_FixedPoint*);

// The callback is named by a pointer to a member of the callback list, so one helper serves every
// untimed conversion.
void Run(const UIeventData& data, PlainStep step, PF_FixedPoint& point) {
    const PF_EventCallbacks* cb = Callbacks(data);
    if (cb != nullptr && cb->*step != nullptr) (cb->*step)(cb->refcon, data.extra->contextH, &point);
}

// Chosen by the callback's signature; the timed callbacks are given the event's current time and
// time scale, and without in data nothing is converted.
void Run(const UIeventData& data, TimedStep step, PF_FixedPoint& point) {
    const PF_EventCallbacks* cb = Callbacks(data);
    if (cb == nullptr || cb->*step == nullptr || data.inData == nullptr) return;
    (cb->*step)(cb->refcon, data.extra->contextH, data.inData->current_time,
                static_cast<A_long>(data.inData->time_scale), &point);
}

PF_FixedPoint FromWindow(OX_WindowPoint p) {
    // The shift goes through an unsigned value, so negative coordinates also gain a 16-bit
    // fraction of zero: 3 becomes 196608 and −1 becomes −65536.
    return {static_cast<PF_Fixed>(static_cast<std::uint32_t>(p.x) << 16),
            static_cast<PF_Fixed>(static_cast<std::uint32_t>(p.y) << 16)};
}
OX_WindowPoint ToWindow(PF_FixedPoint p) {
    return {static_cast<std::int16_t>(p.x >> 16), static_cast<std::int16_t>(p.y >> 16)};
}
PF_FixedPoint FromFloat(OX_FloatPoint p) {
    // Rounded to the nearest 1/65536: 1.5 becomes 98304.
    return {static_cast<PF_Fixed>(std::lround(p.x * kFixedOne)),
            static_cast<PF_Fixed>(std::lround(p.y * kFixedOne))};
}
OX_FloatPoint ToFloat(PF_FixedPoint p) {
    return {static_cast<float>(p.x) / kFixedOne, static_cast<float>(p.y) / kFixedOne};
}

PF_FixedPoint LayerToFrame(const UIeventData& data, PF_FixedPoint p) {
    // The layer-to-composition step comes first and the source-to-frame step second; FrameToLayer
    // applies the inverse steps in the reverse order.
    LayerToCompFixed(data, p);
    SourceToFrameFixed(data, p);
    return p;
}
PF_FixedPoint FrameToLayer(const UIeventData& data, PF_FixedPoint p) {
    FrameToSourceFixed(data, p);
    CompToLayerFixed(data, p);
    return p;
}

}  // namespace

void FrameToSourceFixed(const UIeventData& data, PF_FixedPoint& point) {
    Run(data, &PF_EventCallbacks::frame_to_source, point);
}
void SourceToFrameFixed(const UIeventData& data, PF_FixedPoint& point) {
    Run(data, &PF_EventCallbacks::source_to_frame, point);
}
void LayerToCompFixed(const UIeventData& data, PF_FixedPoint& point) {
    Run(data, &PF_EventCallbacks::layer_to_comp, point);
}
void CompToLayerFixed(const UIeventData& data, PF_FixedPoint& point) {
    Run(data, &PF_EventCallbacks::comp_to_layer, point);
}

OX_WindowPoint Layer2CompFrame(const UIeventData& data, OX_WindowPoint point) {
    return ToWindow(LayerToFrame(data, FromWindow(point)));
}
OX_WindowPoint CompFrame2Layer(const UIeventData& data, OX_WindowPoint point) {
    return ToWindow(FrameToLayer(data, FromWindow(point)));
}
OX_WindowPoint Layer2LayerFrame(const UIeventData& data, OX_WindowPoint point) {
    PF_FixedPoint p = FromWindow(point);
    SourceToFrameFixed(data, p);
    return ToWindow(p);
}
OX_WindowPoint LayerFrame2Layer(const UIeventData& data, OX_WindowPoint point) {
    PF_FixedPoint p = FromWindow(point);
    FrameToSourceFixed(data, p);
    return ToWindow(p);
}

OX_FloatPoint Layer2CompFrameFloat(const UIeventData& data, OX_FloatPoint point) {
    return ToFloat(LayerToFrame(data, FromFloat(point)));
}
OX_FloatPoint LayerFrame2LayerFloat(const UIeventData& data, OX_FloatPoint point) {
    PF_FixedPoint p = FromFloat(point);
    FrameToSourceFixed(data, p);
    return ToFloat(p);
}
OX_FloatPoint CompFrame2LayerFloat(const UIeventData& data, OX_FloatPoint point) {
    // The input is cut to whole pixels before conversion, while the result keeps its fraction.
    return ToFloat(FrameToLayer(data, FromFloat({std::trunc(point.x), std::trunc(point.y)})));
}

void Source2FrameRect(const UIeventData& data, PF_FixedRect& rect) {
    // Three corners give left and top, right, and bottom. The result is rebuilt as an axis-aligned
    // rectangle, so a rotation between spaces is not shown in it.
    PF_FixedPoint corners[3] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}};
    for (PF_FixedPoint& corner : corners) {
        // The layer-to-composition step applies only in the composition window; in other windows
        // only the source-to-frame step runs.
        if (data.windowType == kUIWindowComp) LayerToCompFixed(data, corner);
        SourceToFrameFixed(data, corner);
    }
    rect = {corners[0].x, corners[0].y, corners[1].x, corners[2].y};
}

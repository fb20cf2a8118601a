// Coordinate converters of the composition, layer and effect-controls windows, through the host's event
// callbacks of the event being handled. Window (frame) pixels, source pixels of the window, and the layer
// and composition spaces; 16.16 fixed point inside. Outside an event (no callbacks) points pass unchanged.
#pragma once

#include "ui/UIeventData.h"

/// Single steps on fixed-point points.
void FrameToSourceFixed(const UIeventData& data, PF_FixedPoint& point);
void SourceToFrameFixed(const UIeventData& data, PF_FixedPoint& point);
/// At the host's current time of the event.
void LayerToCompFixed(const UIeventData& data, PF_FixedPoint& point);
void CompToLayerFixed(const UIeventData& data, PF_FixedPoint& point);

/// 16-bit points (integer part out).
OX_WindowPoint Layer2CompFrame(const UIeventData& data, OX_WindowPoint point);
OX_WindowPoint CompFrame2Layer(const UIeventData& data, OX_WindowPoint point);
OX_WindowPoint Layer2LayerFrame(const UIeventData& data, OX_WindowPoint point);
OX_WindowPoint LayerFrame2Layer(const UIeventData& data, OX_WindowPoint point);

struct OX_FloatPoint {
    float x = 0;
    float y = 0;
};
/// Float points: in × 65536 rounded half away from zero, out ÷ 65536.
OX_FloatPoint Layer2CompFrameFloat(const UIeventData& data, OX_FloatPoint point);
OX_FloatPoint LayerFrame2LayerFloat(const UIeventData& data, OX_FloatPoint point);
/// The input is truncated to whole pixels first; the output keeps the fraction.
OX_FloatPoint CompFrame2LayerFloat(const UIeventData& data, OX_FloatPoint point);

/// A fixed-point source rectangle to the window: its corners through layer to composition (composition
/// window only) and source to frame; left and top from the top-left corner, right from the top-right,
/// bottom from the bottom-right.
void Source2FrameRect(const UIeventData& data, PF_FixedRect& rect);

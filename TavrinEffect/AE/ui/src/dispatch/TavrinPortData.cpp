/*
 * Copies the brush parameters from a parameter reader into a port's data record, turning each
 * value into the record's float or integer field.
 */
#include "ui/TavrinPortData.h"

#include "ParamPositions.h"

namespace {

constexpr std::int32_t kFullRender = 2;
constexpr std::int32_t kDrawModeFrame = 1;
constexpr std::int32_t kDrawModeGlue = 2;
constexpr double kPercent = 100.0;

struct DrawModeColours {
    std::int32_t mode;
    OX_RGBA primary;
    OX_RGBA secondary;
};
constexpr DrawModeColours kDrawModeColours[] = {
    {kDrawModeGlue, {1.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.4f, 0.3f, 1.0f}},
    {kDrawModeFrame, {0.0f, 1.0f, 0.5f, 1.0f}, {0.3f, 0.5f, 0.4f, 1.0f}},
};

float Float(TavrinParamAccess& params, std::int32_t position) {
    return static_cast<float>(params.Get(position));
}

}  // namespace

void ReadPortParams(TavrinPortData& data, TavrinParamAccess& params) {
    using namespace tavrin;
    data.paintMode = static_cast<std::int32_t>(params.Get(kParamPaintMode));
    // In full-render paint mode (2) merging is off: mergeTime becomes 0 and the merge-time
    // parameter is not read.
    data.mergeTime = data.paintMode == kFullRender ? 0.0f : Float(params, kParamStrokeMergeTime);
    data.size = Float(params, kParamSize);
    data.hardness = Float(params, kParamHardness);
    data.roundness = Float(params, kParamRoundness);
    data.angle = Float(params, kParamAngle);
    data.flow = Float(params, kParamFlow);
    data.alpha = Float(params, kParamAlpha);
    data.opacity = Float(params, kParamOpacity);
    // Any nonzero value counts as on, so the field only ever holds 0 or 1.
    data.showBrushInCursor = params.Get(kParamShowBrushInCursor) != 0 ? 1 : 0;
    data.brushColor = params.GetColor(kParamColor);
    // Only a positive value turns smoothing on; zero or a negative value gives 0.
    data.pathSmoothing = params.Get(kParamPathSmoothing) > 0 ? 1 : 0;
    // The parameter is a percentage, so 25 becomes 0.25.
    data.pathAveraging = static_cast<float>(params.Get(kParamPathAveraging) / kPercent);
    data.drawMode = static_cast<std::int32_t>(params.Get(kParamDrawMode));
    // A draw mode with no row, anything but glue (2) or frame (1), leaves the record's previous
    // primary and secondary colours unchanged.
    for (const DrawModeColours& row : kDrawModeColours) {
        if (row.mode != data.drawMode) continue;
        data.drawModePrimary = row.primary;
        data.drawModeSecondary = row.secondary;
    }
}

/*
 * Builds the brush record the stroke rasterizer takes and compares two such records field by
 * field. ReadStrokeBrushParams fills a brush block by walking a table of member pointers, reads
 * the tool values through the same reader, and hands both to MakeStrokeBrushParams.
 * MakeStrokeBrushParams mostly scales percentages to fractions and copies the rest. operator!=
 * expands the field list macro into one test per field, so a field added to the list is compared
 * with no other change.
 */
#include "brush/StrokeRasterizeBrushParams.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Every field of the record in order, so comparison cannot miss one.
#define STROKE_PARAM_FIELDS(X)                                                                              \
    X(brushKind)                                                                                            \
    X(colorR)                                                                                               \
    X(colorG)                                                                                               \
    X(colorB) X(colorA) X(textureBrushUID) X(radius) X(hardness) X(hardnessRadius) X(minHardnessRadius)     \
        X(roundness) X(flow) X(angle) X(tint) X(spacing) X(pathAveraging) X(pathSmoothing) X(opacity)       \
            X(alpha) X(tintMode) X(hue) X(saturation) X(lightness) X(flipX) X(flipY) X(flipXJitter)         \
                X(flipYJitter) X(sizeControl) X(sizeFadeRange) X(sizeJitter) X(minimumSize) X(angleControl) \
                    X(angleFadeRange) X(angleJitter) X(opacityControl) X(opacityFadeRange) X(opacityJitter) \
                        X(minimumOpacity) X(scatterControl) X(scatterFadeRange) X(scatterAcross)            \
                            X(scatterAlong) X(minimumScatter) X(count) X(countControl) X(countFadeRange)    \
                                X(countJitter) X(minimumCount) X(hueJitter) X(saturationJitter)             \
                                    X(lightnessJitter) X(roundnessControl) X(roundnessFadeRange)            \
                                        X(roundnessJitter) X(roundnessBothAxes) X(minimumRoundness)         \
                                            X(drawMode) X(drawOperation)

// NaN compares unequal to everything, itself included, which is what the record wants.
template <class T>
bool Differ(T a, T b) {
    // Written as !(a == b) rather than a != b: a record holding a NaN field differs even from
    // itself.
    return !(a == b);
}

}  // namespace

// Returns at the first field that differs, in the order of the list.
bool StrokeRasterizeBrushParams::operator!=(const StrokeRasterizeBrushParams& o) const {
#define STROKE_PARAM_DIFFER(field) \
    if (Differ(field, o.field)) return true;
    STROKE_PARAM_FIELDS(STROKE_PARAM_DIFFER)
#undef STROKE_PARAM_DIFFER
    return false;
}

// Without withKind, brushKind and textureBrushUID keep the record's defaults. The texture UID is
// kept only for the texture kind, so a round brush carries 0.
StrokeRasterizeBrushParams MakeStrokeBrushParams(const tavrin::BrushBlock& b, const StrokeToolValues& tool,
                                                 bool withKind, std::int32_t brushKind,
                                                 std::uint64_t textureUID) {
    StrokeRasterizeBrushParams p;
    if (withKind) {
        p.brushKind = brushKind;
        p.textureBrushUID = brushKind == kBrushKindTexture ? textureUID : 0;
    }
    p.colorR = tool.colorR;
    p.colorG = tool.colorG;
    p.colorB = tool.colorB;
    // Alpha of the colour is fixed at 1; opacity, flow and alpha carry transparency instead.
    p.colorA = 1.0f;
    // Size is a diameter. For example, size 40 with hardness 50 gives radius 20, hardness 0.5 and
    // hardnessRadius 10.
    p.radius = b.size * 0.5f;
    p.hardness = b.hardness / 100.0f;
    p.hardnessRadius = p.hardness * p.radius;
    p.minHardnessRadius = kMinHardnessRadius;
    p.roundness = b.roundness / 100.0f;
    p.flow = tool.flowPercent / 100.0f;
    p.angle = b.angle;
    p.tint = b.tint / 100.0f;
    p.spacing = b.spacing;
    // Path smoothing acts as a switch: any positive value turns on both the fixed smoothing factor
    // and averaging. Zero or a negative value turns both off, which HandOver sees as pathSmoothing
    // == 0.
    const bool smoothing = tool.pathSmoothing > 0;
    p.pathAveraging = smoothing ? tool.pathAveragingPercent / 100.0f : 0.0f;
    p.pathSmoothing = smoothing ? kPathSmoothingFactor : 0.0f;
    p.opacity = tool.opacityPercent / 100.0f;
    p.alpha = b.alpha / 100.0f;
    p.tintMode = b.tintMode;
    // Hue goes from degrees to a fraction of a turn, e.g. 180 to 0.5.
    p.hue = b.hue / 360.0f;
    p.saturation = b.saturation / 100.0f;
    p.lightness = b.lightness / 100.0f;
    p.flipX = b.flipX;
    p.flipY = b.flipY;
    p.flipXJitter = b.flipXJitter;
    p.flipYJitter = b.flipYJitter;
    p.sizeControl = b.sizeControl;
    p.sizeFadeRange = b.sizeFade;
    p.sizeJitter = b.sizeJitter;
    p.minimumSize = b.minimumSize;
    p.angleControl = b.angleControl;
    p.angleFadeRange = b.angleFade;
    p.angleJitter = b.angleJitter;
    p.opacityControl = b.opacityControl;
    p.opacityFadeRange = b.opacityFade;
    p.opacityJitter = b.opacityJitter;
    p.minimumOpacity = b.minimumOpacity;
    p.scatterControl = b.scatterControl;
    p.scatterFadeRange = b.scatterFade;
    p.scatterAcross = b.scatterAcross;
    p.scatterAlong = b.scatterAlong;
    p.minimumScatter = b.minimumScatter;
    p.count = b.count;
    p.countControl = b.countControl;
    p.countFadeRange = b.countFade;
    p.countJitter = b.countJitter;
    p.minimumCount = b.minimumCount;
    p.hueJitter = b.hueJitter;
    p.saturationJitter = b.saturationJitter;
    p.lightnessJitter = b.lightnessJitter;
    p.roundnessControl = b.roundnessControl;
    p.roundnessFadeRange = b.roundnessFade;
    p.roundnessJitter = b.roundnessJitter;
    p.roundnessBothAxes = b.roundnessBothAxes;
    p.minimumRoundness = b.minimumRoundness;
    p.drawMode = tool.drawMode;
    p.drawOperation = tool.drawOperation;
    return p;
}

namespace {

std::int32_t Truncated(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace

StrokeRasterizeBrushParams ReadStrokeBrushParams(const BrushParamReader& read, bool withKind,
                                                 std::int32_t brushKind, std::uint64_t textureBrushUID) {
    StrokeToolValues tool;
    const std::array<float, 3> colour = read.colour(tavrin::kParamColor);
    tool.colorR = colour[0], tool.colorG = colour[1], tool.colorB = colour[2];
    tavrin::BrushBlock block;
    // Each row names a parameter position and either a float or an int member of the block; its
    // type picks which is written.
    for (const tavrin::BrushValueRow& row : tavrin::kBrushValueTable) {
        const double v = read.number(row.position);
        if (row.type == tavrin::BrushValueType::FLOAT)
            block.*row.floatMember = static_cast<float>(v);
        else
            block.*row.intMember = Truncated(v);
    }
    tool.opacityPercent = static_cast<float>(read.number(tavrin::kParamOpacity));
    tool.flowPercent = static_cast<float>(read.number(tavrin::kParamFlow));
    tool.pathSmoothing = static_cast<float>(read.number(tavrin::kParamPathSmoothing));
    tool.pathAveragingPercent = static_cast<float>(read.number(tavrin::kParamPathAveraging));
    tool.drawMode = Truncated(read.number(tavrin::kParamDrawMode));
    tool.drawOperation = Truncated(read.number(tavrin::kParamDrawOperation));
    return MakeStrokeBrushParams(block, tool, withKind, brushKind, textureBrushUID);
}

// The brush values with which one stroke is stamped: gathered once per stroke from the effect's
// parameters and compared to decide whether a new stamp is needed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "BrushValues.h"

/// Entries of every dynamics control popup, values 1 to 12.
enum BrushControl : std::int32_t {
    kControlNone = 1,
    kControlPenPressure,
    kControlInvertedPenPressure,
    kControlPenTilt,
    kControlInvertedPenTilt,
    kControlVelocity,
    kControlInvertedVelocity,
    kControlDirection,
    kControlInvertedDirection,
    kControlFadeIn,
    kControlFadeOut,
    kControlFadeLoop,
};

/// Where the stamp comes from (the render data's brush source kind).
enum BrushSourceKind : std::int32_t {
    kBrushKindParametric = 1,
    kBrushKindTexture = 2,
    kBrushKindClone = 3,
};

/// "Tint Mode" popup values.
enum TintMode : std::int32_t { kTintBlack = 1, kTintWhite = 2, kTintAll = 3 };

/// Path smoothing factor: one representable step below the float nearest to one third.
inline constexpr float kPathSmoothingFactor = 0.33333331f;
/// Lower bound of a stamp's hardness radius.
inline constexpr float kMinHardnessRadius = 0.001f;

struct StrokeRasterizeBrushParams {
    std::int32_t brushKind = kBrushKindParametric;
    float colorR = 0, colorG = 0, colorB = 0, colorA = 1;
    std::uint64_t textureBrushUID = 0;
    float radius = 0;
    float hardness = 0;
    float hardnessRadius = 0;
    float minHardnessRadius = kMinHardnessRadius;
    float roundness = 1;
    float flow = 1;
    float angle = 0;
    float tint = 0;
    float spacing = 1;
    float pathAveraging = 0;
    float pathSmoothing = 0;
    float opacity = 1;
    float alpha = 1;
    std::int32_t tintMode = kTintAll;
    float hue = 0;
    float saturation = 1;
    float lightness = 1;
    std::int32_t flipX = 0, flipY = 0;
    std::int32_t flipXJitter = 0, flipYJitter = 0;
    std::int32_t sizeControl = kControlNone, sizeFadeRange = 1;
    float sizeJitter = 0, minimumSize = 0;
    std::int32_t angleControl = kControlNone, angleFadeRange = 1;
    float angleJitter = 0;
    std::int32_t opacityControl = kControlNone, opacityFadeRange = 1;
    float opacityJitter = 0, minimumOpacity = 0;
    std::int32_t scatterControl = kControlNone, scatterFadeRange = 1;
    float scatterAcross = 0, scatterAlong = 0, minimumScatter = 0;
    std::int32_t count = 1, countControl = kControlNone, countFadeRange = 1;
    float countJitter = 0;
    std::int32_t minimumCount = 1;
    float hueJitter = 0, saturationJitter = 0, lightnessJitter = 0;
    std::int32_t roundnessControl = kControlNone, roundnessFadeRange = 1;
    float roundnessJitter = 0;
    std::int32_t roundnessBothAxes = 0;
    float minimumRoundness = 0;
    std::int32_t drawMode = 1;
    std::int32_t drawOperation = 1;

    /// True when any field differs; a NaN in a float field makes the records differ.
    bool operator!=(const StrokeRasterizeBrushParams& other) const;
    bool operator==(const StrokeRasterizeBrushParams& other) const { return !(*this != other); }
};

/// The effect parameters a stroke reads besides the 44 brush values, as the host gives them.
struct StrokeToolValues {
    float colorR = 0, colorG = 0, colorB = 0;
    float opacityPercent = 100;  ///< "Opacity"
    float flowPercent = 100;     ///< "Flow"
    float pathSmoothing = 0;     ///< "Path Smoothing" (on when above 0)
    float pathAveragingPercent = 0;
    std::int32_t drawMode = 1;
    std::int32_t drawOperation = 1;
};

/// The stroke's brush record from the 44 brush values and the tool values. Kind and texture brush are
/// written only with withKind (texture identifier only for the texture kind).
StrokeRasterizeBrushParams MakeStrokeBrushParams(const tavrin::BrushBlock& brush,
                                                 const StrokeToolValues& tool, bool withKind = false,
                                                 std::int32_t brushKind = kBrushKindParametric,
                                                 std::uint64_t textureBrushUID = 0);

/// Reads effect parameters by position (after the input layer) as the host gives them at the current time:
/// numbers as they stand (popups 1-based, sliders unscaled), the colour as red, green and blue in 0..1.
struct BrushParamReader {
    std::function<double(std::int32_t position)> number;
    std::function<std::array<float, 3>(std::int32_t position)> colour;
};

/// The stroke's brush record read from the effect's parameters, in the order of the record's sources:
/// "Color", the 44 brush values, then the tool values. Integers are the values truncated (a value that is
/// not a number reads as 0).
StrokeRasterizeBrushParams ReadStrokeBrushParams(const BrushParamReader& read, bool withKind = false,
                                                 std::int32_t brushKind = kBrushKindParametric,
                                                 std::uint64_t textureBrushUID = 0);

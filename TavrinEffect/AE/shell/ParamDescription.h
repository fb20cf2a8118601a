// A host-free description of one parameter definition: exactly the fields the effect fills in the
// host's definition, every other field zero. The host glue clears a definition, copies these fields
// into it (through ParamHostMapping.h) and appends it.
#pragma once

#include <cstdint>

#include "ParamTypes.h"

namespace tavrin {

/// Display flag of a float slider shown as a percentage (the host's value).
inline constexpr uint16_t kValueDisplayPercent = 1;
/// Curve tolerance of every float slider.
inline constexpr float kFloatSliderCurveTolerance = 0.05f;
/// Longest parameter name the host's definition holds, without the terminator.
inline constexpr int kMaxParamNameLength = 31;

struct FloatSliderDescription {
    double value = 0;
    double dephault = 0;
    float validMin = 0;
    float validMax = 0;
    float sliderMin = 0;
    float sliderMax = 0;
    float curveTolerance = 0;
    int16_t precision = 0;
    uint16_t displayFlags = 0;  // phase, exponent and fs_flags stay 0

    bool operator==(const FloatSliderDescription&) const = default;
};

struct SliderDescription {
    int32_t value = 0;
    int32_t validMin = 0;
    int32_t validMax = 0;
    int32_t sliderMin = 0;
    int32_t sliderMax = 0;
    int32_t dephault = 0;

    bool operator==(const SliderDescription&) const = default;
};

struct PopupDescription {
    int16_t numChoices = 0;
    int16_t dephault = 0;               // 1-based; the value is left 0
    const char* choiceNames = nullptr;  // "A|B|C", may name fewer than numChoices

    bool operator==(const PopupDescription&) const = default;
};

struct CheckboxDescription {
    int32_t value = 0;
    int32_t dephault = 0;
    const char* label = nullptr;

    bool operator==(const CheckboxDescription&) const = default;
};

struct ColorDescription {
    Rgba8 value;
    Rgba8 dephault;

    bool operator==(const ColorDescription&) const = default;
};

struct LayerDescription {
    bool defaultNone = false;  // true for every layer parameter: starts with no layer chosen

    bool operator==(const LayerDescription&) const = default;
};

struct ButtonDescription {
    const char* label = nullptr;

    bool operator==(const ButtonDescription&) const = default;
};

/// The default value and refcon are host objects: the glue makes the default with `makesDefault`
/// (ArbHandler::NONE: the base handler) and registers the `refcon` handler of the global data.
struct ArbitraryDescription {
    int32_t id = 0;
    ArbHandler makesDefault = ArbHandler::NONE;
    ArbHandler refcon = ArbHandler::NONE;

    bool operator==(const ArbitraryDescription&) const = default;
};

struct ParamDescription {
    ParamType type = ParamType::NO_DATA;
    int32_t id = 0;
    const char* name = "";  // never null; copied into the definition's name field
    UiFlag uiFlags = UiFlag::NONE;
    ParamFlag flags = ParamFlag::NONE;
    int16_t uiWidth = 0;
    int16_t uiHeight = 0;
    FloatSliderDescription floatSlider;
    SliderDescription slider;
    PopupDescription popup;
    CheckboxDescription checkbox;
    ColorDescription color;
    LayerDescription layer;
    ButtonDescription button;
    ArbitraryDescription arbitrary;
};

/// Turns a table row into its definition fields; only the member block of the row's type is filled.
/// Pure and thread-safe; the strings point at the table's constants.
ParamDescription DescribeParam(const ParamRow& row);

}  // namespace tavrin

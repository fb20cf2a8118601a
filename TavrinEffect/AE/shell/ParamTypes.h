// Vocabulary of the effect's parameter table: kinds, flags and one row per parameter.
// These enums are our own; ParamHostMapping.h turns them into the host's values.
#pragma once

#include <cstdint>

namespace tavrin {

/// Kind of an effect parameter, named after the host's parameter types.
enum class ParamType : uint8_t {
    LAYER,
    SLIDER,
    FLOAT_SLIDER,
    CHECKBOX,
    COLOR,
    POPUP,
    ARBITRARY_DATA,
    GROUP_START,
    GROUP_END,
    BUTTON,
    NO_DATA,
};

/// UI flags of a parameter, named after the host's UI flags; combine with |.
enum class UiFlag : uint32_t {
    NONE = 0,
    TOPIC = 1u << 0,
    CONTROL = 1u << 1,
    STD_CONTROL_ONLY = 1u << 2,
    NO_ECW_UI = 1u << 3,
    DONT_ERASE_CONTROL = 1u << 4,
    INVISIBLE = 1u << 5,
};

/// Parameter flags, named after the host's parameter flags; combine with |.
enum class ParamFlag : uint32_t {
    NONE = 0,
    CANNOT_TIME_VARY = 1u << 0,
    SUPERVISE = 1u << 1,
    COLLAPSE_TWIRLY = 1u << 2,
    EXCLUDE_FROM_HAVE_INPUTS_CHANGED = 1u << 3,
};

constexpr UiFlag operator|(UiFlag a, UiFlag b) {
    return UiFlag(uint32_t(a) | uint32_t(b));
}
constexpr ParamFlag operator|(ParamFlag a, ParamFlag b) {
    return ParamFlag(uint32_t(a) | uint32_t(b));
}
/// True when every bit of `flag` is set in `set`.
constexpr bool Has(UiFlag set, UiFlag flag) {
    return (uint32_t(set) & uint32_t(flag)) == uint32_t(flag);
}
constexpr bool Has(ParamFlag set, ParamFlag flag) {
    return (uint32_t(set) & uint32_t(flag)) == uint32_t(flag);
}

/// Which of the global data's arbitrary-data handlers plays a role for a parameter.
enum class ArbHandler : uint8_t {
    NONE,      ///< no handler: the base handler's default value
    KEYFRAME,  ///< TavrinPaintKeyframeArbHandler
    STATE,     ///< TavrinStateArbHandler
};

/// How a layer parameter starts out.
enum class LayerDefault : uint8_t { NONE };

struct ValueRange {
    double min = 0;
    double max = 0;
};

struct Rgba8 {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    bool operator==(const Rgba8&) const = default;
};

/// One row of the effect's parameter table. Fields that the row's type does not use stay zero.
struct ParamRow {
    int32_t position = 0;  ///< index after the input layer, 1 to 117
    int32_t id = 0;        ///< disk ID stored in projects
    ParamType type = ParamType::NO_DATA;
    const char* name = "";
    ValueRange valid;                          ///< sliders
    ValueRange slider;                         ///< sliders
    double defaultValue = 0;                   ///< sliders, checkboxes (0/1), popups (1-based)
    int16_t precision = 0;                     ///< float sliders: decimals shown
    bool percent = false;                      ///< float sliders: shown as a percentage
    const char* choices = nullptr;             ///< popups: "A|B|C"
    int16_t numChoices = 0;                    ///< popups: may exceed the named choices
    const char* label = nullptr;               ///< checkboxes and buttons
    Rgba8 color;                               ///< colours
    int32_t arbId = 0;                         ///< arbitrary data: ID passed back in callbacks
    ArbHandler arbDefault = ArbHandler::NONE;  ///< arbitrary data: handler that makes the default
    ArbHandler arbRefcon = ArbHandler::NONE;   ///< arbitrary data: handler registered as refcon
    int16_t uiWidth = 0;
    int16_t uiHeight = 0;
    UiFlag uiFlags = UiFlag::NONE;
    ParamFlag flags = ParamFlag::NONE;
};

}  // namespace tavrin

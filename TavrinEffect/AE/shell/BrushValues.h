// The 44 brush values that every brush remembers per tool family: one table that gives each value
// its field in a `BrushParams` block, its effect parameter, its key in the panel's and the brush
// converter's JSON, how that key's text converts, and its defaults. The block's fields, the
// stored word order and the table rows all come from the one list below, so they cannot drift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ParamPositions.h"
#include "ParamTable.h"
#include "ParamTypes.h"

namespace tavrin {

/// How the text of a panel or converter JSON key becomes a number.
enum class BrushKeyConversion : uint8_t {
    INT,      ///< C atoi: leading blanks, optional sign, digits; "12.7" gives 12, no digits give 0
    CONTROL,  ///< a dynamics word ("Pen Pressure", "Fade In", ...) to the popup's item 1..12
    TINT,     ///< "Tint White" 2, "Tint All" or empty 3, anything else 1 (Tint Black)
};

/// Storage type of one block field: four bytes each way.
enum class BrushValueType : uint8_t { FLOAT, INT };

// The list: field, storage type (F float, I int32), effect parameter, JSON key, key conversion,
// default when a panel reply leaves the key empty, default of a new record. Order is the field
// order of a block and of the stored words; never reorder, it is in every saved project.
// clang-format off
#define TAVRIN_BRUSH_VALUES(X) \
    X(size,              F, kParamSize,                    "BrushTipShape_Size",                    INT,     66,  30) \
    X(hardness,          F, kParamHardness,                "BrushTipShape_Hardness",                INT,     100, 66) \
    X(roundness,         F, kParamRoundness,               "BrushTipShape_Roundness",               INT,     100, 100) \
    X(tint,              F, kParamTint,                    "ColorDynamics_TintAmount",              INT,     100, 0) \
    X(tintMode,          I, kParamTintMode,                "ColorDynamics_TintMode",                TINT,    3,   3) \
    X(angle,             F, kParamAngle,                   "BrushTipShape_Angle",                   INT,     0,   0) \
    X(spacing,           F, kParamSpacing,                 "BrushTipShape_Spacing",                 INT,     1,   1) \
    X(alpha,             F, kParamAlpha,                   "Transfer_Opacity",                      INT,     100, 100) \
    X(flipX,             I, kParamFlipX,                   "BrushTipShape_FlipX",                   INT,     0,   0) \
    X(flipY,             I, kParamFlipY,                   "BrushTipShape_FlipY",                   INT,     0,   0) \
    X(flipXJitter,       I, kParamFlipXJitter,             "ShapeDynamics_FlipXJitter",             INT,     0,   0) \
    X(flipYJitter,       I, kParamFlipYJitter,             "ShapeDynamics_FlipYJitter",             INT,     0,   0) \
    X(sizeControl,       I, kParamSizeControl,             "ShapeDynamics_SizeControl",             CONTROL, 1,   2) \
    X(sizeFade,          I, kParamSizeFadeRange,           "ShapeDynamics_SizeFade",                INT,     1,   10) \
    X(sizeJitter,        F, kParamSizeJitter,              "ShapeDynamics_SizeJitter",              INT,     0,   0) \
    X(minimumSize,       F, kParamMinimumSize,             "ShapeDynamics_MinimumDiameter",         INT,     1,   0) \
    X(angleControl,      I, kParamAngleControl,            "ShapeDynamics_AngleControl",            CONTROL, 1,   1) \
    X(angleFade,         I, kParamAngleFadeRange,          "ShapeDynamics_AngleFade",               INT,     1,   10) \
    X(angleJitter,       F, kParamAngleJitter,             "ShapeDynamics_AngleJitter",             INT,     0,   0) \
    X(opacityControl,    I, kParamOpacityControl,          "Transfer_OpacityControl",               CONTROL, 1,   1) \
    X(opacityFade,       I, kParamOpacityFadeRange,        "Transfer_OpacityFade",                  INT,     1,   10) \
    X(opacityJitter,     F, kParamOpacityJitter,           "Transfer_OpacityJitter",                INT,     0,   0) \
    X(minimumOpacity,    F, kParamMinimumOpacity,          "Transfer_MinimumOpacity",               INT,     0,   0) \
    X(scatterControl,    I, kParamScatterControl,          "Scattering_ScatterControl",             CONTROL, 1,   1) \
    X(scatterFade,       I, kParamScatterFadeRange,        "Scattering_ScatterFade",                INT,     1,   10) \
    X(scatterAcross,     F, kParamScatterAcrossAxis,       "Scattering_ScatterAcrossAxis",          INT,     0,   0) \
    X(scatterAlong,      F, kParamScatterAlongAxis,        "Scattering_ScatterAlongAxis",           INT,     0,   0) \
    X(minimumScatter,    F, kParamMinimumScatter,          "Scattering_MinimumScatter",             INT,     0,   0) \
    X(count,             I, kParamScatterCount,            "Scattering_Count",                      INT,     1,   1) \
    X(countControl,      I, kParamCountControl,            "Scattering_CountControl",               CONTROL, 1,   1) \
    X(countFade,         I, kParamCountFadeRange,          "Scattering_CountFade",                  INT,     1,   10) \
    X(countJitter,       F, kParamCountJitter,             "Scattering_CountJitter",                INT,     0,   0) \
    X(minimumCount,      I, kParamMinimumCount,            "Scattering_MinimumCount",               INT,     1,   1) \
    X(hue,               F, kParamHue,                     "ColorDynamics_Hue",                     INT,     0,   0) \
    X(saturation,        F, kParamSaturation,              "ColorDynamics_Saturation",              INT,     100, 100) \
    X(lightness,         F, kParamLightness,               "ColorDynamics_Lightness",               INT,     100, 100) \
    X(hueJitter,         F, kParamHueJitter,               "ColorDynamics_HueJitter",               INT,     0,   0) \
    X(saturationJitter,  F, kParamSaturationJitter,        "ColorDynamics_SaturationJitter",        INT,     0,   0) \
    X(lightnessJitter,   F, kParamLightnessJitter,         "ColorDynamics_LightnessJitter",         INT,     0,   0) \
    X(roundnessControl,  I, kParamRoundnessControl,        "ShapeDynamics_RoundnessControl",        CONTROL, 1,   1) \
    X(roundnessFade,     I, kParamRoundnessFadeRange,      "ShapeDynamics_RoundnessFade",           INT,     1,   10) \
    X(roundnessJitter,   F, kParamRoundnessJitter,         "ShapeDynamics_RoundnessJitter",         INT,     0,   0) \
    X(roundnessBothAxes, I, kParamRoundnessJitterBothAxes, "ShapeDynamics_RoundnessJitterBothAxes", INT,     0,   0) \
    X(minimumRoundness,  F, kParamMinimumRoundness,        "ShapeDynamics_MinimumRoundness",        INT,     0,   0)
// clang-format on

#define TAVRIN_BRUSH_CTYPE_F float
#define TAVRIN_BRUSH_CTYPE_I int32_t

/// Index of a value in a block (0..43): also its word number in stored data.
enum class BrushValue : int32_t {
#define TAVRIN_BRUSH_ENUM(field, type, position, key, conversion, replyDefault, recordDefault) field,
    TAVRIN_BRUSH_VALUES(TAVRIN_BRUSH_ENUM)
#undef TAVRIN_BRUSH_ENUM
};

inline constexpr int32_t kBrushValueCount = 44;
inline constexpr int32_t kBrushBlockBytes = kBrushValueCount * 4;

/// Which block of a record a tool family uses (the render data's `brushBlockIndex`).
enum BrushSlot : int32_t {
    kBrushSlotPaint = 0,       ///< painting
    kBrushSlotEraseMatte = 1,  ///< frame erase and matte
    kBrushSlotGlue = 2,        ///< glue drawing and un-painting
};
inline constexpr int32_t kBrushSlotCount = 3;

/// One block of 44 brush values; a new block holds the defaults of a new record.
struct BrushBlock {
#define TAVRIN_BRUSH_FIELD(field, type, position, key, conversion, replyDefault, recordDefault) \
    TAVRIN_BRUSH_CTYPE_##type field = recordDefault;
    TAVRIN_BRUSH_VALUES(TAVRIN_BRUSH_FIELD)
#undef TAVRIN_BRUSH_FIELD

    bool operator==(const BrushBlock&) const = default;
};

static_assert(sizeof(BrushBlock) == kBrushBlockBytes, "a block is 44 four-byte values without padding");
#define TAVRIN_BRUSH_OFFSET(field, type, position, key, conversion, replyDefault, recordDefault) \
    static_assert(offsetof(BrushBlock, field) == 4 * size_t(BrushValue::field), #field " out of place");
TAVRIN_BRUSH_VALUES(TAVRIN_BRUSH_OFFSET)
#undef TAVRIN_BRUSH_OFFSET

/// One row of the brush value table.
struct BrushValueRow {
    BrushValue value;
    const char* field;  ///< the block field's name
    BrushValueType type;
    float BrushBlock::*floatMember;  ///< set when `type` is FLOAT
    int32_t BrushBlock::*intMember;  ///< set when `type` is INT
    int32_t position;                ///< the effect parameter the value mirrors
    const char* key;                 ///< JSON key of the panel reply and the converter's files
    BrushKeyConversion conversion;
    double replyDefault;   ///< applied when a panel reply leaves the key empty
    double recordDefault;  ///< value of a new `BrushParams` record
};

#define TAVRIN_BRUSH_MEMBERS_F(field) BrushValueType::FLOAT, &BrushBlock::field, nullptr
#define TAVRIN_BRUSH_MEMBERS_I(field) BrushValueType::INT, nullptr, &BrushBlock::field

// clang-format off
inline constexpr std::array<BrushValueRow, kBrushValueCount> kBrushValueTable = {{
#define TAVRIN_BRUSH_ROW(field, type, position, key, conversion, replyDefault, recordDefault) \
    {BrushValue::field, #field, TAVRIN_BRUSH_MEMBERS_##type(field), position, key, \
     BrushKeyConversion::conversion, replyDefault, recordDefault},
    TAVRIN_BRUSH_VALUES(TAVRIN_BRUSH_ROW)
#undef TAVRIN_BRUSH_ROW
}};
// clang-format on

#undef TAVRIN_BRUSH_MEMBERS_F
#undef TAVRIN_BRUSH_MEMBERS_I

/// The order in which a panel reply's keys are applied (after the three "Main_" keys).
inline constexpr std::array<BrushValue, kBrushValueCount> kBrushReplyOrder = {
    BrushValue::size,
    BrushValue::flipX,
    BrushValue::flipY,
    BrushValue::angle,
    BrushValue::roundness,
    BrushValue::hardness,
    BrushValue::spacing,
    BrushValue::sizeJitter,
    BrushValue::sizeControl,
    BrushValue::angleControl,
    BrushValue::roundnessControl,
    BrushValue::scatterControl,
    BrushValue::countControl,
    BrushValue::opacityControl,
    BrushValue::sizeFade,
    BrushValue::minimumSize,
    BrushValue::angleJitter,
    BrushValue::angleFade,
    BrushValue::roundnessJitter,
    BrushValue::roundnessFade,
    BrushValue::minimumRoundness,
    BrushValue::roundnessBothAxes,
    BrushValue::flipXJitter,
    BrushValue::flipYJitter,
    BrushValue::scatterAcross,
    BrushValue::scatterAlong,
    BrushValue::scatterFade,
    BrushValue::minimumScatter,
    BrushValue::count,
    BrushValue::countJitter,
    BrushValue::countFade,
    BrushValue::minimumCount,
    BrushValue::tintMode,
    BrushValue::tint,
    BrushValue::hue,
    BrushValue::hueJitter,
    BrushValue::saturation,
    BrushValue::saturationJitter,
    BrushValue::lightness,
    BrushValue::lightnessJitter,
    BrushValue::alpha,
    BrushValue::opacityJitter,
    BrushValue::opacityFade,
    BrushValue::minimumOpacity,
};

/// The panel's keys that set effect parameters but no block value; applied first, and only when
/// their value is not empty.
struct PanelMainKey {
    const char* key;
    int32_t position;
};
inline constexpr char kPanelKeyOpacity[] = "Main_Opacity";
inline constexpr char kPanelKeyFlow[] = "Main_Flow";
inline constexpr char kPanelKeyShowBrushInCursor[] = "Main_ShowBrushInCursor";
inline constexpr std::array<PanelMainKey, 3> kPanelMainKeys = {{
    {kPanelKeyOpacity, kParamOpacity},
    {kPanelKeyFlow, kParamFlow},
    {kPanelKeyShowBrushInCursor, kParamShowBrushInCursor},
}};

/// The table row of a value. Thread-safe (constant data).
constexpr const BrushValueRow& BrushValueRowOf(BrushValue value) {
    return kBrushValueTable[size_t(value)];
}

/// The valid range of the parameter at `position`: the valid range of a slider, 1 to the item count
/// of a popup, 0 to 1 of a checkbox.
constexpr ValueRange ParamValueRange(int32_t position) {
    const ParamRow& param = *FindParamRow(position);
    switch (param.type) {
        case ParamType::POPUP:
            return {1, double(param.numChoices)};
        case ParamType::CHECKBOX:
            return {0, 1};
        default:
            return param.valid;
    }
}

/// The valid range of a value: that of its parameter.
constexpr ValueRange BrushValueRange(const BrushValueRow& row) {
    return ParamValueRange(row.position);
}

/// The number a key's text stands for under `conversion` (INT: "45.9" gives 45, "-3" gives -3,
/// letters give 0, beyond the int32 range the nearest limit; CONTROL: an unknown or empty word
/// gives 1, None; TINT: an empty text gives 3). Words are matched exactly, case included.
/// Thread-safe.
int32_t ConvertBrushKeyText(BrushKeyConversion conversion, std::string_view text);

/// Reads a value as a number. Thread-safe for distinct blocks.
double GetBrushValue(const BrushBlock& block, BrushValue value);

/// Stores a number: a float field takes it as a float, an integer field truncated toward zero
/// (clamped to the int32 range; not-a-number gives 0).
void SetBrushValue(BrushBlock& block, BrushValue value, double number);

/// The stored four-byte word of a value (float bits or two's-complement integer).
uint32_t GetBrushWord(const BrushBlock& block, BrushValue value);

/// Sets a value from its stored four-byte word.
void SetBrushWord(BrushBlock& block, BrushValue value, uint32_t word);

}  // namespace tavrin

// The effect's 117 parameters after the input layer, in position order: one constexpr table that
// parameter setup, the readers of parameters and the tests loop over.
#pragma once

#include <array>
#include <cstdint>

#include "ParamNames.h"
#include "ParamPositions.h"
#include "ParamTypes.h"

namespace tavrin {

namespace param_rows {

// Builders that keep each table row on one line and leave unused fields zero.
constexpr ParamRow Row(int32_t position, int32_t id, ParamType type, const char* name, UiFlag ui,
                       ParamFlag flags) {
    // Row sets only the fields every type shares. The builders below start from it and set their
    // own fields, so any field a builder leaves alone keeps the zero or null default from
    // ParamRow's member initialisers.
    ParamRow row;
    row.position = position;
    row.id = id;
    row.type = type;
    row.name = name;
    row.uiFlags = ui;
    row.flags = flags;
    return row;
}

// A default-constructed UiSize ({}) gives a 0x0 custom UI area, as the stroke identifier row
// passes.
struct UiSize {
    int16_t width = 0;
    int16_t height = 0;
};

// Takes the row by value and returns the changed copy, so it can wrap a Row call inside a single
// constexpr expression.
constexpr ParamRow WithCustomUi(ParamRow row, UiSize size) {
    row.uiWidth = size.width;
    row.uiHeight = size.height;
    return row;
}

// NoData is the only builder that takes a caller-chosen UI size. Every NoData row passes
// kNoticeUi, kGalleryUi or an empty size. Its parameter flags default to NONE, and only the second
// paint-tools gallery overrides them with kCollapsed.
constexpr ParamRow NoData(int32_t position, int32_t id, const char* name, UiSize size, UiFlag ui,
                          ParamFlag flags = ParamFlag::NONE) {
    return WithCustomUi(Row(position, id, ParamType::NO_DATA, name, ui, flags), size);
}

// A group start never gets UI flags; only its name and parameter flags vary, and most groups in
// the table pass kCollapsed.
constexpr ParamRow GroupStart(int32_t position, int32_t id, const char* name, ParamFlag flags) {
    return Row(position, id, ParamType::GROUP_START, name, UiFlag::NONE, flags);
}

// A group end carries no name of its own (kNameNone). Its flags default to NONE, and only the
// utilities group end passes kCollapsed.
constexpr ParamRow GroupEnd(int32_t position, int32_t id, ParamFlag flags = ParamFlag::NONE) {
    return Row(position, id, ParamType::GROUP_END, kNameNone, UiFlag::NONE, flags);
}

// The on/off default is stored in the shared double defaultValue as 1 or 0, the 0/1 form ParamRow
// documents for checkboxes.
constexpr ParamRow Checkbox(int32_t position, int32_t id, const char* name, bool on, const char* label,
                            UiFlag ui, ParamFlag flags) {
    ParamRow row = Row(position, id, ParamType::CHECKBOX, name, ui, flags);
    row.defaultValue = on ? 1 : 0;
    row.label = label;
    return row;
}

// defaultChoice is 1-based, and numChoices is given apart from the "A|B|C" string because it may
// exceed the named choices. For example, the draw-mode row has 4 choices with choice 1 as its
// default.
constexpr ParamRow Popup(int32_t position, int32_t id, const char* name, const char* choices,
                         int16_t numChoices, int16_t defaultChoice, UiFlag ui, ParamFlag flags) {
    ParamRow row = Row(position, id, ParamType::POPUP, name, ui, flags);
    row.choices = choices;
    row.numChoices = numChoices;
    row.defaultValue = defaultChoice;
    return row;
}

// Only the colour field is type-specific; it serves as the default colour, for example
// 255,255,255,255 for the brush colour row.
constexpr ParamRow Color(int32_t position, int32_t id, const char* name, Rgba8 color, UiFlag ui,
                         ParamFlag flags) {
    ParamRow row = Row(position, id, ParamType::COLOR, name, ui, flags);
    row.color = color;
    return row;
}

// The integer slider builder takes no UI or parameter flags, so every such row has NONE for both.
// Its precision and percent stay zero, and its default still goes through the double defaultValue.
constexpr ParamRow Slider(int32_t position, int32_t id, const char* name, ValueRange valid, ValueRange slider,
                          double defaultValue) {
    ParamRow row = Row(position, id, ParamType::SLIDER, name, UiFlag::NONE, ParamFlag::NONE);
    row.valid = valid;
    row.slider = slider;
    row.defaultValue = defaultValue;
    return row;
}

// A bool-backed enum, so table rows read kPct or kNum instead of a bare true or false.
enum class Display : bool { NUMBER = false, PERCENT = true };

// The valid and slider ranges are independent. For example, the Size row accepts 1..1000 but its
// slider spans 1..500, with default 30, precision 0 and plain-number display. percent becomes true
// only for Display::PERCENT.
constexpr ParamRow FloatSlider(int32_t position, int32_t id, const char* name, ValueRange valid,
                               ValueRange slider, double defaultValue, int16_t precision, Display display,
                               UiFlag ui, ParamFlag flags) {
    ParamRow row = Row(position, id, ParamType::FLOAT_SLIDER, name, ui, flags);
    row.valid = valid;
    row.slider = slider;
    row.defaultValue = defaultValue;
    row.precision = precision;
    row.percent = display == Display::PERCENT;
    return row;
}

// Layer rows set no default and no flags of any kind; the row holds only position, ID, type and
// name.
constexpr ParamRow Layer(int32_t position, int32_t id, const char* name) {
    return Row(position, id, ParamType::LAYER, name, UiFlag::NONE, ParamFlag::NONE);
}

// A button gets no UI flags. The table's buttons all pass SUPERVISE and share one label.
constexpr ParamRow Button(int32_t position, int32_t id, const char* name, const char* label,
                          ParamFlag flags) {
    ParamRow row = Row(position, id, ParamType::BUTTON, name, UiFlag::NONE, flags);
    row.label = label;
    return row;
}

// The arbitrary-data ID equals the disk ID for every such parameter.
constexpr ParamRow Arbitrary(int32_t position, int32_t id, const char* name, ArbHandler makesDefault,
                             ArbHandler refcon, UiFlag ui, ParamFlag flags) {
    // Every arbitrary-data row gets a fixed 100x100 custom UI size, whatever its UI flags. The two
    // handler roles are kept apart: the keyframe rows register KEYFRAME as refcon but leave the
    // default to NONE, while the state rows use STATE for both.
    ParamRow row = WithCustomUi(Row(position, id, ParamType::ARBITRARY_DATA, name, ui, flags), {100, 100});
    row.arbId = id;
    row.arbDefault = makesDefault;
    row.arbRefcon = refcon;
    return row;
}

// Short aliases that let each row of the table below fit on one line.
inline constexpr UiFlag kNoUi = UiFlag::NONE;
inline constexpr UiFlag kStd = UiFlag::STD_CONTROL_ONLY;
inline constexpr UiFlag kHidden = UiFlag::INVISIBLE;
inline constexpr UiFlag kNoEcw = UiFlag::NO_ECW_UI;
// The full custom-UI combination. The error and new-version notices add kHidden on top of it, and
// the frame location notice uses it alone.
inline constexpr UiFlag kCustomUi = UiFlag::TOPIC | UiFlag::CONTROL | UiFlag::DONT_ERASE_CONTROL;
inline constexpr ParamFlag kNone = ParamFlag::NONE;
// Used on most group starts, on one gallery and, as an exception, on the utilities group end.
inline constexpr ParamFlag kCollapsed = ParamFlag::COLLAPSE_TWIRLY;
// Brush and tool values: one value for the whole layer, changes reach the effect at once.
inline constexpr ParamFlag kLive = ParamFlag::CANNOT_TIME_VARY | ParamFlag::SUPERVISE;
// Display aliases for the FloatSlider rows.
inline constexpr Display kPct = Display::PERCENT;
inline constexpr Display kNum = Display::NUMBER;
// Shared ranges, usually passed as both the valid and the slider range of a row.
inline constexpr ValueRange k0to100{0, 100};
inline constexpr ValueRange k1to100{1, 100};
inline constexpr ValueRange k0to1000{0, 1000};
inline constexpr ValueRange k1to16{1, 16};
inline constexpr ValueRange k0to10{0, 10};
inline constexpr ValueRange kPlusMinus180{-180, 180};
// Notice rows and the two paint-tools galleries share the 245 width and differ only in height (20
// versus 70).
inline constexpr UiSize kNoticeUi{245, 20};
inline constexpr UiSize kGalleryUi{245, 70};

}  // namespace param_rows

// clang-format off
inline constexpr std::array<ParamRow, kEffectParamCount> kEffectParamTable = [] {
    using namespace param_rows;
    // The lambda builds the whole array at compile time. Rows must be listed in position order,
    // because ParamTableIsInPositionOrder requires index i to hold position i + 1. Too many
    // initialisers fail to compile, and too few leave trailing default rows with position 0, which
    // the order check then rejects.
    return std::array<ParamRow, kEffectParamCount>{
    NoData(kParamError, 73, kNameError, kNoticeUi, kCustomUi | kHidden),
    NoData(kParamNewVersionNotification, 72, kNameNewVersionNotification, kNoticeUi, kCustomUi | kHidden),
    NoData(kParamFrameLocation, 61, kNameFrameLocation, kNoticeUi, kCustomUi),
    Checkbox(kParamPaintOnTransparent, 8, kNamePaintOnTransparent, true, kLabelBlank, kNoUi, kNone),
    Arbitrary(kParamPaintKeyframes, 57, kNamePaintKeyframes, ArbHandler::NONE, ArbHandler::KEYFRAME, UiFlag::TOPIC, kNone),
    Arbitrary(kParamFillKeyframes, 112, kNameFillKeyframes, ArbHandler::NONE, ArbHandler::KEYFRAME, UiFlag::TOPIC, kNone),
    NoData(kParamPaintTools, 1, kNamePaintTools, kGalleryUi, kCustomUi),
    NoData(kParamGlimmetPaintTools, 2, kNameGlimmetPaintTools, kGalleryUi, kCustomUi, kCollapsed),
    Popup(kParamDrawMode, 7, kNameDrawMode, kChoicesDrawMode, 4, 1, kStd, kLive),
    Popup(kParamDrawOperation, 10, kNameDrawOperation, kChoicesDrawOperation, 9, 1, kStd, kLive),
    Color(kParamColor, 4, kNameColor, {255, 255, 255, 255}, kStd | kNoEcw, kLive),
    GroupStart(kParamBrushGroup, 11, kNameBrush, kNone),
    Checkbox(kParamShowBrushInCursor, 63, kNameShowBrushInCursor, true, kLabelBlank, kNoUi, kLive),
    FloatSlider(kParamQueryS2P, 107, kNameQueryS2P, k0to100, k0to100, 100, 1, kPct, kHidden, kLive),
    FloatSlider(kParamQueryP2S, 108, kNameQueryP2S, k0to100, k0to100, 100, 1, kPct, kHidden, kLive),
    FloatSlider(kParamOpacity, 56, kNameOpacity, k0to100, k0to100, 100, 1, kPct, kNoUi, kLive),
    FloatSlider(kParamFlow, 9, kNameFlow, k0to100, k0to100, 100, 1, kPct, kNoUi, kLive),
    FloatSlider(kParamSize, 5, kNameSize, {1, 1000}, {1, 500}, 30, 0, kNum, kStd, kLive),
    FloatSlider(kParamAngle, 17, kNameAngle, kPlusMinus180, kPlusMinus180, 0, 1, kNum, kStd, kLive),
    FloatSlider(kParamRoundness, 16, kNameRoundness, k0to100, k0to100, 100, 1, kPct, kStd, kLive),
    FloatSlider(kParamHardness, 6, kNameHardness, k0to100, k0to100, 66, 1, kPct, kStd, kLive),
    FloatSlider(kParamSpacing, 14, kNameSpacing, {0.1, 100}, {0.1, 100}, 1, 1, kPct, kStd, kLive),
    FloatSlider(kParamAlpha, 65, kNameAlpha, k0to100, k0to100, 100, 1, kPct, kStd, kLive),
    Checkbox(kParamFlipX, 89, kNameFlipX, false, kLabelEmpty, kStd, kLive),
    Checkbox(kParamFlipY, 90, kNameFlipY, false, kLabelEmpty, kStd, kLive),
    FloatSlider(kParamTint, 60, kNameTint, k0to100, k0to100, 0, 1, kPct, kStd, kLive),
    Popup(kParamTintMode, 67, kNameTintMode, kChoicesTintMode, 3, 3, kStd, kLive),
    FloatSlider(kParamHue, 81, kNameHue, kPlusMinus180, kPlusMinus180, 0, 1, kNum, kNoUi, kLive),
    FloatSlider(kParamSaturation, 82, kNameSaturation, {0, 200}, {0, 200}, 100, 1, kPct, kNoUi, kLive),
    FloatSlider(kParamLightness, 83, kNameLightness, {0, 200}, {0, 200}, 100, 1, kPct, kNoUi, kLive),
    GroupStart(kParamDynamicsGroup, 18, kNameDynamics, kCollapsed),
    FloatSlider(kParamHueJitter, 84, kNameHueJitter, k0to100, k0to100, 0, 1, kPct, kStd, kLive),
    FloatSlider(kParamSaturationJitter, 85, kNameSaturationJitter, k0to100, k0to100, 0, 1, kPct, kStd, kLive),
    FloatSlider(kParamLightnessJitter, 86, kNameLightnessJitter, k0to100, k0to100, 0, 1, kPct, kStd, kLive),
    Checkbox(kParamFlipXJitter, 104, kNameFlipXJitter, false, kLabelEmpty, kStd, kLive),
    Checkbox(kParamFlipYJitter, 105, kNameFlipYJitter, false, kLabelEmpty, kStd, kLive),
    Popup(kParamSizeControl, 19, kNameSizeControl, kChoicesDynamicsControl, 12, 2, kStd, kLive),
    FloatSlider(kParamSizeJitter, 74, kNameSizeJitter, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamSizeFadeRange, 99, kNameSizeFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    FloatSlider(kParamMinimumSize, 20, kNameMinimumSize, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    Popup(kParamAngleControl, 21, kNameAngleControl, kChoicesDynamicsControl, 12, 1, kStd, kLive),
    FloatSlider(kParamAngleJitter, 75, kNameAngleJitter, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamAngleFadeRange, 100, kNameAngleFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    Popup(kParamOpacityControl, 22, kNameOpacityControl, kChoicesDynamicsControl, 12, 1, kStd, kLive),
    FloatSlider(kParamOpacityJitter, 76, kNameOpacityJitter, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamOpacityFadeRange, 98, kNameOpacityFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    FloatSlider(kParamMinimumOpacity, 94, kNameMinimumOpacity, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    Popup(kParamScatterControl, 92, kNameScatterControl, kChoicesDynamicsControl, 12, 1, kStd, kLive),
    FloatSlider(kParamScatterAcrossAxis, 77, kNameScatterAcrossAxis, k0to1000, k0to1000, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamScatterAlongAxis, 78, kNameScatterAlongAxis, k0to1000, k0to1000, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamScatterFadeRange, 102, kNameScatterFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    FloatSlider(kParamMinimumScatter, 96, kNameMinimumScatter, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamScatterCount, 79, kNameCount, k1to16, k1to16, 1, 0, kNum, kStd, kLive),
    Popup(kParamCountControl, 93, kNameCountControl, kChoicesDynamicsControl, 12, 1, kStd, kLive),
    FloatSlider(kParamCountJitter, 80, kNameCountJitter, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    FloatSlider(kParamCountFadeRange, 103, kNameCountFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    FloatSlider(kParamMinimumCount, 97, kNameMinimumCount, k1to16, k1to16, 1, 0, kNum, kStd, kLive),
    Popup(kParamRoundnessControl, 91, kNameRoundnessControl, kChoicesDynamicsControl, 12, 1, kStd, kLive),
    FloatSlider(kParamRoundnessJitter, 87, kNameRoundnessJitter, k0to100, k0to100, 0, 1, kNum, kStd, kLive),
    Checkbox(kParamRoundnessJitterBothAxes, 88, kNameRoundnessJitterBothAxes, false, kLabelEmpty, kStd, kLive),
    FloatSlider(kParamRoundnessFadeRange, 101, kNameRoundnessFadeRange, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    FloatSlider(kParamMinimumRoundness, 95, kNameMinimumRoundness, k0to100, k0to100, 0, 2, kPct, kStd, kLive),
    GroupEnd(kParamDynamicsGroupEnd, 23),
    FloatSlider(kParamBrushes, 24, kNameBrushes, k1to100, k1to100, 10, 0, kNum, kStd, kLive),
    GroupEnd(kParamBrushGroupEnd, 12),
    GroupStart(kParamOnionSkinGroup, 26, kNameOnionSkin, kCollapsed),
    Checkbox(kParamOnionEnable, 27, kNameEnable, false, kLabelBlank, kNoUi, kLive),
    Popup(kParamOnionBlend, 29, kNameBlend, kChoicesOnionBlend, 2, 1, kNoUi, kNone),
    Popup(kParamOnionOrder, 28, kNameOrder, kChoicesOnionOrder, 3, 1, kNoUi, kNone),
    // The default lies below the valid minimum on purpose; the host holds the value at 1.
    Slider(kParamOnionFrameStep, 30, kNameFrameStep, {1, 10}, {1, 10}, 0),
    GroupStart(kParamPastFramesGroup, 31, kNamePastFrames, kCollapsed),
    Slider(kParamPastFrames, 32, kNameFrames, k0to10, k0to10, 1),
    FloatSlider(kParamPastNearOpacity, 33, kNameNearOpacity, k0to100, k0to100, 75, 0, kPct, kNoUi, kNone),
    FloatSlider(kParamPastFarOpacity, 34, kNameFarOpacity, k0to100, k0to100, 10, 0, kPct, kNoUi, kNone),
    Color(kParamPastTint, 35, kNameTint, {255, 128, 64, 255}, kNoUi, kNone),
    FloatSlider(kParamPastTintAmount, 36, kNameTintAmount, k0to100, k0to100, 100, 0, kPct, kNoUi, kNone),
    GroupEnd(kParamPastFramesGroupEnd, 37),
    GroupStart(kParamFutureFramesGroup, 38, kNameFutureFrames, kCollapsed),
    Slider(kParamFutureFrames, 39, kNameFrames, k0to10, k0to10, 1),
    FloatSlider(kParamFutureNearOpacity, 40, kNameNearOpacity, k0to100, k0to100, 75, 0, kPct, kNoUi, kNone),
    FloatSlider(kParamFutureFarOpacity, 41, kNameFarOpacity, k0to100, k0to100, 10, 0, kPct, kNoUi, kNone),
    Color(kParamFutureTint, 42, kNameTint, {64, 128, 255, 255}, kNoUi, kNone),
    FloatSlider(kParamFutureTintAmount, 43, kNameTintAmount, k0to100, k0to100, 100, 0, kPct, kNoUi, kNone),
    GroupEnd(kParamFutureFramesGroupEnd, 44),
    GroupStart(kParamCurrentFrameGroup, 45, kNameCurrentFrame, kCollapsed),
    FloatSlider(kParamCurrentOpacity, 46, kNameOpacity, k0to100, k0to100, 100, 0, kPct, kNoUi, kNone),
    Color(kParamCurrentTint, 47, kNameTint, {128, 255, 128, 255}, kNoUi, kNone),
    FloatSlider(kParamCurrentTintAmount, 48, kNameTintAmount, k0to100, k0to100, 0, 0, kPct, kNoUi, kNone),
    GroupEnd(kParamCurrentFrameGroupEnd, 49),
    GroupEnd(kParamOnionSkinGroupEnd, 50),
    GroupStart(kParamAdvancedGroup, 51, kNameAdvanced, kCollapsed),
    Popup(kParamRenderPaint, 109, kNameRenderPaint, kChoicesRenderPaint, 5, 3, kNoUi, kNone),
    Checkbox(kParamRenderGlue, 110, kNameRenderGlue, true, kLabelBlank, kNoUi, kNone),
    FloatSlider(kParamFillTolerance, 111, kNameFillTolerance, k0to100, k0to100, 95, 2, kPct, kStd, kLive),
    FloatSlider(kParamFillPreviewOpacity, 113, kNameFillPreviewOpacity, k0to100, k0to100, 50, 2, kPct, kStd, kLive),
    NoData(kParamUniversalBrushFolder, 66, kNameUniversalBrushFolder, kNoticeUi, kNoEcw),
    Popup(kParamPaintMode, 64, kNamePaintMode, kChoicesPaintMode, 2, 1, kStd, kLive),
    GroupStart(kParamStrokeSettingsGroup, 123, kNameStrokeSettings, kCollapsed),
    FloatSlider(kParamStrokeMergeTime, 68, kNameStrokeMergeTime, {0, 10}, {0, 2}, 0.3, 2, kNum, kNoUi, kLive),
    Checkbox(kParamPathSmoothing, 58, kNamePathSmoothing, true, kLabelBlank, kNoUi, kNone),
    FloatSlider(kParamPathAveraging, 59, kNamePathAveraging, k0to100, k0to100, 50, 0, kNum, kNoUi, kLive),
    GroupEnd(kParamStrokeSettingsGroupEnd, 124),
    FloatSlider(kParamTextureAntiAliasingBoost, 121, kNameTextureAntiAliasingBoost, {-100, 100}, {-100, 100}, 0, 2, kNum, kNoUi, kNone),
    Popup(kParamEdgeAntiAliasing, 69, kNameEdgeAntiAliasing, kChoicesEdgeAntiAliasing, 3, 2, kNoUi, kNone),
    GroupEnd(kParamAdvancedGroupEnd, 52),
    Layer(kParamGlimmetPass, 53, kNameGlimmetPass),
    Layer(kParamGlimmetId, 54, kNameGlimmetId),
    Layer(kParamLiveGlimmetLayer, 122, kNameLiveGlimmetLayer),
    GroupStart(kParamUtilitiesGroup, 114, kNameUtilities, kNone),
    Button(kParamBrushPalette, 116, kNameBrushPalette, kLabelShowHide, ParamFlag::SUPERVISE),
    Button(kParamSwatchesPalette, 117, kNameSwatchesPalette, kLabelShowHide, ParamFlag::SUPERVISE),
    Button(kParamLayerSelector, 118, kNameLayerSelector, kLabelShowHide, ParamFlag::SUPERVISE),
    // The collapsed flag sits on this group's end, not its start, as it always has.
    GroupEnd(kParamUtilitiesGroupEnd, 115, kCollapsed),
    Arbitrary(kParamEffectDataState, 25, kNameEffectDataState, ArbHandler::STATE, ArbHandler::STATE, kNoEcw, kNone),
    Arbitrary(kParamFrameCacheMesser, 62, kNameFrameCacheMesser, ArbHandler::STATE, ArbHandler::STATE, kNoEcw,
              ParamFlag::CANNOT_TIME_VARY | ParamFlag::EXCLUDE_FROM_HAVE_INPUTS_CHANGED),
    NoData(kParamStrokeIdentifier, 71, kNameStrokeIdentifier, {}, kNoEcw),
    Checkbox(kParamEffectReset, 120, kNameEffectReset, true, kLabelBlank, kStd | kNoEcw, kLive),
    };
}();
// clang-format on

/// True when row i of the table describes position i + 1; checked at compile time below.
constexpr bool ParamTableIsInPositionOrder() {
    // Walks every index: index 0 must hold position 1, index 16 position 17, and so on, so one
    // misplaced or missing row fails the check.
    for (int32_t i = 0; i < kEffectParamCount; ++i) {
        if (kEffectParamTable[i].position != i + 1) return false;
    }
    return true;
}
// Evaluated at compile time, so an out-of-order table stops the build instead of misreading
// parameters at run time.
static_assert(ParamTableIsInPositionOrder(), "parameter rows must follow their positions");
// Pins the last row to the effect-reset position, which ties kParamEffectReset to the end of the
// array.
static_assert(kEffectParamTable.back().position == kParamEffectReset);

/// The row of a position 1 to 117, or null for any other value. Thread-safe (constant data).
constexpr const ParamRow* FindParamRow(int32_t position) {
    // Position 0 and anything past kEffectParamCount return null. Valid positions map straight to
    // index position - 1, for example position 18 to index 17, with no search.
    if (position < 1 || position > kEffectParamCount) return nullptr;
    return &kEffectParamTable[position - 1];
}

}  // namespace tavrin

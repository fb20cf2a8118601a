/*
 * Builds a host-free parameter description from one table row. The common fields are copied, then
 * DescribeValues switches on the row type and fills only that type's member block through one
 * small builder per type. Group markers and no-data rows get no block, so all those members keep
 * their zero defaults.
 */
#include "ParamDescription.h"

namespace tavrin {

namespace {

FloatSliderDescription DescribeFloatSlider(const ParamRow& row) {
    FloatSliderDescription out;
    // Value and default both start from the row default, so a new parameter opens at its default.
    out.value = row.defaultValue;
    out.dephault = row.defaultValue;
    // Table ranges are narrowed to float, the width the float slider description stores.
    out.validMin = float(row.valid.min);
    out.validMax = float(row.valid.max);
    out.sliderMin = float(row.slider.min);
    out.sliderMax = float(row.slider.max);
    out.curveTolerance = kFloatSliderCurveTolerance;
    out.precision = row.precision;
    out.displayFlags = row.percent ? kValueDisplayPercent : 0;
    return out;
}

SliderDescription DescribeSlider(const ParamRow& row) {
    SliderDescription out;
    // The int32_t conversion drops any fraction toward zero, so a row default of 2.7 would give 2.
    out.value = int32_t(row.defaultValue);
    out.dephault = int32_t(row.defaultValue);
    out.validMin = int32_t(row.valid.min);
    out.validMax = int32_t(row.valid.max);
    out.sliderMin = int32_t(row.slider.min);
    out.sliderMax = int32_t(row.slider.max);
    return out;
}

CheckboxDescription DescribeCheckbox(const ParamRow& row) {
    CheckboxDescription out;
    out.value = int32_t(row.defaultValue);
    out.dephault = int32_t(row.defaultValue);
    out.label = row.label;
    return out;
}

// Fills the member block of the row's type; the others stay zero.
void DescribeValues(const ParamRow& row, ParamDescription& out) {
    switch (row.type) {
        case ParamType::FLOAT_SLIDER:
            out.floatSlider = DescribeFloatSlider(row);
            break;
        case ParamType::SLIDER:
            out.slider = DescribeSlider(row);
            break;
        case ParamType::CHECKBOX:
            out.checkbox = DescribeCheckbox(row);
            break;
        case ParamType::POPUP:
            out.popup = {row.numChoices, int16_t(row.defaultValue), row.choices};
            break;
        case ParamType::COLOR:
            out.color = {row.color, row.color};
            break;
        case ParamType::LAYER:
            out.layer.defaultNone = true;
            break;
        case ParamType::BUTTON:
            out.button.label = row.label;
            break;
        case ParamType::ARBITRARY_DATA:
            out.arbitrary = {row.arbId, row.arbDefault, row.arbRefcon};
            break;
        case ParamType::GROUP_START:
        case ParamType::GROUP_END:
        case ParamType::NO_DATA:
            break;
    }
}

}  // namespace

ParamDescription DescribeParam(const ParamRow& row) {
    ParamDescription out;
    out.type = row.type;
    out.id = row.id;
    // A null row name becomes "", which keeps the description's name non-null for the strncpy in
    // FillHostDefinition.
    out.name = row.name != nullptr ? row.name : "";
    out.uiFlags = row.uiFlags;
    out.flags = row.flags;
    out.uiWidth = row.uiWidth;
    out.uiHeight = row.uiHeight;
    DescribeValues(row, out);
    return out;
}

}  // namespace tavrin

/*
 * Turns a ParamDescription into one text line. FormatParamDescription writes the position, type
 * name, ID and quoted name, then appends the type-specific values from ValuesText, then the UI
 * size and both flag sets. The flag sets go through JoinFlagNames, which walks a fixed name table
 * in order and joins the names of the set flags with '+'. Numbers from doubles go through
 * snprintf's %g, and integers through std::to_string. Every helper builds a fresh string and reads
 * only constant tables.
 */
#include "ParamText.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tavrin {

namespace {

// The order of this table fixes the order of names in the output; a flag left out of the table
// would never be printed.
constexpr std::array<std::pair<UiFlag, const char*>, 6> kUiFlagNames{{
    {UiFlag::TOPIC, "TOPIC"},
    {UiFlag::CONTROL, "CONTROL"},
    {UiFlag::STD_CONTROL_ONLY, "STD_CONTROL_ONLY"},
    {UiFlag::NO_ECW_UI, "NO_ECW_UI"},
    {UiFlag::DONT_ERASE_CONTROL, "DONT_ERASE_CONTROL"},
    {UiFlag::INVISIBLE, "INVISIBLE"},
}};

constexpr std::array<std::pair<ParamFlag, const char*>, 4> kParamFlagNames{{
    {ParamFlag::CANNOT_TIME_VARY, "CANNOT_TIME_VARY"},
    {ParamFlag::SUPERVISE, "SUPERVISE"},
    {ParamFlag::COLLAPSE_TWIRLY, "COLLAPSE_TWIRLY"},
    {ParamFlag::EXCLUDE_FROM_HAVE_INPUTS_CHANGED, "EXCLUDE_FROM_HAVE_INPUTS_CHANGED"},
}};

// Uses Has, so an entry counts only when all its bits are set. For example, kLive prints as
// "CANNOT_TIME_VARY+SUPERVISE", and NONE yields "-".
template <typename Flag, size_t N>
std::string JoinFlagNames(Flag flags, const std::array<std::pair<Flag, const char*>, N>& names) {
    std::string out;
    for (const auto& [flag, name] : names) {
        if (!Has(flags, flag)) continue;
        if (!out.empty()) out += '+';
        out += name;
    }
    return out.empty() ? "-" : out;
}

// Shortest round-trip form for the table's values ("0.3", "-180", "0.05").
std::string Number(double value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros, so 0.3 prints as "0.3" and 1000 as
    // "1000". Values with more digits appear rounded in the text.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string Quoted(const char* text) {
    // A null pointer prints as "", so a null label and an empty label give the same output.
    return std::string("\"") + (text ? text : "") + "\"";
}

std::string Rgba(Rgba8 c) {
    // std::to_string receives each uint8_t channel promoted to an integer, so the result is
    // decimal numbers such as "255,128,64,255", not characters.
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

// NONE breaks out of the switch and reaches the shared "base" return, as would any value outside
// the enum.
const char* ArbHandlerName(ArbHandler handler) {
    switch (handler) {
        case ArbHandler::KEYFRAME:
            return "keyframe";
        case ArbHandler::STATE:
            return "state";
        case ArbHandler::NONE:
            break;
    }
    return "base";
}

std::string RangeText(double validMin, double validMax, double sliderMin, double sliderMax) {
    return "valid=" + Number(validMin) + ".." + Number(validMax) + " slider=" + Number(sliderMin) + ".." +
           Number(sliderMax);
}

std::string FloatSliderText(const FloatSliderDescription& d) {
    // percent reads "yes" only when displayFlags equals kValueDisplayPercent exactly, not when it
    // merely contains it.
    return RangeText(d.validMin, d.validMax, d.sliderMin, d.sliderMax) + " default=" + Number(d.dephault) +
           " value=" + Number(d.value) + " precision=" + std::to_string(d.precision) +
           " percent=" + (d.displayFlags == kValueDisplayPercent ? "yes" : "no") +
           " curve=" + Number(d.curveTolerance);
}

std::string SliderText(const SliderDescription& d) {
    // The integer slider's default and value are printed with std::to_string, while its ranges
    // still go through %g.
    return RangeText(d.validMin, d.validMax, d.sliderMin, d.sliderMax) +
           " default=" + std::to_string(d.dephault) + " value=" + std::to_string(d.value);
}

// The values of the description's type, or "" for types without values.
std::string ValuesText(const ParamDescription& d) {
    // Group and no-data types return "" so that the caller adds no separating space for them.
    switch (d.type) {
        case ParamType::FLOAT_SLIDER:
            return FloatSliderText(d.floatSlider);
        case ParamType::SLIDER:
            return SliderText(d.slider);
        case ParamType::POPUP:
            return "choices=" + std::to_string(d.popup.numChoices) +
                   " default=" + std::to_string(d.popup.dephault) + " texts=" + Quoted(d.popup.choiceNames);
        case ParamType::CHECKBOX:
            return "default=" + std::to_string(d.checkbox.dephault) +
                   " value=" + std::to_string(d.checkbox.value) + " label=" + Quoted(d.checkbox.label);
        case ParamType::COLOR:
            return "default=" + Rgba(d.color.dephault) + " value=" + Rgba(d.color.value);
        case ParamType::LAYER:
            // Any layer description without defaultNone prints "default=?".
            return d.layer.defaultNone ? "default=none" : "default=?";
        case ParamType::BUTTON:
            return "label=" + Quoted(d.button.label);
        case ParamType::ARBITRARY_DATA:
            return "arb_id=" + std::to_string(d.arbitrary.id) +
                   " default_by=" + ArbHandlerName(d.arbitrary.makesDefault) +
                   " refcon=" + ArbHandlerName(d.arbitrary.refcon);
        case ParamType::GROUP_START:
        case ParamType::GROUP_END:
        case ParamType::NO_DATA:
            break;
    }
    return "";
}

}  // namespace

// Any value outside the enum falls through to "?".
const char* ParamTypeName(ParamType type) {
    switch (type) {
        case ParamType::LAYER:
            return "LAYER";
        case ParamType::SLIDER:
            return "SLIDER";
        case ParamType::FLOAT_SLIDER:
            return "FLOAT_SLIDER";
        case ParamType::CHECKBOX:
            return "CHECKBOX";
        case ParamType::COLOR:
            return "COLOR";
        case ParamType::POPUP:
            return "POPUP";
        case ParamType::ARBITRARY_DATA:
            return "ARBITRARY_DATA";
        case ParamType::GROUP_START:
            return "GROUP_START";
        case ParamType::GROUP_END:
            return "GROUP_END";
        case ParamType::BUTTON:
            return "BUTTON";
        case ParamType::NO_DATA:
            return "NO_DATA";
    }
    return "?";
}

std::string UiFlagNames(UiFlag flags) {
    return JoinFlagNames(flags, kUiFlagNames);
}
std::string ParamFlagNames(ParamFlag flags) {
    return JoinFlagNames(flags, kParamFlagNames);
}

std::string FormatParamDescription(int32_t position, const ParamDescription& d) {
    std::string line = std::to_string(position) + " " + ParamTypeName(d.type) +
                       " id=" + std::to_string(d.id) + " name=" + Quoted(d.name);
    const std::string values = ValuesText(d);
    // The space goes in only for non-empty values, so lines for types without values contain no
    // double space.
    if (!values.empty()) line += " " + values;
    // The UI size prints as width x height, such as "245x20" for a notice row or "0x0" when unset.
    return line + " ui=" + std::to_string(d.uiWidth) + "x" + std::to_string(d.uiHeight) +
           " ui_flags=" + UiFlagNames(d.uiFlags) + " flags=" + ParamFlagNames(d.flags);
}

}  // namespace tavrin

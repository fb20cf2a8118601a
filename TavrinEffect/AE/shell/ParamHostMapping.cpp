/*
 * Maps the parameter table's types and flags to the host's values and back, and copies a
 * description into a PF_ParamDef or reads one out again. FillHostDefinition sets the common
 * fields, and FillValues then fills the union block the type selects. DescribeHostDefinition
 * mirrors this through ReadValues. The reverse maps search our values through the header's forward
 * mappers, so both directions agree only while the lists here name the same members.
 */
#include "ParamHostMapping.h"

namespace tavrin {

namespace {

// These are the eleven types ToHostParamType maps; a type missing here reads back as NO_DATA.
constexpr std::array<ParamType, 11> kOurTypes = {
    ParamType::LAYER,     ParamType::SLIDER, ParamType::FLOAT_SLIDER,   ParamType::CHECKBOX,
    ParamType::COLOR,     ParamType::POPUP,  ParamType::ARBITRARY_DATA, ParamType::GROUP_START,
    ParamType::GROUP_END, ParamType::BUTTON, ParamType::NO_DATA,
};

// A flag of ours is set only when all of its host bits are present. If a flag mapped to bits 0x6
// and the host word held 0x2, that flag stays clear. Host bits that no listed flag maps to are
// dropped.
template <typename Ours, size_t N>
Ours FromHostBits(A_long flags, const std::array<Ours, N>& ours, A_long (*toHost)(Ours)) {
    uint32_t out = 0;
    for (Ours flag : ours) {
        if ((flags & toHost(flag)) == toHost(flag)) out |= uint32_t(flag);
    }
    return Ours(out);
}

// This wrapper and the next adapt the header mappers to the A_long (*)(Ours) pointer that
// FromHostBits takes.
A_long UiToHost(UiFlag flag) {
    return ToHostUiFlags(flag);
}
A_long FlagToHost(ParamFlag flag) {
    return ToHostParamFlags(flag);
}

void FillFloatSlider(const FloatSliderDescription& d, PF_FloatSliderDef& out) {
    out.value = d.value;
    out.dephault = d.dephault;
    out.valid_min = d.validMin;
    out.valid_max = d.validMax;
    out.slider_min = d.sliderMin;
    out.slider_max = d.sliderMax;
    out.precision = d.precision;
    out.display_flags = static_cast<A_short>(d.displayFlags);
    out.curve_tolerance = d.curveTolerance;
}

FloatSliderDescription ReadFloatSlider(const PF_FloatSliderDef& in) {
    FloatSliderDescription d;
    d.value = in.value;
    d.dephault = in.dephault;
    d.validMin = float(in.valid_min);
    d.validMax = float(in.valid_max);
    d.sliderMin = float(in.slider_min);
    d.sliderMax = float(in.slider_max);
    d.precision = in.precision;
    d.displayFlags = static_cast<uint16_t>(in.display_flags);
    d.curveTolerance = in.curve_tolerance;
    return d;
}

// Only the selected union block is written; group markers and no-data leave def as the caller
// cleared it. Arbitrary data get only their ID, narrowed to A_short.
void FillValues(const ParamDescription& d, PF_ParamDef& def) {
    switch (d.type) {
        case ParamType::FLOAT_SLIDER:
            FillFloatSlider(d.floatSlider, def.u.fs_d);
            break;
        case ParamType::SLIDER:
            // The brace order must follow PF_SliderDef's members (value, valid min and max, slider
            // min and max, then default); ReadValues reads them back in the same order.
            def.u.slider_d = {d.slider.value,     d.slider.validMin,  d.slider.validMax,
                              d.slider.sliderMin, d.slider.sliderMax, d.slider.dephault};
            break;
        case ParamType::CHECKBOX:
            def.u.bd.value = d.checkbox.value;
            def.u.bd.dephault = d.checkbox.dephault;
            def.u.bd.u.nameptr = d.checkbox.label;
            break;
        case ParamType::POPUP:
            def.u.pd.num_choices = d.popup.numChoices;
            def.u.pd.dephault = d.popup.dephault;
            def.u.pd.u.namesptr = d.popup.choiceNames;
            break;
        case ParamType::COLOR:
            def.u.cd = {ToHostPixel(d.color.value), ToHostPixel(d.color.dephault)};
            break;
        case ParamType::LAYER:
            def.u.ld.dephault = ToHostLayerDefault(d.layer);
            break;
        case ParamType::BUTTON:
            def.u.button_d.u.namesptr = d.button.label;
            break;
        case ParamType::ARBITRARY_DATA:
            def.u.arb_d.id = static_cast<A_short>(d.arbitrary.id);
            break;
        default:
            break;
    }
}

// Reads the channels by name, so it stays the inverse of ToHostPixel, which puts alpha first.
Rgba8 FromHostPixel(PF_Pixel p) {
    return Rgba8{p.red, p.green, p.blue, p.alpha};
}

// Switches on d.type, which the caller has already set from def.param_type; arbitrary data are
// left to the caller, which holds the handler roles.
void ReadValues(const PF_ParamDef& def, ParamDescription& d) {
    switch (d.type) {
        case ParamType::FLOAT_SLIDER:
            d.floatSlider = ReadFloatSlider(def.u.fs_d);
            break;
        case ParamType::SLIDER: {
            const PF_SliderDef& s = def.u.slider_d;
            d.slider = {s.value, s.valid_min, s.valid_max, s.slider_min, s.slider_max, s.dephault};
            break;
        }
        case ParamType::CHECKBOX:
            d.checkbox = {def.u.bd.value, def.u.bd.dephault, def.u.bd.u.nameptr};
            break;
        case ParamType::POPUP:
            d.popup = {def.u.pd.num_choices, def.u.pd.dephault, def.u.pd.u.namesptr};
            break;
        case ParamType::COLOR:
            d.color = {FromHostPixel(def.u.cd.value), FromHostPixel(def.u.cd.dephault)};
            break;
        case ParamType::LAYER:
            // Any default other than none reads back as false.
            d.layer.defaultNone = def.u.ld.dephault == PF_LayerDefault_NONE;
            break;
        case ParamType::BUTTON:
            d.button.label = def.u.button_d.u.namesptr;
            break;
        default:
            break;
    }
}

}  // namespace

// An unknown host type and a real no-data type both give NO_DATA.
ParamType FromHostParamType(PF_ParamType type) {
    for (ParamType ours : kOurTypes) {
        if (ToHostParamType(ours) == type) return ours;
    }
    return ParamType::NO_DATA;
}

UiFlag FromHostUiFlags(PF_ParamUIFlags flags) {
    // This must list the same flags as the map in ToHostUiFlags; a flag missing here is lost on
    // read-back.
    constexpr std::array<UiFlag, 6> kAll = {UiFlag::TOPIC,
                                            UiFlag::CONTROL,
                                            UiFlag::STD_CONTROL_ONLY,
                                            UiFlag::NO_ECW_UI,
                                            UiFlag::DONT_ERASE_CONTROL,
                                            UiFlag::INVISIBLE};
    return FromHostBits(flags, kAll, UiToHost);
}

ParamFlag FromHostParamFlags(PF_ParamFlags flags) {
    constexpr std::array<ParamFlag, 4> kAll = {ParamFlag::CANNOT_TIME_VARY, ParamFlag::SUPERVISE,
                                               ParamFlag::COLLAPSE_TWIRLY,
                                               ParamFlag::EXCLUDE_FROM_HAVE_INPUTS_CHANGED};
    return FromHostBits(flags, kAll, FlagToHost);
}

void FillHostDefinition(const ParamDescription& description, PF_ParamDef& def) {
    def.param_type = ToHostParamType(description.type);
    def.uu_id = description.id;
    // strncpy writes no terminator when the name fills sizeof def.name - 1 bytes, so that last
    // byte relies on def having been cleared. A 40-character name keeps its first 31 characters if
    // the field is 32 bytes.
    std::strncpy(def.name, description.name, sizeof def.name - 1);
    def.ui_width = description.uiWidth;
    def.ui_height = description.uiHeight;
    def.ui_flags = ToHostUiFlags(description.uiFlags);
    def.flags = ToHostParamFlags(description.flags);
    FillValues(description, def);
}

ParamDescription DescribeHostDefinition(const PF_ParamDef& def, ArbHandler makesDefault, ArbHandler refcon) {
    ParamDescription d;
    d.type = FromHostParamType(def.param_type);
    d.id = def.uu_id;
    // d.name points into def's name array, so the description is valid only while def is.
    d.name = def.name;
    d.uiWidth = def.ui_width;
    d.uiHeight = def.ui_height;
    d.uiFlags = FromHostUiFlags(def.ui_flags);
    d.flags = FromHostParamFlags(def.flags);
    ReadValues(def, d);
    // The ID comes from the definition, but the handler roles come from the arguments.
    if (d.type == ParamType::ARBITRARY_DATA) d.arbitrary = {def.u.arb_d.id, makesDefault, refcon};
    return d;
}

}  // namespace tavrin

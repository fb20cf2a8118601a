// The one place where the parameter table's own vocabulary meets the host's definition record: flags
// and types mapped both ways, and a description copied into (or read back from) a PF_ParamDef.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ParamDescription.h"
#include "ParamTypes.h"
#include "ae/AE_Effect.h"

namespace tavrin {

template <typename Ours, typename Host, size_t N>
Host ToHostBits(Ours flags, const std::array<std::pair<Ours, Host>, N>& map) {
    Host out = 0;
    for (const auto& [ours, host] : map) {
        if (Has(flags, ours)) out |= host;
    }
    return out;
}

inline PF_ParamType ToHostParamType(ParamType type) {
    switch (type) {
        case ParamType::LAYER:
            return PF_Param_LAYER;
        case ParamType::SLIDER:
            return PF_Param_SLIDER;
        case ParamType::FLOAT_SLIDER:
            return PF_Param_FLOAT_SLIDER;
        case ParamType::CHECKBOX:
            return PF_Param_CHECKBOX;
        case ParamType::COLOR:
            return PF_Param_COLOR;
        case ParamType::POPUP:
            return PF_Param_POPUP;
        case ParamType::ARBITRARY_DATA:
            return PF_Param_ARBITRARY_DATA;
        case ParamType::GROUP_START:
            return PF_Param_GROUP_START;
        case ParamType::GROUP_END:
            return PF_Param_GROUP_END;
        case ParamType::BUTTON:
            return PF_Param_BUTTON;
        case ParamType::NO_DATA:
            return PF_Param_NO_DATA;
    }
    return PF_Param_NO_DATA;
}

inline PF_ParamUIFlags ToHostUiFlags(UiFlag flags) {
    constexpr std::array<std::pair<UiFlag, PF_ParamUIFlags>, 6> kMap{{
        {UiFlag::TOPIC, PF_PUI_TOPIC},
        {UiFlag::CONTROL, PF_PUI_CONTROL},
        {UiFlag::STD_CONTROL_ONLY, PF_PUI_STD_CONTROL_ONLY},
        {UiFlag::NO_ECW_UI, PF_PUI_NO_ECW_UI},
        {UiFlag::DONT_ERASE_CONTROL, PF_PUI_DONT_ERASE_CONTROL},
        {UiFlag::INVISIBLE, PF_PUI_INVISIBLE},
    }};
    return ToHostBits(flags, kMap);
}

inline PF_ParamFlags ToHostParamFlags(ParamFlag flags) {
    constexpr std::array<std::pair<ParamFlag, PF_ParamFlags>, 4> kMap{{
        {ParamFlag::CANNOT_TIME_VARY, PF_ParamFlag_CANNOT_TIME_VARY},
        {ParamFlag::SUPERVISE, PF_ParamFlag_SUPERVISE},
        {ParamFlag::COLLAPSE_TWIRLY, PF_ParamFlag_COLLAPSE_TWIRLY},
        {ParamFlag::EXCLUDE_FROM_HAVE_INPUTS_CHANGED, PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED},
    }};
    return ToHostBits(flags, kMap);
}

/// Default of a layer parameter: every layer parameter starts with none.
inline int32_t ToHostLayerDefault(const LayerDescription&) {
    return PF_LayerDefault_NONE;
}

inline PF_Pixel ToHostPixel(Rgba8 c) {
    return PF_Pixel{c.alpha, c.red, c.green, c.blue};
}

/// Our type for a host type (NO_DATA for types the table never uses).
ParamType FromHostParamType(PF_ParamType type);
UiFlag FromHostUiFlags(PF_ParamUIFlags flags);
ParamFlag FromHostParamFlags(PF_ParamFlags flags);

/// Fills a cleared definition from a description: type, ID, name (cut to the host's field), UI size
/// and flags and the block of the type. Arbitrary data get their ID only; the glue sets the default
/// and refcon, which are host objects.
void FillHostDefinition(const ParamDescription& description, PF_ParamDef& def);

/// The description a definition carries, for checking what the host received. The arbitrary-data
/// roles are not in the definition and are passed in.
ParamDescription DescribeHostDefinition(const PF_ParamDef& def, ArbHandler makesDefault, ArbHandler refcon);

}  // namespace tavrin

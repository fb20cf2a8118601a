#pragma once
// The brush settings as one table: the JSON key that the brush panel, the converter and the brush
// parameters share, where the converter finds the value in a brush file's descriptor, and the value
// the converter writes for settings a brush file does not carry.

#include <array>
#include <optional>
#include <string_view>

namespace abraxa {

enum class SettingSource {
    kTipFlag,         // written first, unquoted: 1 for a brush without a sampled tip
    kDescriptor,      // the value of descriptor key `abrKey` under the object `abrParent`
    kDescriptorOnce,  // as kDescriptor, but only the first such item of a brush
    kAnyParent,       // the value of `abrKey` under any object
    kFixed,           // always `fixedValue`, after the descriptor lines
};

/// The read-once settings a brush has written already; cleared for every JSON text.
struct OnceFlags {
    bool flipXDone = false;
    bool flipYDone = false;
};

struct BrushSettingRow {
    std::string_view jsonKey;
    SettingSource source;
    std::string_view abrParent;
    std::string_view abrKey;
    std::string_view fixedValue;
    /// A kDescriptorOnce row's flag: set once its first item was written.
    bool OnceFlags::*done = nullptr;
    /// Added to the brush file's value where its scale has its "no change" elsewhere than the panel's.
    int valueOffset = 0;
};

// Descriptor keys keep their trailing spaces ("Mnm ", "H   ", "Cnt ").
inline constexpr std::array<BrushSettingRow, 45> kBrushSettings{{
    {"BrushTipShape_Parametric", SettingSource::kTipFlag, "", "", ""},
    {"BrushTipShape_Size", SettingSource::kDescriptor, "Brsh", "Dmtr", ""},
    {"BrushTipShape_Hardness", SettingSource::kDescriptor, "Brsh", "Hrdn", ""},
    {"BrushTipShape_Angle", SettingSource::kDescriptor, "Brsh", "Angl", ""},
    {"BrushTipShape_Roundness", SettingSource::kDescriptor, "Brsh", "Rndn", ""},
    {"BrushTipShape_Spacing", SettingSource::kDescriptor, "Brsh", "Spcn", ""},
    {"BrushTipShape_FlipX", SettingSource::kDescriptorOnce, "Brsh", "flipX", "", &OnceFlags::flipXDone},
    {"BrushTipShape_FlipY", SettingSource::kDescriptorOnce, "Brsh", "flipY", "", &OnceFlags::flipYDone},
    {"ShapeDynamics_MinimumDiameter", SettingSource::kDescriptor, "Brsh", "minimumDiameter", ""},
    {"ShapeDynamics_MinimumRoundness", SettingSource::kDescriptor, "Brsh", "minimumRoundness", ""},
    {"ShapeDynamics_SizeControl", SettingSource::kDescriptor, "szVr", "bVTy", ""},
    {"ShapeDynamics_SizeFade", SettingSource::kDescriptor, "szVr", "fStp", ""},
    {"ShapeDynamics_SizeJitter", SettingSource::kDescriptor, "szVr", "jitter", ""},
    {"ShapeDynamics_AngleControl", SettingSource::kDescriptor, "angleDynamics", "bVTy", ""},
    {"ShapeDynamics_AngleFade", SettingSource::kDescriptor, "angleDynamics", "fStp", ""},
    {"ShapeDynamics_AngleJitter", SettingSource::kDescriptor, "angleDynamics", "jitter", ""},
    {"ShapeDynamics_RoundnessControl", SettingSource::kDescriptor, "roundnessDynamics", "bVTy", ""},
    {"ShapeDynamics_RoundnessFade", SettingSource::kDescriptor, "roundnessDynamics", "fStp", ""},
    {"ShapeDynamics_RoundnessJitter", SettingSource::kDescriptor, "roundnessDynamics", "jitter", ""},
    {"Transfer_OpacityControl", SettingSource::kDescriptor, "opVr", "bVTy", ""},
    {"Transfer_OpacityFade", SettingSource::kDescriptor, "opVr", "fStp", ""},
    {"Transfer_OpacityJitter", SettingSource::kDescriptor, "opVr", "jitter", ""},
    {"Transfer_MinimumOpacity", SettingSource::kDescriptor, "opVr", "Mnm ", ""},
    // Purity runs from -100 to 100 with 0 for no change; the panel's saturation from 0 to 200 with 100.
    {"ColorDynamics_Saturation", SettingSource::kDescriptor, "clVr", "purity", "", nullptr, 100},
    {"ColorDynamics_HueJitter", SettingSource::kDescriptor, "clVr", "H   ", ""},
    {"ColorDynamics_SaturationJitter", SettingSource::kDescriptor, "clVr", "Strt", ""},
    {"ColorDynamics_LightnessJitter", SettingSource::kDescriptor, "clVr", "Brgh", ""},
    {"Scattering_ScatterControl", SettingSource::kDescriptor, "scatterDynamics", "bVTy", ""},
    {"Scattering_ScatterFade", SettingSource::kDescriptor, "scatterDynamics", "fStp", ""},
    {"Scattering_ScatterAcrossAxis", SettingSource::kDescriptor, "scatterDynamics", "jitter", ""},
    {"Scattering_MinimumScatter", SettingSource::kDescriptor, "scatterDynamics", "Mnm ", ""},
    {"Scattering_CountControl", SettingSource::kDescriptor, "countDynamics", "bVTy", ""},
    {"Scattering_CountFade", SettingSource::kDescriptor, "countDynamics", "fStp", ""},
    {"Scattering_CountJitter", SettingSource::kDescriptor, "countDynamics", "jitter", ""},
    {"Scattering_Count", SettingSource::kAnyParent, "", "Cnt ", ""},
    {"ShapeDynamics_RoundnessJitterBothAxes", SettingSource::kFixed, "", "", "0"},
    {"ShapeDynamics_FlipXJitter", SettingSource::kFixed, "", "", "0"},
    {"ShapeDynamics_FlipYJitter", SettingSource::kFixed, "", "", "0"},
    {"Transfer_Opacity", SettingSource::kFixed, "", "", "100"},
    {"Scattering_ScatterAlongAxis", SettingSource::kFixed, "", "", "0"},
    {"Scattering_MinimumCount", SettingSource::kFixed, "", "", "1"},
    {"ColorDynamics_TintAmount", SettingSource::kFixed, "", "", "100"},
    {"ColorDynamics_TintMode", SettingSource::kFixed, "", "", "Tint All"},
    {"ColorDynamics_Hue", SettingSource::kFixed, "", "", "0"},
    {"ColorDynamics_Lightness", SettingSource::kFixed, "", "", "100"},
}};

/// The row of a descriptor item under `parent`: a kDescriptor or kDescriptorOnce row for that parent
/// and key, else a kAnyParent row for the key; nothing when the item has no setting.
std::optional<size_t> FindDescriptorSetting(std::string_view parent, std::string_view key);

/// The value the settings file holds under `jsonKey` for the brush file's `value`: a number moved by the
/// row's offset, written as the brush file wrote it (whole or with two decimals); else `value` unchanged.
std::string PanelValue(std::string_view jsonKey, const std::string& value);

/// A dynamics control value (an integer in the descriptor) as the panel's word.
std::string_view ControlWord(long long value);

}  // namespace abraxa

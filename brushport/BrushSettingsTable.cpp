/*
 * Looks up descriptor items in kBrushSettings, shifts panel values by a row's offset, and turns
 * dynamics control integers into the panel's words. Lookup tries rows tied to the item's parent
 * object before rows that accept any parent, so a parent-specific row always wins for a shared
 * key.
 */
#include "BrushSettingsTable.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace abraxa {
namespace {

constexpr std::array<std::string_view, 4> kControlWords{"None", "Fade Out", "Pen Pressure", "Pen Tilt"};
constexpr std::string_view kControlDirection = "Direction";
// Control values from this one up all mean the stroke's direction.
constexpr long long kFirstDirectionControl = 6;

// Only rows read under one named parent object count here; kAnyParent rows are matched separately.
bool IsParentRow(const BrushSettingRow& row) {
    return row.source == SettingSource::kDescriptor || row.source == SettingSource::kDescriptorOnce;
}

}  // namespace

// Two passes, so a parent-bound row beats a kAnyParent row with the same key.
std::optional<size_t> FindDescriptorSetting(std::string_view parent, std::string_view key) {
    for (size_t i = 0; i < kBrushSettings.size(); ++i) {
        const auto& row = kBrushSettings[i];
        if (IsParentRow(row) && row.abrParent == parent && row.abrKey == key) return i;
    }
    for (size_t i = 0; i < kBrushSettings.size(); ++i) {
        const auto& row = kBrushSettings[i];
        if (row.source == SettingSource::kAnyParent && row.abrKey == key) return i;
    }
    return std::nullopt;
}

// Uses the first row with this key and a nonzero offset. For example, purity "-20" with offset 100
// gives "80", and "12.5" gives "112.50".
std::string PanelValue(std::string_view jsonKey, const std::string& value) {
    for (const auto& row : kBrushSettings) {
        if (row.jsonKey != jsonKey || row.valueOffset == 0) continue;
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (end == value.c_str()) return value;  // no number to move
        const bool decimals = value.find('.') != std::string::npos;
        char text[512];  // room for the widest double in fixed notation
        std::snprintf(text, sizeof text, decimals ? "%.2f" : "%.0f", number + row.valueOffset);
        return text;
    }
    return value;
}

// For example, 2 gives "Pen Pressure" and 7 gives "Direction"; 0, negatives, 4 and 5 all give
// "None".
std::string_view ControlWord(long long value) {
    if (value >= kFirstDirectionControl) return kControlDirection;
    if (value >= 1 && value < static_cast<long long>(kControlWords.size())) return kControlWords[value];
    return kControlWords[0];
}

}  // namespace abraxa

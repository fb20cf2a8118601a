/*
 * Moves brush values between a BrushBlock and the effect's parameters by walking kBrushValueTable,
 * whose rows give each parameter's position, whether it is float or integer, and the block member
 * it maps to; the caller supplies the reader or writer. The rest finds panel buttons by position,
 * builds the scripts that open them, and steps the update check's result code toward showing the
 * notice once.
 */
#include "TavrinParamsUi.h"

#include <array>
#include <cmath>

#include "ParamPositions.h"

namespace tavrin {

namespace {

// Both bounds are inclusive in IsHiddenBrushParam.
constexpr int32_t kFirstHiddenBrushParam = 12;
constexpr int32_t kLastHiddenBrushParam = 64;

constexpr std::array<PanelButton, 3> kPanelButtons = {{
    {kParamBrushPalette, "Daubrix Brush Palette.jsxbin", true},
    {kParamSwatchesPalette, "Daubrix Swatches Palette.jsxbin", false},
    {kParamLayerSelector, "Daubrix Selector.jsxbin", false},
}};

constexpr std::string_view kPanelScriptHead = "var commandNum = app.findMenuCommandId(\"";
constexpr std::string_view kPanelScriptTail = "\");if(commandNum) app.executeCommand(commandNum);";
constexpr std::string_view kNewVersionHead = "New version (";
constexpr std::string_view kNewVersionTail = ") available, click here to download";

// Rounds halves away from zero: 7.5 gives 8 and -2.5 gives -3.
int32_t IntOf(double value) {
    return static_cast<int32_t>(std::lround(value));
}

}  // namespace

void WriteBrushBlockToParams(const BrushBlock& block, const ParamWriter& write) {
    // The table's row order is the order in which the writer is called.
    for (const BrushValueRow& row : kBrushValueTable) {
        const double value = row.type == BrushValueType::FLOAT ? static_cast<double>(block.*row.floatMember)
                                                               : static_cast<double>(block.*row.intMember);
        write(row.position, value);
    }
}

bool TakeParamsIntoBrushBlock(BrushBlock& block, const ParamReader& read) {
    bool changed = false;
    // Every row is read and stored even when unchanged. A single differing field makes the result
    // true.
    for (const BrushValueRow& row : kBrushValueTable) {
        const double value = read(row.position);
        if (row.type == BrushValueType::FLOAT) {
            const float f = static_cast<float>(value);
            changed |= block.*row.floatMember != f;
            block.*row.floatMember = f;
        } else {
            // Integers compare after rounding, so reading 3.4 into a field that holds 3 is not a
            // change.
            const int32_t i = IntOf(value);
            changed |= block.*row.intMember != i;
            block.*row.intMember = i;
        }
    }
    return changed;
}

bool IsHiddenBrushParam(int32_t position) {
    return position >= kFirstHiddenBrushParam && position <= kLastHiddenBrushParam &&
           position != kParamDynamicsGroupEnd;
}

const PanelButton* FindPanelButton(int32_t position) {
    for (const PanelButton& button : kPanelButtons) {
        if (button.position == position) return &button;
    }
    return nullptr;
}

// For panel file "P" the script is: var commandNum = app.findMenuCommandId("P");if(commandNum)
// app.executeCommand(commandNum);
std::string PanelScript(std::string_view panelFile) {
    std::string script(kPanelScriptHead);
    script.append(panelFile).append(kPanelScriptTail);
    return script;
}

// Compares major, then minor, then patch. Against 2.1.2, version 2.2.0 is newer at minor, and
// 2.1.2 itself is not newer because its patch must be greater.
bool IsNewerVersion(const VersionInfo& v) {
    const VersionInfo& own = kEffectVersion;
    if (v.major != own.major) return v.major > own.major;
    if (v.minor != own.minor) return v.minor > own.minor;
    return v.patch > own.patch;
}

std::string NewVersionLabel(const VersionInfo& v) {
    std::string label(kNewVersionHead);
    label += std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    label.append(kNewVersionTail);
    return label;
}

// A failed check shows the notice with its label unchanged; a found one only when it is newer.
UpdateNoticeStep AdvanceUpdateNotice(int32_t& result, const VersionInfo& version, std::string& label) {
    UpdateNoticeStep step;
    // While the check is running, or after it has been handled, nothing changes.
    if (result == kUpdaterRunning || result == kUpdaterHandled) return step;
    const int32_t ended = result;
    // Only found and failed mean a thread has ended and must be joined.
    if (ended == kUpdaterFound || ended == kUpdaterFailed) {
        result = kUpdaterIdle;
        step.joinThread = true;
    }
    // An idle result also reaches this check, so a newer version can be shown without any thread
    // to join.
    if (ended != kUpdaterFailed) {
        if (!IsNewerVersion(version)) {
            result = kUpdaterHandled;
            return step;
        }
        label = NewVersionLabel(version);
    }
    // Every path past the early returns ends on handled, so later calls return at the first check.
    result = kUpdaterHandled;
    step.show = true;
    return step;
}

}  // namespace tavrin

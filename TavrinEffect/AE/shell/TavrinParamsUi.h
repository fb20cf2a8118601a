// What the parameter-UI selectors decide without the host: the brush mirror between the effect controls
// and a brush record, which positions are hidden, the panel buttons' scripts and the update notice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "BrushValues.h"

namespace tavrin {

/// Reads a parameter's value by position.
using ParamReader = std::function<double(int32_t position)>;
/// Writes a parameter's value by position.
using ParamWriter = std::function<void(int32_t position, double value)>;

/// Writes the 44 values of the block into the parameters of the same names, in the block's order.
void WriteBrushBlockToParams(const BrushBlock& block, const ParamWriter& write);
/// Takes every mirrored parameter that differs from its field into the block; true when any changed.
bool TakeParamsIntoBrushBlock(BrushBlock& block, const ParamReader& read);

/// True for the positions the parameter UI hides while "showBrushParams" is absent: 12 to 64 except the
/// group end at 63.
bool IsHiddenBrushParam(int32_t position);

/// A panel-opening button of the effect controls.
struct PanelButton {
    int32_t position;
    std::string_view panelFile;
    bool syncTool;  ///< the opened panel is told the active tool
};
/// The button at the position, or null.
const PanelButton* FindPanelButton(int32_t position);
/// The script that runs the host's menu command of the panel file.
std::string PanelScript(std::string_view panelFile);

/// The update check's version and state (0 idle, 1 running, 2 found, 3 failed, 4 handled).
struct VersionInfo {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
};
enum UpdaterResult : int32_t {
    kUpdaterIdle = 0,
    kUpdaterRunning = 1,
    kUpdaterFound = 2,
    kUpdaterFailed = 3,
    kUpdaterHandled = 4,
};
/// The effect's own version.
inline constexpr VersionInfo kEffectVersion{2, 1, 2};

/// True when the version is newer than the effect's.
bool IsNewerVersion(const VersionInfo& version);
/// "New version (M.m.p) available, click here to download".
std::string NewVersionLabel(const VersionInfo& version);

/// What the parameter-UI update does with the update check's state.
struct UpdateNoticeStep {
    bool joinThread = false;  ///< the check has ended: join and delete its thread first
    bool show = false;        ///< show "New Version Notification"
};
/// Advances `result` and, for a newer version, writes `label`; the caller joins the thread and shows the
/// notice as the step says.
UpdateNoticeStep AdvanceUpdateNotice(int32_t& result, const VersionInfo& version, std::string& label);

}  // namespace tavrin

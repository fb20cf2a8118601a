// Running a scenario in a fresh headless host: the effect and the monitor loaded when a layer carries the
// effect, the composition built from footage, each frame composited and written, and the contact sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScenarioPressWatch.h"
#include "ae/AE_GeneralPlug.h"
#include "aehost/StrokePlayback.h"

namespace aehost {

/// Names of what a run writes into its output folder.
inline constexpr char kContactSheetName[] = "contact_sheet.png";
inline constexpr char kDefaultCacheFolderName[] = "cache";
inline constexpr char kSavedProjectName[] = "project.daubrix";
/// The environment variable whose folder the plug-ins keep their data files under (on Windows the
/// system's shared data folder, which the plug-ins take as their root there).
#ifdef _WIN32
inline constexpr char kDataRootVariable[] = "ALLUSERSPROFILE";
#else
inline constexpr char kDataRootVariable[] = "DAUBRIX_DATA_HOME";
#endif
/// The run's note when no tablet server took the pen events. Only the effect starts one in the run's own
/// desktop session (from its plug-in folder), so without one the effect read no pen.
inline constexpr char kMouseStrokesNote[] =
    "no tablet server ran in the run's desktop session (the effect found none beside it to start): "
    "the strokes were painted as mouse strokes, with full pressure and no tilt";

struct ScenarioRunOptions {
    std::string outDir;
    std::string cacheDir;     ///< the data root of the run; empty: <outDir>/cache
    std::string effectPath;   ///< the effect plug-in
    std::string monitorPath;  ///< the monitor plug-in; empty or missing: the effect runs without it
    int penWaitLimitMs = kPenWaitLimitMs;  ///< a pen event the tablet server leaves this long fails the run
    /// Called after each frame is written, with the frames written so far and all the run writes.
    std::function<void(std::size_t done, std::size_t total)> frameWritten;
};

/// A paint keyframe of a layer's effect as the run left it (after its strokes and steps).
struct RunPaintKeyframe {
    std::string layer;  ///< the layer's field, "layers[1]"
    A_Time time{0, 1};
    std::uint64_t identifier =
        0;  ///< the entity it names; its data file is <identifier>.tqf in the data folder
    AEGP_KeyframeInterpolationType inInterp = AEGP_KeyInterp_HOLD;
    AEGP_KeyframeInterpolationType outInterp = AEGP_KeyInterp_HOLD;
};

struct ScenarioRunResult {
    std::vector<std::string> frameFiles;
    std::string contactSheet;
    std::string dataFolder;          ///< where the plug-ins keep their data files in this run
    std::vector<std::string> notes;  ///< what the user should know (an effect that drew nothing)
    std::vector<std::string> leaks;  ///< host resources not given back, misuse seen
    /// Failures the plug-ins reported to the user (the host's alerts: a data file that could not be
    /// written); a run that has any failed, whatever it rendered.
    std::vector<std::string> failures;
    /// Per stroke, in the scenario's order: its brush presses and those the effect refused.
    std::vector<StrokePresses> strokePresses;
    std::vector<RunPaintKeyframe> paintKeyframes;
    std::vector<RunPaintKeyframe> fillKeyframes;  ///< the same for "Fill Keyframes" (<identifier>.tqp files)
    std::vector<std::string>
        undoGroups;  ///< names of the undo groups opened, in order (since the last reopen)
    /// Names of the undo steps an "undo" can still take back, oldest first (ProjectSuites::UndoStepNames).
    std::vector<std::string> undoSteps;
};

/// A run that stopped on an error after the plug-ins reported failures (a data file that could not be
/// written), which often tell why it stopped: the error, with those failures.
class RunStopped : public std::runtime_error {
  public:
    RunStopped(const std::string& error, std::vector<std::string> failures)
        : std::runtime_error(error), m_failures(std::move(failures)) {}
    const std::vector<std::string>& Failures() const { return m_failures; }

  private:
    std::vector<std::string> m_failures;
};

/// The name of a frame's image: frame_0003.png, or .exr for a float composition where the host has
/// OpenEXR (the Windows host writes its float frames as 16-bit PNG).
std::string FrameFileName(int frame, int depth);

/// Makes `root` the data root of the process (kDataRootVariable, made when missing) and returns the data
/// folder the plug-ins keep their files in under it. Throws std::runtime_error when the folder cannot be
/// made or takes no file.
std::string UseDataRoot(const std::string& root);

/// Runs the scenario. Sets the data root of the process (kDataRootVariable) for the plug-ins. Throws
/// ScenarioError for faults of the scenario, FolderRefused (ScenarioDataFolder.h) before anything loads when
/// another run holds the output folder or the data root, DataFolderTaken (one of them) before anything loads
/// when the data folder holds another scenario's paint, std::runtime_error for failures of the run
/// (RunStopped when the plug-ins reported failures before it), ModuleNotLoaded (aehost/LoadedModule.h) when
/// the effect cannot be loaded. A run that throws ScenarioError, cannot have its folders, or stops before it
/// writes a frame or saves a project first takes back what it made of the folders it holds and the data
/// folder's marker it wrote: it leaves nothing behind.
ScenarioRunResult RunScenario(const Scenario& scenario, const ScenarioRunOptions& options);

}  // namespace aehost

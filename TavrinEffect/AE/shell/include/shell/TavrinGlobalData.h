#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ae/AE_Types.h"
#include "shell/TavrinKeyboardShortcuts.h"
#include "shell/TavrinOwned.h"
#include "shell/TavrinPreferences.h"
#include "shell/TavrinToolIcons.h"

// Types of other subsystems that the global data points to; only their owners need them complete.
class OXLD_ImageFile;
class OXLD_CursorHandler;
class OX_SessionMemHandler;
class TavrinStateArbHandler;
class TavrinPaintKeyframeArbHandler;
class TavrinFrameStore;
class TavrinFillStore;
class TavrinGlimmetStore;
class TavrinBrushStore;
struct UIGlobalSetupData;

inline constexpr size_t kPluginPathSize = 2048;
inline constexpr size_t kPrefsPathSize = 1024;
inline constexpr size_t kBrushFolderSize = 1024;
/// Label of the update-check widget until a newer version is reported.
inline constexpr std::string_view kUpdateLabelCheck = "Check for update";

/// The effect's process-wide data, from global setup to global setdown. Built and destroyed on the
/// host's main thread; afterwards read without locks (see each field for who writes it later).
///
/// Seams: `uiGlobalSetup` (the user-interface set-up block with the pen connection) joins after
/// `toolIcons`, and the four store addresses are asked of the monitor, once those subsystems land.
struct my_global_data {
    my_global_data() = default;
    my_global_data(const my_global_data&) = delete;
    my_global_data& operator=(const my_global_data&) = delete;

    int32_t pluginID = 0;                ///< AEGP plug-in ID from the host registration
    char pluginPath[kPluginPathSize]{};  ///< the plug-in file's path, UTF-8; empty when it did not fit
    char prefsPath[kPrefsPathSize]{};    ///< the preferences file while "dynamicUpdate" is on, else empty
    TavrinIconArray<OXLD_ImageFile> toolIcons;
    TavrinOwned<OXLD_CursorHandler> cursorHandler;
    /// The user interface's set-up block: the system's key and button state for the event layer.
    TavrinOwned<UIGlobalSetupData> uiGlobalSetup;
    PF_Handle stateArbHandlerHandle = nullptr;         ///< locked for the whole session
    TavrinStateArbHandler* stateArbHandler = nullptr;  ///< built in place in its handle
    PF_Handle keyframeArbHandlerHandle = nullptr;
    TavrinPaintKeyframeArbHandler* keyframeArbHandler = nullptr;
    TavrinOwned<OX_SessionMemHandler> sessionMemHandler;
    // The monitor's stores: not owned, null until the monitor hands their addresses over.
    TavrinFrameStore* frameStore = nullptr;
    TavrinFillStore* fillStore = nullptr;
    TavrinGlimmetStore* glimmetStore = nullptr;
    TavrinBrushStore* brushStore = nullptr;
    std::string updateLabel{kUpdateLabelCheck};  ///< written once by the parameter-UI update
    std::string defaultCachePath;                ///< empty, or the "defaultCachePath" preference
    std::string pluginFolder;                    ///< folder of the plug-in file, with its separator
    char brushFolder[kBrushFolderSize]{};        ///< universal brush folder, written on the main thread
    TavrinKeyboardShortcutsData shortcuts;
    bool hideBrushParams = true;  ///< false when the preferences hold "showBrushParams"
};

/// Sets `pluginPath` and `pluginFolder` from the host's UTF-16 path of the plug-in file.
void SetPluginPaths(my_global_data& data, std::u16string_view hostPath);

/// Reads the preferences file in `pluginFolder` and applies it: `defaultCachePath` (only while empty),
/// `hideBrushParams`, and `prefsPath`, which keeps the file's path only while "dynamicUpdate" is on
/// (and the path fits). Returns what the file said, nullopt when it could not be opened; the caller
/// opens the debug log when `debugLog` is set.
std::optional<TavrinPreferences> LoadPreferences(my_global_data& data);

/// Replaces the shortcut table from the shortcut file in `pluginFolder` when that file has entries.
void LoadKeyboardShortcuts(my_global_data& data);

// Loads the tool icons at global setup. The images are the platform's own: macOS reads the bundle's
// Resources folder, Windows the Resources folder beside the DLL through GDI+.
#include "shell/Tavrin_tool_icons.h"

#include <string>

#include "foundation/TLog.h"
#include "shell/TavrinPluginPaths.h"
#include "shell/TavrinToolIcons.h"
#include "ui/OXLD_Images.h"

namespace {

constexpr const char* kLogIconNotLoaded = "tool icon not loaded: ";

}  // namespace

void LoadToolIcons(my_global_data& data) {
    const std::string folder = ResourcesFolder(data.pluginFolder);
    LoadImageArray<OXLD_ImageFile>(data.toolIcons, folder);
    if (!debugLog) return;
    // Its button stays empty; the log names the file so that a broken install can be told apart.
    for (int index = 0; index < kToolIconCount; ++index) {
        if (data.toolIcons[static_cast<size_t>(index)]->Width() == 0) {
            TLog().Start() << kLogIconNotLoaded << ToolIconPath(folder, index);
        }
    }
}

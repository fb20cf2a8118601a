// Loads the tool icons at global setup. The images are the platform's own: macOS reads the bundle's
// Resources folder, Windows the Resources folder beside the DLL through GDI+.
#include "shell/Tavrin_tool_icons.h"

#include "shell/TavrinPluginPaths.h"
#include "shell/TavrinToolIcons.h"
#include "ui/OXLD_Images.h"

void LoadToolIcons(my_global_data& data) {
    LoadImageArray<OXLD_ImageFile>(data.toolIcons, ResourcesFolder(data.pluginFolder));
}

// Loads the tool icons at global setup. The images are the platform's own: the macOS body reads the
// bundle's Resources folder; the Windows image body (GDI+) belongs to the Windows platform layer, which
// is not built yet, so there the table stays empty and the toolbox draws its buttons without icons.
#include "shell/Tavrin_tool_icons.h"

#include "shell/TavrinPluginPaths.h"
#include "shell/TavrinToolIcons.h"

#ifndef _WIN32
#include "ui/OXLD_Images.h"
#endif

void LoadToolIcons(my_global_data& data) {
#ifndef _WIN32
    LoadImageArray<OXLD_ImageFile>(data.toolIcons, ResourcesFolder(data.pluginFolder));
#else
    (void)data;
#endif
}

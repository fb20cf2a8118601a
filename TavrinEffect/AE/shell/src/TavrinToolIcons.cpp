#include "shell/TavrinToolIcons.h"

std::string ToolIconPath(std::string_view resourcesFolder, int index) {
    std::string path(resourcesFolder);
    path += kToolIconFiles.at(static_cast<size_t>(index));
    return path;
}

/*
 * Maps a tool index to its icon file's path and its icon side length.
 */
#include "shell/TavrinToolIcons.h"

std::string ToolIconPath(std::string_view resourcesFolder, int index) {
    std::string path(resourcesFolder);
    // at() throws on an index past the table, and a negative index wraps to a huge one.
    path += kToolIconFiles.at(static_cast<size_t>(index));
    return path;
}

int ToolIconSide(int index) {
    constexpr std::string_view kEffectControlsEnding = "_ecw.png";
    const std::string_view name = kToolIconFiles.at(static_cast<size_t>(index));
    return name.ends_with(kEffectControlsEnding) ? kEffectControlsIconSide : kCompositionIconSide;
}

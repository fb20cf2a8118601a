#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shell/TavrinOwned.h"

/// Number of icons in the tool-icon table.
inline constexpr int kToolIconCount = 22;

/// File names of the tool icons, by icon number (the user interface draws `toolIcons[number]`).
inline constexpr std::array<std::string_view, kToolIconCount> kToolIconFiles = {
    "tool_paint_ecw.png",
    "tool_erase_ecw.png",
    "tool_matte_ecw.png",
    "tool_glimmet_ecw.png",
    "tool_glimmet_erase_ecw.png",
    "tool_paint_comp.png",
    "tool_erase_comp.png",
    "tool_matte_comp.png",
    "tool_glimmet_comp.png",
    "tool_glimmet_erase_comp.png",
    "tool_glimmet_contract_ecw.png",
    "tool_glimmet_expand_ecw.png",
    "tool_glimmet_stitch_ecw.png",
    "tool_clear_frame_comp.png",
    "tool_delete_paint_comp.png",
    "tool_delete_glimmet_comp.png",
    "tool_draw_mode_comp.png",
    "tool_onion_toggle_comp.png",
    "tool_refresh_comp.png",
    "tool_glimmet_all_comp.png",
    "tool_glimmet_video_comp.png",
    "fill_comp.png",
};

/// Side in pixels of the effect-controls tool icons ("_ecw"): three in a row fit the galleries' 245 x 70
/// panel with their 5-pixel gaps.
inline constexpr int kEffectControlsIconSide = 56;

/// Side in pixels of the composition-window toolbox icons: the toolbox's 30-pixel buttons.
inline constexpr int kCompositionIconSide = 30;

/// Side of the square icon `index` (0 to 21, else std::out_of_range): the effect controls' icons ("_ecw")
/// or the composition window's.
int ToolIconSide(int index);

/// The icon table: one owned image per icon number, null until loaded.
template <class Image>
using TavrinIconArray = std::array<TavrinOwned<Image>, kToolIconCount>;

/// Path of icon `index` (0 to 21, else std::out_of_range): the resources folder and the icon's file name.
std::string ToolIconPath(std::string_view resourcesFolder, int index);

/// Fills every slot, in order, with a new `Image` made from its path. `Image(const std::string&)` must
/// leave the image empty, without throwing, when the file is missing or unreadable (a blank button).
template <class Image>
void LoadImageArray(TavrinIconArray<Image>& icons, std::string_view resourcesFolder) {
    for (int index = 0; index < kToolIconCount; ++index) {
        icons[static_cast<size_t>(index)] = MakeTavrinOwned<Image>(ToolIconPath(resourcesFolder, index));
    }
}

/// Destroys every loaded icon; the slots become null.
template <class Image>
void ReleaseImageArray(TavrinIconArray<Image>& icons) {
    for (auto& icon : icons) icon.reset();
}

#pragma once
// The tool icons are this project's own pictograms, drawn with Cairo. The program `daubrix-draw-tool-icons`
// writes them as the PNG files beside this header; the build lays those files where global setup loads them.

#include <cairo.h>

#include <string>

#include "shell/TavrinToolIcons.h"

/// Draws icon `index` (0 to 21, else std::out_of_range) with `cr`, whose target is ToolIconSide(index)
/// pixels square and transparent. Leaves the context's state as it found it.
void DrawToolIcon(cairo_t* cr, int index);

/// Writes the 22 icons as PNG files, named by the icon table, into the existing `folder` (with its trailing
/// separator). Returns the path of the first file that could not be written, or an empty string.
std::string WriteToolIcons(const std::string& folder);

// What both bodies of the contact sheet draw (ContactSheet.cpp with Cairo, win/ContactSheet.cpp with GDI+):
// colours, the checkerboard and the built-in label font.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ContactSheet.h"

namespace aehost {

inline constexpr double kBackground = 0.16;
inline constexpr double kCheckerLight = 0.75, kCheckerDark = 0.55;
inline constexpr int kCheckerSize = 8;
// Labels are drawn in a built-in 5 x 7 pixel font: the sheet looks the same on every machine and no font
// files or font caches are involved. Rows top first, bit 4 the leftmost column.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
inline constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
};
inline constexpr int kGlyphColumns = 5, kGlyphAdvance = 6;
inline constexpr double kLabelPixel = 2.0;  // halved when the label would not fit the cell
inline constexpr double kLabelGap = 2.0;    // between the thumbnail and the label

/// Calls square(x, y, size) for every lit pixel of the label in the built-in font, from the label's
/// corner; the font pixel is halved when the label would not fit `width`. Unknown characters are blank.
void ForEachSheetLabelSquare(const std::string& text, int width,
                             const std::function<void(double x, double y, double size)>& square);
/// Calls square(x, y, w, h, shade) for every square of a checkerboard of width x height.
void ForEachSheetCheckerSquare(int width, int height,
                               const std::function<void(int x, int y, int w, int h, double shade)>& square);

}  // namespace aehost

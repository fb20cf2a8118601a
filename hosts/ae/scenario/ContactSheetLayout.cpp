/*
 * Computes the geometry both contact sheet bodies draw from: label pixels in the built-in font,
 * checkerboard squares, and the grid and thumbnail size chosen from the frame count and size.
 */
#include <algorithm>
#include <cmath>

#include "ContactSheetDrawing.h"
#include "Scenario.h"

namespace aehost {

namespace {

const Glyph* GlyphOf(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == c) return &glyph;
    return nullptr;
}

}  // namespace

void ForEachSheetLabelSquare(const std::string& text, int width,
                             const std::function<void(double x, double y, double size)>& square) {
    // Only the full size is tested: "frame 12" needs 8 × 6 × 2 = 96, so a cell 160 wide keeps
    // pixel 2 and one 80 wide gets 1.
    const double pixel =
        double(text.size()) * kGlyphAdvance * kLabelPixel <= width ? kLabelPixel : kLabelPixel / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = GlyphOf(text[i]);
        if (glyph == nullptr) continue;
        for (std::size_t row = 0; row < glyph->rows.size(); ++row)
            for (int column = 0; column < kGlyphColumns; ++column)
                if (glyph->rows[row] & (0x10 >> column))
                    square((double(i) * kGlyphAdvance + column) * pixel, double(row) * pixel, pixel);
    }
}

void ForEachSheetCheckerSquare(int width, int height,
                               const std::function<void(int x, int y, int w, int h, double shade)>& square) {
    for (int cy = 0; cy < height; cy += kCheckerSize)
        for (int cx = 0; cx < width; cx += kCheckerSize)
            square(cx, cy, std::min(kCheckerSize, width - cx), std::min(kCheckerSize, height - cy),
                   ((cx + cy) / kCheckerSize) % 2 == 0 ? kCheckerLight : kCheckerDark);
}

SheetLayout LayoutSheet(int count, int width, int height, int columns, int thumbnailWidth) {
    SheetLayout layout;
    count = std::max(count, 1);
    // A count of 0 still makes one cell. Without given columns, 7 frames get ceil(√7) = 3 columns
    // and (7 + 2) / 3 = 3 rows.
    layout.columns = columns > 0 ? std::min(columns, count) : int(std::ceil(std::sqrt(double(count))));
    layout.rows = (count + layout.columns - 1) / layout.columns;
    layout.thumbnailWidth = thumbnailWidth > 0 ? thumbnailWidth : std::min(width, kDefaultThumbnailWidth);
    // Keeps the frame's aspect, at least 1 high: 320 × 180 at thumbnail width 256 gives 144.
    layout.thumbnailHeight = std::max(1, int(std::lround(double(height) * layout.thumbnailWidth / width)));
    return layout;
}

SheetLayout LayoutSheetOf(const Scenario& scenario) {
    const ScenarioComposition& comp = scenario.composition;
    return LayoutSheet(int(scenario.frames.size()), comp.width, comp.height, scenario.sheet.columns,
                       scenario.sheet.thumbnailWidth);
}

}  // namespace aehost

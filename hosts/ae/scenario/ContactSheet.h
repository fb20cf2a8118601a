// The contact sheet of a scenario run: every rendered frame scaled into one PNG, in a grid read row by
// row, each under a label naming its frame, on a checkerboard where the frame is transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "aehost/ImageFiles.h"

namespace aehost {

/// Cell geometry: thumbnail, label strip under it, padding around both.
inline constexpr int kSheetPadding = 4;
inline constexpr int kSheetLabelHeight = 18;
inline constexpr int kDefaultThumbnailWidth = 256;
/// The longest side of a sheet: Cairo makes no larger image.
inline constexpr std::int64_t kMaxSheetSide = 32767;

struct SheetLayout {
    int columns = 1;
    int rows = 1;
    int thumbnailWidth = 1;
    int thumbnailHeight = 1;
    int CellWidth() const { return thumbnailWidth + 2 * kSheetPadding; }
    int CellHeight() const { return thumbnailHeight + kSheetLabelHeight + 2 * kSheetPadding; }
    int Width() const { return columns * CellWidth(); }
    int Height() const { return rows * CellHeight(); }
    /// The sheet's sides counted without overflow, whatever the layout.
    std::int64_t WideWidth() const { return std::int64_t(columns) * CellWidth(); }
    std::int64_t WideHeight() const { return std::int64_t(rows) * CellHeight(); }
    /// Whether the sheet can be drawn: no side longer than kMaxSheetSide.
    bool Fits() const { return WideWidth() <= kMaxSheetSide && WideHeight() <= kMaxSheetSide; }
};

struct Scenario;

/// The layout of `count` frames of `width` x `height`; columns 0: as square as the count allows;
/// thumbnail width 0: the frame's width, at most kDefaultThumbnailWidth.
SheetLayout LayoutSheet(int count, int width, int height, int columns, int thumbnailWidth);
/// The layout of the scenario's frames with its "contact_sheet" values.
SheetLayout LayoutSheetOf(const Scenario& scenario);

class ContactSheet {
  public:
    explicit ContactSheet(const SheetLayout& layout);
    ~ContactSheet();
    ContactSheet(const ContactSheet&) = delete;
    ContactSheet& operator=(const ContactSheet&) = delete;

    /// Draws an 8-bit frame into cell `index` with its label (in the built-in font: digits and the letters
    /// of "frame"; other characters are left blank).
    void Add(int index, const HostImage& frame, const std::string& label);
    /// Writes the sheet as PNG; returns "" or the error.
    std::string Write(const std::string& path) const;

  private:
    struct Surface;
    SheetLayout m_layout;
    std::unique_ptr<Surface> m_surface;
};

}  // namespace aehost

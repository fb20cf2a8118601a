// The per-pixel grid of stroke samples: a bank with one 28-byte record per grid place and a grid of pointers
// into it, empty where the pixel has no sample. A place is x + y * width (the frame-paint grid's places);
// the valid places are basePlace <= place < endPlace. Sizes are 64-bit: a legal 30000 x 30000 layer has
// 9e8 places, 2.5e10 bytes of bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FramePaintGrid.h"
#include "TavrinStrokeSample.h"

namespace tavrin {

/// Grab rectangle in layer pixels, end-exclusive.
struct StrokeGrabRect {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int32_t Rows() const { return y1 > y0 ? y1 - y0 : 0; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

/// The stroke (or glue) grid and bank of one render data. Rows may be written concurrently by different
/// threads as long as each writes only its own row's cells.
class StrokeSampleGrid {
  public:
    /// Error of Create when the geometry is negative or the memory cannot be had.
    static constexpr int kCreateError = 4;

    /// Makes the grid and bank for the geometry (all cells empty); 0, or kCreateError (left empty).
    int Create(const FramePaintGridInfo& geometry);
    bool Exists() const { return !m_cells.empty(); }
    const FramePaintGridInfo& Geometry() const { return m_geometry; }

    /// The sample at a place, or null (also outside the valid places).
    TavrinSampleBasicData* Cell(int64_t place) const;
    /// The sample at a place, linking the place's bank record (alpha 0) when it has none. The place must
    /// be valid.
    TavrinSampleBasicData& Link(int64_t place);
    /// The cell and the bank record of a valid place, for passes that publish samples atomically.
    TavrinSampleBasicData*& CellSlot(int64_t place) { return m_cells[Index(place)]; }
    TavrinSampleBasicData& BankRecord(int64_t place) { return m_bank[Index(place)]; }
    /// The value of a cell whose sample is being written by the pass that claimed it.
    TavrinSampleBasicData* ClaimMarker() { return &m_claimMarker; }
    /// Unlinks the sample at a valid place.
    void Unlink(int64_t place) { m_cells[Index(place)] = nullptr; }
    /// Empties every cell (the bank records are kept for reuse).
    void Clear();
    /// The cells as a render previews them (empty without a grid).
    PreviewSampleGrid View() const {
        if (m_cells.empty()) return {};
        return {m_cells.data(), m_geometry.basePlace, m_geometry.basePlace + int64_t(m_cells.size())};
    }
    /// Number of linked cells.
    int64_t LinkedCount() const;

    /// 64-bit byte sizes of the grid and of the bank.
    int64_t GridBytes() const { return int64_t(m_cells.size()) * int64_t(sizeof(void*)); }
    int64_t BankBytes() const { return int64_t(m_bank.size()) * int64_t(sizeof(TavrinSampleBasicData)); }

    /// The byte sizes a geometry needs; false when they are negative or do not fit this machine.
    static bool SizesFor(const FramePaintGridInfo& geometry, int64_t& gridBytes, int64_t& bankBytes);

  private:
    std::size_t Index(int64_t place) const { return static_cast<std::size_t>(place - m_geometry.basePlace); }

    FramePaintGridInfo m_geometry;
    std::vector<TavrinSampleBasicData*> m_cells;
    std::vector<TavrinSampleBasicData> m_bank;
    TavrinSampleBasicData m_claimMarker;
};

}  // namespace tavrin

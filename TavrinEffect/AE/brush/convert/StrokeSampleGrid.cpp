/*
 * Builds and manages the stroke sample grid. Create sizes one pointer and one bank record per
 * place from the geometry, Link lazily points a place's cell at its own bank record, and Clear
 * unlinks everything while keeping the bank for the next stroke. Places are indexed from
 * basePlace, so Cell checks the valid range while the other accessors expect a valid place.
 */
#include "StrokeSampleGrid.h"

#include <algorithm>
#include <limits>
#include <new>

namespace tavrin {

bool StrokeSampleGrid::SizesFor(const FramePaintGridInfo& geometry, int64_t& gridBytes, int64_t& bankBytes) {
    const int64_t places = geometry.PlaceCount();
    // The bank's per-place record is larger than a pointer, so a count whose bank product fits
    // both int64_t and size_t fits the grid's product too.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() / int64_t(sizeof(TavrinSampleBasicData));
    if (places < 0 || places > kLargest ||
        uint64_t(places) > std::numeric_limits<std::size_t>::max() / sizeof(TavrinSampleBasicData)) {
        return false;
    }
    gridBytes = places * int64_t(sizeof(void*));
    bankBytes = places * int64_t(sizeof(TavrinSampleBasicData));
    return true;
}

int StrokeSampleGrid::Create(const FramePaintGridInfo& geometry) {
    // Emptied first so that any failure below leaves Exists() false.
    m_cells.clear();
    m_bank.clear();
    int64_t gridBytes = 0;
    int64_t bankBytes = 0;
    if (!SizesFor(geometry, gridBytes, bankBytes)) {
        return kCreateError;
    }
    try {
        const auto places = static_cast<std::size_t>(geometry.PlaceCount());
        m_cells.assign(places, nullptr);
        m_bank.assign(places, TavrinSampleBasicData{});
    } catch (const std::bad_alloc&) {
        m_cells = {};
        m_bank = {};
        return kCreateError;
    } catch (const std::length_error&) {
        m_cells = {};
        m_bank = {};
        return kCreateError;
    }
    m_geometry = geometry;
    // The copy keeps only the geometry; the source grids' pointers and sample views are dropped.
    m_geometry.framePaintGrid = nullptr;
    m_geometry.fillGrid = nullptr;
    m_geometry.framePaintSamples = {};
    m_geometry.fillSamples = {};
    return 0;
}

TavrinSampleBasicData* StrokeSampleGrid::Cell(int64_t place) const {
    if (!m_geometry.Contains(place) || m_cells.empty()) {
        return nullptr;
    }
    return m_cells[Index(place)];
}

TavrinSampleBasicData& StrokeSampleGrid::Link(int64_t place) {
    TavrinSampleBasicData*& cell = m_cells[Index(place)];
    if (cell == nullptr) {
        // Each place owns the bank record at its own index; only alpha is reset, and the other
        // fields keep what an earlier use wrote.
        cell = &m_bank[Index(place)];
        cell->alpha = 0.0f;
    }
    return *cell;
}

void StrokeSampleGrid::Clear() {
    std::fill(m_cells.begin(), m_cells.end(), nullptr);
}

int64_t StrokeSampleGrid::LinkedCount() const {
    return std::count_if(m_cells.begin(), m_cells.end(), [](const auto* cell) { return cell != nullptr; });
}

}  // namespace tavrin

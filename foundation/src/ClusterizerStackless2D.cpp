/*
 * Labels the connected regions of a width-by-height grid with a depth-first fill that keeps no
 * stack: the way back is stored in the grid cells themselves. CreatePorpGrid allocates one
 * ClusterizerBit per pixel and clears the visited flags. ClusterizeFromLocation fills from one
 * seed, and ClusterizeWholeGrid seeds a fill from every unvisited joinable pixel in row order.
 * Each fill gets a new ClausterGroup, which counts its pixels and is marked border when a step
 * leaves the grid. ProcessPixel runs on each cell as it is entered when processWhileGrowing is
 * set; otherwise ProcessByGroups runs it afterwards over every visited cell.
 */
#include "foundation/ClusterizerStackless2D.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// Direction d steps by (kStepX[d], kStepY[d]): 0 right, 1 down, 2 left, 3 up, so Opposite(d) is (d
// + 2) % 4.
constexpr int kStepX[4] = {1, 0, -1, 0};
constexpr int kStepY[4] = {0, 1, 0, -1};

constexpr int Opposite(int direction) {
    return (direction + 2) % 4;
}

}  // namespace

ClusterizerBit::ClusterizerBit(ClausterGroup* owner, ClusterizerPropagationDirection entry)
    : visited(true), group(owner), edge(false), tried{false, false, false, false}, entryDirection(entry) {
    // The way back needs no trial.
    if (entry != kPropagateNone) {
        // A cell entered moving down (1) has direction 3, (1 + 2) % 4, marked tried, so the fill
        // never looks back at the cell it came from.
        tried[Opposite(entry)] = true;
    }
}

// Takes the lowest untried direction and marks it tried; -1 once all four are tried tells the fill
// to step back.
int ClusterizerBit::Propagate() {
    for (int d = 0; d < 4; ++d) {
        if (!tried[d]) {
            tried[d] = true;
            return d;
        }
    }
    return -1;
}

ClusterizerStackless2D::ClusterizerStackless2D(int width, int height, bool processWhileGrowing)
    : m_width(width), m_height(height), m_processWhileGrowing(processWhileGrowing) {}

ClusterizerStackless2D::~ClusterizerStackless2D() {
    ClusterizerStackless2D::FreeMem();
}

void* ClusterizerStackless2D::AllocateMem(std::size_t size) {
    return std::malloc(size);
}

void ClusterizerStackless2D::FreeMem() {
    // ReleaseGrid also forgets m_seedCell, which points into the grid being freed.
    std::free(ReleaseGrid());
}

ClusterizerBit* ClusterizerStackless2D::ReleaseGrid() {
    m_seedCell = nullptr;
    return std::exchange(m_grid, nullptr);
}

// Counted in 64 bits and refused past what a pointer difference can span, so a large frame
// never wraps to a small allocation.
std::size_t ClusterizerStackless2D::GridByteSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // 70000 x 70000 gives 4.9e9 cells, which is too many for 32 bits but fits here; the count is
    // refused only past the pointer-difference limit.
    const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    constexpr std::uint64_t kMaxCells =
        static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(ClusterizerBit);
    return cells > kMaxCells ? 0 : static_cast<std::size_t>(cells * sizeof(ClusterizerBit));
}

ClusterizerBit* ClusterizerStackless2D::CreatePorpGrid() {
    FreeMem();
    const std::size_t size = GridByteSize(m_width, m_height);
    if (size == 0) {
        return nullptr;
    }
    m_grid = static_cast<ClusterizerBit*>(AllocateMem(size));
    if (m_grid == nullptr) {
        return nullptr;
    }
    // Only visited needs clearing, because every other field is written when a cell is entered;
    // with m_allocatedMemCleared set, the clearing is skipped.
    const std::size_t cells = m_allocatedMemCleared ? 0 : size / sizeof(ClusterizerBit);
    for (std::size_t i = 0; i < cells; ++i) {
        m_grid[i].visited = false;
    }
    return m_grid;
}

bool ClusterizerStackless2D::ClusterizeFromLocation(int x, int y) {
    // The grid is rebuilt on every call, so visited marks from an earlier run never carry over.
    if (CreatePorpGrid() == nullptr || CheckOutOfBounds(x, y)) {
        return false;
    }
    if (CheckPixelJoinable(x, y, nullptr)) {
        PropagateSeed(x, y);
    }
    return true;
}

bool ClusterizerStackless2D::ClusterizeWholeGrid() {
    if (CreatePorpGrid() == nullptr) {
        return false;
    }
    ScanWholeGrid();
    return true;
}

void ClusterizerStackless2D::ScanWholeGrid() {
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (!GetPropGridItem(x, y)->visited && CheckPixelJoinable(x, y, nullptr)) {
                PropagateSeed(x, y);
            }
        }
    }
}

void ClusterizerStackless2D::ProcessByGroups() {
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            ClusterizerBit* cell = GetPropGridItem(x, y);
            if (cell->visited) {
                ProcessPixel(x, y, cell);
            }
        }
    }
}

void ClusterizerStackless2D::EnterCell(int x, int y, ClusterizerPropagationDirection entry,
                                       ClausterGroup& group) {
    ClusterizerBit* cell = new (GetPropGridItem(x, y)) ClusterizerBit(&group, entry);
    ++group.pixelCount;
    if (m_processWhileGrowing) {
        ProcessPixel(x, y, cell);
    }
}

// Depth-first in the fixed order right, down, left, up. Each cell remembers how it was entered
// and what it has tried, so stepping back is one step against the entry direction.
void ClusterizerStackless2D::PropagateSeed(int x, int y) {
    m_seedX = x;
    m_seedY = y;
    m_seedCell = GetPropGridItem(x, y);
    ClausterGroup& group = *m_groups.emplace_back(std::make_unique<ClausterGroup>());
    EnterCell(x, y, kPropagateNone, group);
    int cx = x;
    int cy = y;
    for (;;) {
        ClusterizerBit& cell = *GetPropGridItem(cx, cy);
        const int d = cell.Propagate();
        if (d < 0) {
            // Only the seed has no entry direction, so exhausting its four directions ends the
            // fill.
            if (cell.entryDirection == kPropagateNone) {
                return;
            }
            // Stepping back: a cell entered moving right (0) returns to x - 1.
            cx -= kStepX[cell.entryDirection];
            cy -= kStepY[cell.entryDirection];
            continue;
        }
        const int nx = cx + kStepX[d];
        const int ny = cy + kStepY[d];
        if (CheckOutOfBounds(nx, ny)) {
            // Leaving the grid marks the group as border but leaves the cell's edge flag unset.
            group.border = true;
        } else if (GetPropGridItem(nx, ny)->visited) {
            // A visited neighbour, from this group or an earlier one, is passed over without
            // marking an edge.
            continue;
        } else if (CheckPixelJoinable(nx, ny, &group)) {
            EnterCell(nx, ny, static_cast<ClusterizerPropagationDirection>(d), group);
            cx = nx;
            cy = ny;
        } else {
            cell.edge = true;
        }
    }
}

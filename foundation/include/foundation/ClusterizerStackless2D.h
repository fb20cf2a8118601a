#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// The direction of one step of the walk; the opposite of d is (d + 2) mod 4.
enum ClusterizerPropagationDirection : std::int32_t {
    kPropagateNone = -1,  ///< the cell is a region's seed
    kPropagateRight = 0,  ///< x + 1
    kPropagateDown = 1,   ///< y + 1
    kPropagateLeft = 2,   ///< x - 1
    kPropagateUp = 3,     ///< y - 1
};

/// One region (the name is spelled so in the whole system).
struct ClausterGroup {
    bool border = false;          ///< the walk tried to step outside the grid from one of its cells
    std::int32_t pixelCount = 0;  ///< cells joined to the region
};

/// One grid cell. Only `visited` is cleared when a grid is made; the rest is written when the walk
/// enters the cell. The walk keeps its whole state here, which is what makes it need no stack.
struct ClusterizerBit {
    ClusterizerBit() = default;
    /// Entered from `entry`: visited, no edge, only the way back marked as tried.
    ClusterizerBit(ClausterGroup* owner, ClusterizerPropagationDirection entry);

    /// The first untried direction in the order 0, 1, 2, 3, now marked tried; -1 when none is left.
    int Propagate();

    bool visited;
    ClausterGroup* group;
    bool edge;  ///< a neighbour inside the grid was tested and found not joinable
    bool tried[4];
    ClusterizerPropagationDirection entryDirection;
};
static_assert(sizeof(ClusterizerBit) == 32);
static_assert(offsetof(ClusterizerBit, group) == 8 && offsetof(ClusterizerBit, edge) == 16);
static_assert(offsetof(ClusterizerBit, tried) == 17 && offsetof(ClusterizerBit, entryDirection) == 24);

/// Grows connected regions (4-neighbourhood) on a width x height grid without recursion and
/// without a stack: 32 bytes per cell plus one record per region, whatever the region's shape.
/// A subclass says which pixels join (`CheckPixelJoinable`, cheap and free of side effects: a pixel
/// may be asked once from each joined neighbour) and what to do with joined ones (`ProcessPixel`).
/// One object serves one growing; the grid and the regions live until it is destroyed.
/// Not thread-safe; separate objects may run on separate threads.
class ClusterizerStackless2D {
  public:
    ClusterizerStackless2D(int width, int height, bool processWhileGrowing);
    ClusterizerStackless2D(const ClusterizerStackless2D&) = delete;
    ClusterizerStackless2D& operator=(const ClusterizerStackless2D&) = delete;

    /// Frees the grid with the base `FreeMem`. A subclass that overrides `AllocateMem` and
    /// `FreeMem` calls `FreeMem` in its own destructor; the base then finds no grid left.
    virtual ~ClusterizerStackless2D();

    /// Makes the grid and, when (x, y) is joinable, grows one region from it. Returns false, and
    /// grows nothing, when the grid cannot be made (empty, too large, no memory) or (x, y) lies
    /// outside it.
    bool ClusterizeFromLocation(int x, int y);

    /// Makes the grid and labels all of it (`ScanWholeGrid`). False when the grid cannot be made.
    bool ClusterizeWholeGrid();

    /// In row order, every joinable cell not yet visited seeds a new region.
    void ScanWholeGrid();

    /// Frees any previous grid, allocates width x height cells through `AllocateMem` and clears
    /// their visited flags. Returns the grid, or null when it cannot be made.
    ClusterizerBit* CreatePorpGrid();
    ClusterizerBit* Setup() { return CreatePorpGrid(); }

    /// `ProcessPixel` for every visited cell in grid order; for objects that do not process
    /// while growing.
    void ProcessByGroups();

    /// Grows one region from (x, y), which must lie inside the grid.
    void PropagateSeed(int x, int y);

    /// The cell at (x, y); unchecked.
    ClusterizerBit* GetPropGridItem(int x, int y) {
        return m_grid + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
               static_cast<std::size_t>(x);
    }

    bool CheckOutOfBounds(int x, int y) const { return x < 0 || y < 0 || x >= m_width || y >= m_height; }

    /// The grid's size in bytes, or 0 when it is empty or cannot be addressed.
    static std::size_t GridByteSize(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int SeedX() const { return m_seedX; }
    int SeedY() const { return m_seedY; }
    const ClusterizerBit* SeedCell() const { return m_seedCell; }
    const ClusterizerBit* Grid() const { return m_grid; }
    std::size_t GroupCount() const { return m_groups.size(); }
    const ClausterGroup& Group(std::size_t i) const { return *m_groups[i]; }

  protected:
    /// Whether (x, y) joins `group`; the seed is asked with a null group. The base says no.
    virtual bool CheckPixelJoinable(int x, int y, ClausterGroup* group) { return false; }
    /// Work on a joined pixel. The base does nothing.
    virtual void ProcessPixel(int x, int y, ClusterizerBit* cell) {}
    /// Memory for the grid (base: malloc). Null when it cannot be had.
    virtual void* AllocateMem(std::size_t size);
    /// Frees the grid (base: free) and leaves no grid behind, so it may be called twice.
    virtual void FreeMem();

    /// For `FreeMem`: hands over the grid and forgets it.
    ClusterizerBit* ReleaseGrid();
    /// For a subclass whose `AllocateMem` gives zeroed memory: the grid's visited flags are then clear
    /// already, and a fresh zeroed block is not walked through before the growing touches what it needs.
    void SetAllocatedMemCleared(bool cleared) { m_allocatedMemCleared = cleared; }

  private:
    void EnterCell(int x, int y, ClusterizerPropagationDirection entry, ClausterGroup& group);

    int m_width;
    int m_height;
    int m_seedX = 0;
    int m_seedY = 0;
    ClusterizerBit* m_seedCell = nullptr;
    std::vector<std::unique_ptr<ClausterGroup>> m_groups;
    ClusterizerBit* m_grid = nullptr;
    bool m_processWhileGrowing;
    bool m_allocatedMemCleared = false;
};

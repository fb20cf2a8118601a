// A chain of half-resolution copies of a float image, sampled with a blend of the two levels around the
// wanted display scale. Levels are built once on the constructing thread; Get is const and thread-safe.
#pragma once

#include <memory>
#include <vector>

#include "foundation/OX_GenericImageBuffer.h"

class OX_Mipmap {
  public:
    /// An empty mipmap (no base, no levels); give it an image with Setup.
    OX_Mipmap() = default;
    /// Views image as level 0 (not owned) and builds all reduced levels in memory of its own.
    /// Throws std::bad_alloc when that memory cannot be obtained.
    explicit OX_Mipmap(const OX_GenericImageBuffer& image);
    /// The same with the reduced levels in host memory (heap when the host cannot supply it); throws
    /// OX_EXCEPTION_OUT_OF_MEMORY when no memory results.
    OX_Mipmap(const OX_GenericImageBuffer& image, SPBasicSuite* basic);
    ~OX_Mipmap();
    OX_Mipmap(const OX_Mipmap&) = delete;
    OX_Mipmap& operator=(const OX_Mipmap&) = delete;

    /// Rebuilds the chain for image, freeing the levels of any earlier image first.
    void Setup(const OX_GenericImageBuffer& image);
    /// Appends the reduced levels of image: floor(w / 2) x floor(h / 2), and so on while both sides exceed 1.
    void CreateHalfRes(const OX_GenericImageBuffer& image);

    /// Sample at base-image position (x, y) of the image displayed at scale (> 0): the base image's
    /// GetSubpixel at scale >= 1, otherwise a blend of the two levels around 1 / scale.
    void Get(float x, float y, float scale, PF_PixelFloat& out) const;

    /// The image the chain was built from (an empty view before Setup).
    const OX_GenericImageBuffer& Base() const { return m_base; }
    /// Number of reduced levels (levels besides the base).
    int LevelCount() const { return m_levelCount; }
    /// Level k, 0 being the base image; k in 0..LevelCount().
    const OX_GenericImageBuffer& Level(int k) const { return m_levels[k]; }

  private:
    void FreeLevels() noexcept;
    ImageMemoryBlock AllocateLevel(std::uint64_t bytes);

    std::unique_ptr<OXLD_CrossMemHandler> m_memory;  // null: levels on the C heap
    OX_GenericImageBuffer m_base;
    std::vector<OX_GenericImageBuffer> m_levels;
    int m_levelCount = 0;
};

/// Reduces source into destination of floor(w / 2) x floor(h / 2) float pixels: alpha is the mean of each
/// 2x2 block's alphas, colour the plain mean of the block's pixels with alpha not 0, clamped to [0, 1].
/// Rows [firstRow, lastRow) of destination are written.
void HalveFloatImageRows(const OX_GenericImageBuffer& source, const OX_GenericImageBuffer& destination,
                         int firstRow, int lastRow);

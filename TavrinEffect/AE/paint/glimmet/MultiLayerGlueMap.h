// The resolution pyramid of a glimmet mesh. Level 1 has half the texture map's width and height, each
// further level half of the one before. A pixel keeps, for every material present in its 2 x 2 block of
// finer pixels, one averaged colour and strength, so that paint of different objects never blends across
// an object boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "glimmet/TavrinSampleMath.h"

class TavrinMesh;

/// The samples (or finer entries) of one pixel grouped by material.
struct SameIDSampleList {
    tavrin::TavrinMaterialBlock material;
    uint32_t values[4] = {};
    int32_t valueCount = 0;
};

class SampleIDSorter {
  public:
    /// Files the value under its material: an ID colour matches exactly; all materials without ID share one.
    void Add(const tavrin::TavrinMaterialBlock& material, uint32_t value);
    void Clear() { groupCount = 0; }

    int32_t groupCount = 0;
    std::vector<SameIDSampleList> groups;  ///< keeps its room between pixels
};

/// One level of the pyramid.
class MultiLayerGlueMap {
  public:
    MultiLayerGlueMap() = default;
    virtual ~MultiLayerGlueMap() = default;
    MultiLayerGlueMap(const MultiLayerGlueMap&) = delete;
    MultiLayerGlueMap& operator=(const MultiLayerGlueMap&) = delete;

    /// Builds this level from the finer one and, while both sides are above 1, the next.
    void Create(const MultiLayerGlueMap& finer);
    /// Appends this level and the coarser ones.
    void GatherMaps(std::vector<const MultiLayerGlueMap*>& levels) const;
    /// The entry of `material` at (x, y) in this level's pixels, bilinear between pixels; the strength fades
    /// towards pixels without such an entry. False outside the level or when no neighbour has one.
    bool GetSubpixel(float x, float y, const tavrin::TavrinMaterialID& material,
                     tavrin::MinimalSampleData& out) const;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    /// The entries of pixel (x, y); none outside the level.
    int32_t EntryCount(int32_t x, int32_t y) const;
    const tavrin::MinimalSampleData& Entry(int32_t x, int32_t y, int32_t i) const;

    /// Whether the level keeps a list position for every pixel, or only for its pixels with entries.
    bool IsDense() const { return m_dense; }

  protected:
    /// Starts a level of the given size, whose pixels with entries lie among `candidates` (pixel keys
    /// y x width + x, ascending, each once): it keeps an offset per pixel when that takes no more than the
    /// texture map's dense bound allows, else one per candidate, so that a stroke spanning a frame above
    /// UHD gets its levels in memory of the order of its cells.
    void Begin(int32_t width, int32_t height, std::size_t candidates);
    /// Adds one averaged entry per group of the sorter to pixel (x, y); `member` gives the record of a value.
    template <class Member>
    void AddPixel(int32_t x, int32_t y, const SampleIDSorter& sorter, Member member);
    /// Builds the coarser levels, while both sides are above 1.
    void Finish();

  private:
    const tavrin::MinimalSampleData* FindEntry(int32_t x, int32_t y,
                                               const tavrin::TavrinMaterialID& material) const;
    /// The position of pixel (x, y)'s list, 0 for none; (x, y) inside the level.
    int32_t Offset(int32_t x, int32_t y) const;
    int64_t Key(int32_t x, int32_t y) const { return int64_t(y) * m_width + x; }
    /// The pixels of the next level that may get entries: those over this level's pixels with entries.
    std::vector<int64_t> CoarserCandidates() const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_dense = true;
    std::unique_ptr<MultiLayerGlueMap> m_next;
    std::vector<int32_t> m_pixelOffsets;  ///< dense: 0: no entries; else the position of the pixel's list
    std::unordered_map<int64_t, int32_t> m_sparseOffsets;  ///< sparse: the pixels with entries by key
    std::vector<int64_t> m_filled;  ///< the pixels with entries, ascending, until the next level is built
    std::vector<uint32_t> m_lists;  ///< at each position: entry count n, then n entry indices
    std::vector<tavrin::MinimalSampleData> m_entries;
};

/// Level 1, built from the mesh's texture map.
class MultiLayerGlueMapTop : public MultiLayerGlueMap {
  public:
    void Create(const TavrinMesh& mesh);
};

/// The pyramid of one mesh: the top level and the list of all levels, top first.
struct MultiLayerGlueMapSet {
    std::unique_ptr<MultiLayerGlueMapTop> top;
    std::vector<const MultiLayerGlueMap*> levels;
    /// Levels that sampling may read: number of levels - 1 (the coarsest is built but never sampled).
    int32_t levelCount = 0;
};

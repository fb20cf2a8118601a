// Colour-ID ranges of a tag: inclusive [first, last] ranges, the rules that add a range or one ID, the
// allocation of a free ID and the text form. Stored in a tag as sub-container 1020 (keys 2k, 2k + 1).
#pragma once

#include <vector>

#include "c4d/c4d_nodes.h"

namespace dbk {

struct ColorRange {
    Int32 first = 0;
    Int32 last = 0;
    bool IsValid() const { return last >= first; }
    bool operator==(const ColorRange& o) const { return first == o.first && last == o.last; }
};

/// What `AllocateID` gives when no ID is free.
inline constexpr Int32 kNoFreeId = 0;

class ColorRangeData {
  public:
    ColorRangeData() = default;
    /// Reads the ranges of an exporter tag (assertion line on the console for any other node).
    explicit ColorRangeData(BaseTag* tag) { Init(tag); }
    void Init(BaseTag* tag);
    /// Stores the ranges into the tag's sub-container 1020; false when there is no tag.
    bool EncodeAndSet(BaseTag* tag) const;

    /// Adds [first, last]: widens the first range it touches, or appends it.
    void AddRange(const ColorRange& range);
    /// Adds one ID: extends an adjacent range, or adds [id, id] by the range rule.
    void AddId(Int32 id);
    /// Rebuilds by adding the ranges one by one; drops the first invalid range and all after it (false).
    bool Rebalance();
    /// The lowest ID >= 1 that no range covers; recorded by the ID rule. kNoFreeId (nothing recorded)
    /// when the ranges cover every ID from 1 to the largest Int32.
    Int32 AllocateID();
    /// Number of IDs covered by the valid ranges.
    Int64 CountIds() const;
    bool Covers(Int32 id) const;

    std::vector<ColorRange>& Ranges() { return m_ranges; }
    const std::vector<ColorRange>& Ranges() const { return m_ranges; }

  private:
    std::vector<ColorRange> m_ranges;
};

/// "first - last;".
String tostring(const ColorRange& range);
/// Each range's text and a space; a line break before a range once the text exceeds `width` (> 0).
String tostring(const ColorRangeData& ranges, Int32 width);

}  // namespace dbk

/*
 * Keeps inclusive colour-ID ranges in insertion order, unsorted. Init reads them from the tag's
 * sub-container and EncodeAndSet writes the whole list back. AddRange and AddId merge into the
 * first range they touch and return at once, so ranges can still overlap until Rebalance re-adds
 * them one by one. AllocateID finds the lowest uncovered ID from 1, rescanning because the list is
 * unsorted, and records it through AddId.
 */
#include "dbk/mapping/ColorRangeData.h"

#include <algorithm>
#include <limits>

#include "c4d/c4d_plugin.h"
#include "dbk/Ids.h"

namespace dbk {

namespace {

// Gate for Init and EncodeAndSet: a null tag or a tag of another type prints the assertion line
// and is refused.
bool IsExporterTag(BaseTag* tag) {
    if (tag && tag->GetType() == kTagId) return true;
    GePrint("Assertion failed: tag && tag->GetType() == Tdaubrix");
    return false;
}

}  // namespace

void ColorRangeData::Init(BaseTag* tag) {
    // Cleared first, so a refused tag or a missing container leaves an empty list rather than old
    // ranges.
    m_ranges.clear();
    if (!IsExporterTag(tag)) return;
    const BaseContainer* stored = tag->GetData().GetContainerInstance(tag::kRanges);
    if (!stored) return;
    // Reading stops at the first missing even key. A missing odd key gives a `last` of 0, which
    // makes the range invalid whenever `first` is above 0.
    for (Int32 k = 0; stored->Has(2 * k); ++k)
        m_ranges.push_back({stored->GetInt32(2 * k), stored->GetInt32(2 * k + 1, 0)});
}

bool ColorRangeData::EncodeAndSet(BaseTag* tag) const {
    if (!IsExporterTag(tag)) return false;
    BaseContainer encoded;
    for (size_t k = 0; k < m_ranges.size(); ++k) {
        encoded.SetInt32(Int32(2 * k), m_ranges[k].first);
        encoded.SetInt32(Int32(2 * k + 1), m_ranges[k].last);
    }
    // The whole sub-container is replaced, so any key beyond the current ranges is dropped.
    tag->GetDataInstance()->SetContainer(tag::kRanges, encoded);
    return true;
}

void ColorRangeData::AddRange(const ColorRange& r) {
    for (ColorRange& have : m_ranges) {
        // Here `r` starts at or before `have` and reaches it or the ID just before it, e.g. have
        // [5, 9] and r [2, 4] give [2, 9].
        if (r.first <= have.first && r.last >= have.first - 1) {
            have = {r.first, std::max(have.last, r.last)};
            return;
        }
        // Here `r` starts inside `have` or right after it and ends at or past its end, e.g. have
        // [5, 9] and r [10, 12] give [5, 12].
        if (have.first < r.first && r.last >= have.last && r.first <= have.last + 1) {
            have.last = r.last;
            return;
        }
        if (have.first <= r.first && r.last <= have.last) return;
    }
    // This range touched no other; e.g. r [1, 3] against [5, 9] misses the first case because 3 <
    // 4, so it is appended.
    m_ranges.push_back(r);
}

void ColorRangeData::AddId(Int32 id) {
    for (ColorRange& have : m_ranges) {
        // Compared in 64 bits so that `id + 1` and `id - 1` cannot overflow at the ends of Int32.
        // For example, id 4 next to [5, 9] gives [4, 9].
        if (have.first == Int64(id) + 1) {
            have.first = id;
            return;
        }
        if (have.last == Int64(id) - 1) {
            have.last = id;
            return;
        }
    }
    AddRange({id, id});
}

bool ColorRangeData::Rebalance() {
    std::vector<ColorRange> old;
    old.swap(m_ranges);
    for (const ColorRange& r : old) {
        // The rebuild stops at an invalid range; because `old` was swapped out, that range and
        // every one after it are lost.
        if (!r.IsValid()) return false;
        AddRange(r);
    }
    return true;
}

bool ColorRangeData::Covers(Int32 id) const {
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [id](const ColorRange& r) { return r.IsValid() && r.first <= id && id <= r.last; });
}

// Whether 1 itself is covered decides the start, not whether some range happens to begin at 1: a range
// such as [0, 4] covers 1 too. Stored ranges may reach the largest Int32, so the walk counts in 64 bits.
Int32 ColorRangeData::AllocateID() {
    Int64 id = 1;
    // The scan repeats until nothing moves `id`. With [3, 5] then [1, 2], the first pass moves 1
    // to 3, the second moves 3 to 6, and the third finds 6 free.
    for (bool moved = true; moved;) {
        moved = false;
        for (const ColorRange& r : m_ranges)
            if (r.IsValid() && r.first <= id && id <= r.last) {
                id = Int64(r.last) + 1;
                moved = true;
            }
    }
    if (id > std::numeric_limits<Int32>::max()) return kNoFreeId;
    // Recorded by the ID rule: 6 extends [3, 5] to [3, 6].
    AddId(Int32(id));
    return Int32(id);
}

Int64 ColorRangeData::CountIds() const {
    Int64 n = 0;
    for (const ColorRange& r : m_ranges)
        if (r.IsValid()) n += Int64(r.last) - r.first + 1;
    return n;
}

String tostring(const ColorRange& range) {
    return std::to_string(range.first) + " - " + std::to_string(range.last) + ";";
}

String tostring(const ColorRangeData& ranges, Int32 width) {
    String text;
    for (const ColorRange& r : ranges.Ranges()) {
        // A width of 0 or less never breaks lines; otherwise a break comes before the range that
        // follows text already longer than `width`.
        if (width > 0 && Int32(text.size()) > width) text += "\n";
        text += tostring(r) + " ";
    }
    return text;
}

}  // namespace dbk

/*
 * Builds a glimmet mesh's half-resolution pyramid and samples it. MultiLayerGlueMapTop::Create
 * groups each 2 x 2 block of texture-map cells by material through a SampleIDSorter. AddPixel
 * turns each group into one averaged entry. Finish then builds the next level from this one
 * through Create(finer), until a side reaches 1. Each level keeps per-pixel lists in m_lists (a
 * count, then indices into m_entries), found through a dense offset array or a sparse map chosen
 * in Begin. GetSubpixel blends the entries of one material from up to four neighbouring pixels.
 */
#include "glimmet/MultiLayerGlueMap.h"

#include <algorithm>
#include <cmath>

#include "glimmet/TavrinMesh.h"

using tavrin::MinimalSampleData;
using tavrin::TavrinGlimmetSampleData;
using tavrin::TavrinMaterialBlock;
using tavrin::TavrinMaterialID;

namespace {

// An ID colour matches exactly; a material without ID matches the first entry without ID.
bool SameGroup(const TavrinMaterialID& group, const TavrinMaterialID& material) {
    // An ID material joins only a group that has an ID and matches it. All materials without an ID
    // fall into the single ID-less group.
    if (material.flag != 0) return group.flag != 0 && tavrin::MatchObjectID(group, material);
    return group.flag == 0;
}

template <class Record>
bool AddsColour(const Record& r) {
    // A record with zero strength or zero alpha is left out of the average, so it neither dilutes
    // the colour nor counts as a contributor.
    return r.strength != 0.0f && r.alpha != 0.0f;
}

}  // namespace

// Linear search over the live groups. A matched group keeps only its first four values; later ones
// are ignored, but the call still returns.
void SampleIDSorter::Add(const TavrinMaterialBlock& material, uint32_t value) {
    for (int32_t i = 0; i < groupCount; ++i) {
        SameIDSampleList& group = groups[std::size_t(i)];
        if (!SameGroup(group.material.materialId, material.materialId)) continue;
        if (group.valueCount < 4) group.values[group.valueCount++] = value;
        return;
    }
    // Clear only resets groupCount, so slots past it hold stale data. The vector grows only when
    // every slot is live, and a reused slot has its material, first value and count all
    // overwritten.
    if (std::size_t(groupCount) == groups.size()) groups.emplace_back();
    SameIDSampleList& group = groups[std::size_t(groupCount++)];
    group.material = material;
    group.values[0] = value;
    group.valueCount = 1;
}

void MultiLayerGlueMap::Begin(int32_t width, int32_t height, std::size_t candidates) {
    m_width = width;
    m_height = height;
    const int64_t pixels = int64_t(width) * int64_t(height);
    // Dense when the pixel count is at most the larger of kMaxDenseCells and 16 per candidate. For
    // example, 1,000,000 candidates allow at least 16,000,000 pixels dense.
    m_dense = pixels <= std::max(TavrinTextureMap::kMaxDenseCells, int64_t(candidates) * 16);
    m_pixelOffsets.clear();
    m_sparseOffsets.clear();
    if (m_dense) m_pixelOffsets.assign(std::size_t(pixels), 0);
    m_filled.clear();
    // The placeholder at position 0 keeps every real list at a positive position. An offset of 0
    // can then mean "no entries" in both the dense array and the sparse lookup.
    m_lists.assign(1, 0u);
    m_entries.clear();
}

int32_t MultiLayerGlueMap::Offset(int32_t x, int32_t y) const {
    if (m_dense) return m_pixelOffsets[std::size_t(Key(x, y))];
    const auto found = m_sparseOffsets.find(Key(x, y));
    // A key missing from the sparse map gives 0, the same "no entries" as an untouched dense cell.
    return found != m_sparseOffsets.end() ? found->second : 0;
}

std::vector<int64_t> MultiLayerGlueMap::CoarserCandidates() const {
    const int32_t width = m_width / 2, height = m_height / 2;
    std::vector<int64_t> keys;
    keys.reserve(m_filled.size());
    for (int64_t key : m_filled) {
        // On an odd size the last finer row or column has no coarser pixel. For example, width 5
        // gives coarser width 2, and x = 4 halves to 2, which fails the bounds test.
        const int32_t x = int32_t(key % m_width) / 2, y = int32_t(key / m_width) / 2;
        if (x < width && y < height) keys.push_back(int64_t(y) * width + x);
    }
    // Ascending already but for pixels of one coarser row met from two finer rows.
    std::sort(keys.begin(), keys.end());
    // Up to four finer pixels fall on one coarser pixel. Removing the repeats meets Begin's "each
    // key once" rule.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

template <class Member>
void MultiLayerGlueMap::AddPixel(int32_t x, int32_t y, const SampleIDSorter& sorter, Member member) {
    // Reserves the count slot ahead of the entry indices; it is raised once per group that keeps
    // an entry.
    const std::size_t position = m_lists.size();
    m_lists.push_back(0u);
    for (int32_t g = 0; g < sorter.groupCount; ++g) {
        const SameIDSampleList& group = sorter.groups[std::size_t(g)];
        MinimalSampleData entry;
        tavrin::CopyMaterialBlock(entry, group.material);
        int32_t contributors = 0;
        for (int32_t v = 0; v < group.valueCount; ++v) {
            const auto& record = member(group.values[v]);
            if (!AddsColour(record)) continue;
            entry.red += record.red, entry.green += record.green, entry.blue += record.blue;
            entry.alpha += record.alpha, entry.strength += record.strength;
            ++contributors;
        }
        // Averages divide by contributors only. A group with one strong record and three blank
        // ones keeps that record's colour.
        if (contributors == 0) continue;
        tavrin::MultMinimalSample(entry, 1.0f / float(contributors));
        entry.strength /= float(contributors);
        m_lists.push_back(uint32_t(m_entries.size()));
        m_entries.push_back(entry);
        ++m_lists[position];
    }
    // A pixel whose groups all lacked contributors loses its count slot. Its offset stays 0 and it
    // stays out of m_filled, so the coarser level never takes it as a candidate.
    if (m_lists[position] == 0) {
        m_lists.pop_back();
        return;
    }
    if (m_dense)
        m_pixelOffsets[std::size_t(Key(x, y))] = int32_t(position);
    else
        m_sparseOffsets.emplace(Key(x, y), int32_t(position));
    // Stays ascending because both Create methods visit their candidates in ascending key order.
    m_filled.push_back(Key(x, y));
}

void MultiLayerGlueMap::Finish() {
    m_lists.shrink_to_fit();
    m_entries.shrink_to_fit();
    // Recursion stops at a side of 1. For example, 6 x 4 builds 3 x 2, which builds 1 x 1, which
    // builds nothing.
    if (m_width > 1 && m_height > 1) {
        m_next = std::make_unique<MultiLayerGlueMap>();
        m_next->Create(*this);
    }
    // m_filled is only read by the next level's CoarserCandidates, so it is dropped after that
    // level is built.
    m_filled = {};
}

void MultiLayerGlueMap::Create(const MultiLayerGlueMap& finer) {
    const std::vector<int64_t> candidates = finer.CoarserCandidates();
    Begin(finer.m_width / 2, finer.m_height / 2, candidates.size());
    SampleIDSorter sorter;
    // Only the pixels over finer pixels with entries: the others get none, whichever way they are kept.
    for (int64_t key : candidates) {
        const int32_t x = int32_t(key % m_width), y = int32_t(key / m_width);
        sorter.Clear();
        // k picks the finer pixel offset (k & 1, k >> 1): 0 gives (0,0), 1 gives (1,0), 2 gives
        // (0,1) and 3 gives (1,1).
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t offset = finer.Offset(2 * x + (k & 1), 2 * y + (k >> 1));
            if (offset == 0) continue;
            // The list at `offset` is its count followed by that many indices into
            // finer.m_entries. Each index is filed under the material of the entry it points at.
            for (uint32_t i = 1; i <= finer.m_lists[std::size_t(offset)]; ++i) {
                const uint32_t index = finer.m_lists[std::size_t(offset) + i];
                const MinimalSampleData& e = finer.m_entries[index];
                sorter.Add({e.materialId, e.idAlpha}, index);
            }
        }
        AddPixel(x, y, sorter,
                 [&finer](uint32_t index) -> const MinimalSampleData& { return finer.m_entries[index]; });
    }
    Finish();
}

void MultiLayerGlueMapTop::Create(const TavrinMesh& mesh) {
    const int32_t width = mesh.Width() / 2, height = mesh.Height() / 2;
    std::vector<int64_t> candidates;
    for (int32_t i = 0; i < mesh.SampleCount(); ++i) {
        const DX_Vertex& v = mesh.getVertices()[i];
        // Candidates come from each vertex's map cell (w.x, w.y) halved. Sorting and unique then
        // make them ascending and distinct, as Begin requires.
        const int32_t x = int32_t(v.w.x) / 2, y = int32_t(v.w.y) / 2;
        if (x < width && y < height) candidates.push_back(int64_t(y) * width + x);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    Begin(width, height, candidates.size());
    SampleIDSorter sorter;
    for (int64_t key : candidates) {
        const int32_t x = int32_t(key % width), y = int32_t(key / width);
        sorter.Clear();
        for (int32_t k = 0; k < 4; ++k) {
            const TextureMapPoint cell = mesh.Cell(2 * x + (k & 1), 2 * y + (k >> 1));
            if (cell.sample != nullptr)
                sorter.Add({cell.sample->materialId, cell.sample->idAlpha}, cell.vertex);
        }
        AddPixel(x, y, sorter, [&mesh](uint32_t vertex) -> const TavrinGlimmetSampleData& {
            return *mesh.SampleOfVertex(vertex);
        });
    }
    Finish();
}

void MultiLayerGlueMap::GatherMaps(std::vector<const MultiLayerGlueMap*>& levels) const {
    for (const MultiLayerGlueMap* level = this; level != nullptr; level = level->m_next.get())
        levels.push_back(level);
}

// Only this method checks bounds. Entry does not, so callers keep i below EntryCount for an
// in-level pixel.
int32_t MultiLayerGlueMap::EntryCount(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const int32_t offset = Offset(x, y);
    return offset == 0 ? 0 : int32_t(m_lists[std::size_t(offset)]);
}

const MinimalSampleData& MultiLayerGlueMap::Entry(int32_t x, int32_t y, int32_t i) const {
    const int32_t offset = Offset(x, y);
    return m_entries[m_lists[std::size_t(offset) + 1 + std::size_t(i)]];
}

const MinimalSampleData* MultiLayerGlueMap::FindEntry(int32_t x, int32_t y,
                                                      const TavrinMaterialID& material) const {
    const int32_t count = EntryCount(x, y);
    for (int32_t i = 0; i < count; ++i) {
        const MinimalSampleData& entry = Entry(x, y, i);
        if (SameGroup(entry.materialId, material)) return &entry;
    }
    return nullptr;
}

bool MultiLayerGlueMap::GetSubpixel(float x, float y, const TavrinMaterialID& material,
                                    MinimalSampleData& out) const {
    if (!(x >= 0.0f && x < float(m_width) && y >= 0.0f && y < float(m_height))) return false;
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    const MinimalSampleData* e00 = FindEntry(ix, iy, material);
    // Whole coordinates take the pixel's own entry unblended.
    if (fx == 0.0f && fy == 0.0f) {
        if (e00 != nullptr) out = *e00;
        return e00 != nullptr;
    }
    // Neighbours past the last row or column are not looked up at all.
    const bool down = fy != 0.0f && y < float(m_height - 1);
    const bool right = fx != 0.0f && x < float(m_width - 1);
    const MinimalSampleData* e01 = down ? FindEntry(ix, iy + 1, material) : nullptr;
    const MinimalSampleData* e10 = right ? FindEntry(ix + 1, iy, material) : nullptr;
    const MinimalSampleData* e11 = down && right ? FindEntry(ix + 1, iy + 1, material) : nullptr;
    const MinimalSampleData* entries[4] = {e00, e01, e10, e11};
    // Bilinear weights. For example, x = 2.25 and y = 3.5 give fx = 0.25 and fy = 0.5, so the
    // weights are 0.375, 0.375, 0.125 and 0.125.
    const float weights[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
    MinimalSampleData sum;
    float total = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // A missing neighbour or one with zero strength is skipped, and its weight leaves the
        // total.
        if (entries[i] == nullptr || entries[i]->strength == 0.0f) continue;
        tavrin::SumMinimalSamples(sum, *entries[i], weights[i]);
        total += weights[i];
    }
    if (total == 0.0f) return false;
    // Colour is renormalised by the summed weight of the neighbours used, but strength is restored
    // unscaled afterwards, so it is not renormalised.
    const float strength = sum.strength;
    tavrin::MultMinimalSample(sum, 1.0f / total);
    sum.strength = strength;
    out = sum;
    return true;
}

/*
 * Files a pointer under three float keys, one per colour channel, and finds a pointer filed under
 * all three exact keys. Each channel keeps its entries sorted ascending by key, one entry per
 * distinct key with every pointer filed under it. Add files the pointer in all three lists; Find
 * looks each key up on its own list, then intersects the three pointer lists.
 */
#include "glimmet/TavrinWildLUT.h"

#include <algorithm>

// Comparator for std::lower_bound: true while the entry's key is below the searched key.
bool TavrinWildEntrySort(const TavrinWildEntry& entry, float key) {
    return entry.key < key;
}
bool TavrinWildEntryEqual(const TavrinWildEntry& entry, float key) {
    // Exact float equality, so keys that differ only by rounding get separate entries.
    return entry.key == key;
}

void Tavrin_WildLUT::Add(float x, float y, float z, void* pointer) {
    AddToDim(m_red, pointer, x);
    AddToDim(m_green, pointer, y);
    AddToDim(m_blue, pointer, z);
}

void Tavrin_WildLUT::AddToDim(std::vector<TavrinWildEntry>& list, void* pointer, float key) {
    auto at = std::lower_bound(list.begin(), list.end(), key, TavrinWildEntrySort);
    if (at != list.end() && TavrinWildEntryEqual(*at, key)) {
        at->pointers.push_back(pointer);
        return;
    }
    // Inserting at the lower_bound position keeps the list ascending, which both lookups rely on.
    list.insert(at, TavrinWildEntry{key, {pointer}});
}

const std::vector<void*>* Tavrin_WildLUT::FindOnDim(float key, const std::vector<TavrinWildEntry>& list) {
    auto at = std::lower_bound(list.begin(), list.end(), key, TavrinWildEntrySort);
    return at != list.end() && TavrinWildEntryEqual(*at, key) ? &at->pointers : nullptr;
}

void* Tavrin_WildLUT::Find(float x, float y, float z) const {
    const std::vector<void*>* red = FindOnDim(x, m_red);
    const std::vector<void*>* green = FindOnDim(y, m_green);
    const std::vector<void*>* blue = FindOnDim(z, m_blue);
    // A key missing on any channel means nothing is filed under the triple.
    if (red == nullptr || green == nullptr || blue == nullptr) return nullptr;
    // The first pointer in red-list order (the order Add filed them) that is also filed under the
    // green and blue keys wins.
    for (void* candidate : *red) {
        const bool inGreen = std::find(green->begin(), green->end(), candidate) != green->end();
        if (inGreen && std::find(blue->begin(), blue->end(), candidate) != blue->end()) return candidate;
    }
    return nullptr;
}

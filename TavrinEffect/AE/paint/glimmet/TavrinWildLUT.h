// Per-material tables found by their ID colour: three sorted key lists, one per colour channel.
#pragma once

#include <vector>

/// One key of one channel and the tables filed under it.
struct TavrinWildEntry {
    float key = 0.0f;
    std::vector<void*> pointers;
};

class Tavrin_WildLUT {
  public:
    void Add(float x, float y, float z, void* pointer);
    /// The first table filed under exactly (x, y, z); null when any key is missing.
    void* Find(float x, float y, float z) const;

  private:
    static void AddToDim(std::vector<TavrinWildEntry>& list, void* pointer, float key);
    static const std::vector<void*>* FindOnDim(float key, const std::vector<TavrinWildEntry>& list);

    std::vector<TavrinWildEntry> m_red;
    std::vector<TavrinWildEntry> m_green;
    std::vector<TavrinWildEntry> m_blue;
};

bool TavrinWildEntrySort(const TavrinWildEntry& entry, float key);
bool TavrinWildEntryEqual(const TavrinWildEntry& entry, float key);

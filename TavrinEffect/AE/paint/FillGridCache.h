// The fill grid's block kept by an instance between its renders: a 4K layer's grid is 66 MB, and a fresh
// block each render costs more in page faults than the passes themselves. A render takes the block, gives
// it back with every cell it set cleared again, and the next render finds it zeroed and already mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/OXLD_Memory_Handler.h"

namespace tavrin {

/// Which frame-paint and fill lists a render drew: their addresses and lengths.
struct SampleListsId {
    const void* paint = nullptr;
    size_t paintCount = 0;
    const void* fill = nullptr;
    size_t fillCount = 0;
    bool operator==(const SampleListsId&) const = default;
};

class FillGridCache {
  public:
    /// basicSuite: the host that gave the blocks (null: heap blocks).
    explicit FillGridCache(SPBasicSuite* basicSuite) : m_basicSuite(basicSuite) {}
    ~FillGridCache();
    FillGridCache(const FillGridCache&) = delete;
    FillGridCache& operator=(const FillGridCache&) = delete;

    /// The kept block when it holds at least `bytes` (all zero); an empty record otherwise (the kept
    /// block, too small, is freed). Renders that run at once each take their own block.
    OXLD_CrossMem Take(int64_t bytes);
    /// Keeps `block` of `bytes` bytes, which must be all zero again; a block already kept is freed.
    void Keep(OXLD_CrossMem block, int64_t bytes);
    int64_t KeptBytes();

    /// The lists the last render found out of row order: a render of the same lists takes the fill grid at
    /// once rather than a part of the one walk first. Only a hint: lists changed in place under the same
    /// addresses merely take the two passes, which draw any order.
    void NoteOutOfOrder(const SampleListsId& lists);
    bool KnownOutOfOrder(const SampleListsId& lists);

  private:
    void Free(OXLD_CrossMem& block);

    SPBasicSuite* m_basicSuite;
    std::mutex m_mutex;
    OXLD_CrossMem m_block{};
    int64_t m_bytes = 0;
    SampleListsId m_outOfOrder;
};

}  // namespace tavrin

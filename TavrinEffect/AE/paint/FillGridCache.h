// The fill grid's block kept by an instance between its renders: a 4K layer's grid is 66 MB, and a fresh
// block each render costs more in page faults than the passes themselves. A render takes the block, gives
// it back with every cell it set cleared again, and the next render finds it zeroed and already mapped.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/OXLD_Memory_Handler.h"

namespace tavrin {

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

  private:
    void Free(OXLD_CrossMem& block);

    SPBasicSuite* m_basicSuite;
    std::mutex m_mutex;
    OXLD_CrossMem m_block{};
    int64_t m_bytes = 0;
};

}  // namespace tavrin

/*
 * Holds one zeroed block under a mutex between renders. Take hands it out only when it is large
 * enough and frees it otherwise. Keep retains a larger returned block and frees the other. Every
 * free happens after the lock is dropped.
 */
#include "FillGridCache.h"

#include <utility>

namespace tavrin {

FillGridCache::~FillGridCache() {
    Free(m_block);
}

void FillGridCache::Free(OXLD_CrossMem& block) {
    if (block.data == nullptr) return;
    OXLD_CrossMemHandler memory;
    // Without a host suite the handler disposes of the block as a heap block.
    if (m_basicSuite != nullptr) memory.SetHostFacilities(m_basicSuite);
    memory.Dispose(block);
}

OXLD_CrossMem FillGridCache::Take(int64_t bytes) {
    OXLD_CrossMem taken{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        taken = std::exchange(m_block, OXLD_CrossMem{});
        if (taken.data == nullptr) return taken;
        // m_bytes is cleared whenever the block leaves, so KeptBytes reads 0; kept 64 MB against
        // Take(66 MB) frees it and returns an empty record.
        if (m_bytes >= bytes) {
            m_bytes = 0;
            return taken;
        }
        m_bytes = 0;
    }
    Free(taken);
    return OXLD_CrossMem{};
}

void FillGridCache::Keep(OXLD_CrossMem block, int64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a strictly larger block replaces the kept one; an equal or smaller one is freed.
        if (bytes > m_bytes) {
            std::swap(block, m_block);
            m_bytes = bytes;
        }
    }
    Free(block);
}

void FillGridCache::NoteOutOfOrder(const SampleListsId& lists) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outOfOrder = lists;
}

bool FillGridCache::KnownOutOfOrder(const SampleListsId& lists) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return lists.paint != nullptr && lists == m_outOfOrder;
}

int64_t FillGridCache::KeptBytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_block.data == nullptr ? 0 : m_bytes;
}

}  // namespace tavrin

// The memory block behind one magazine of OX_MemDispenser: a block of OXLD_CrossMemHandler, the host's
// memory when there is a basic suite (heap when the host refuses), the heap without one.
#pragma once

#include <cstdint>

#include "foundation/OXLD_Memory_Handler.h"

/// One block of memory owned for the magazine's life. Not copyable or movable.
class OX_MagazineMemory {
  public:
    /// Obtains `size` bytes, uninitialised; the host's memory when `basicSuite` is given, else the heap.
    /// Throws OX_EXCEPTION 1 when no block results, which includes a size that is not positive.
    OX_MagazineMemory(SPBasicSuite* basicSuite, int32_t size);
    ~OX_MagazineMemory();

    OX_MagazineMemory(const OX_MagazineMemory&) = delete;
    OX_MagazineMemory& operator=(const OX_MagazineMemory&) = delete;

    /// The block's address; never null.
    char* Data() const { return static_cast<char*>(m_mem.data); }

  private:
    OXLD_CrossMemHandler m_handler;
    OXLD_CrossMem m_mem{};
};

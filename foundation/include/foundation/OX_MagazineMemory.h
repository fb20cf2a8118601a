// The memory block behind one magazine of OX_MemDispenser.
//
// Seam: this is the one place where the dispenser obtains and frees memory. Until the host memory
// blocks (OXLD_CrossMemHandler) are in the library it takes heap memory; then its body becomes an
// owned OXLD_CrossMemHandler (with the basic suite when there is one: host memory, heap fallback;
// without: heap only), its Allocate in the constructor and its Dispose in the destructor, and the
// OX_EXCEPTION stand-in below gives way to the library's own declaration.
#pragma once

#include <cstdint>

struct SPBasicSuite;

/// Thrown by value when memory cannot be obtained; the only value thrown is 1.
enum OX_EXCEPTION : int32_t {
    OX_EXCEPTION_OUT_OF_MEMORY = 1,
};

/// One block of memory owned for the magazine's life. Not copyable or movable.
class OX_MagazineMemory {
  public:
    /// Obtains `size` bytes, uninitialised; the host's memory when `basicSuite` is given (once the
    /// host memory blocks are in), else the heap. Throws OX_EXCEPTION 1 when no block results,
    /// which includes a size that is not positive.
    OX_MagazineMemory(SPBasicSuite* basicSuite, int32_t size);
    ~OX_MagazineMemory();

    OX_MagazineMemory(const OX_MagazineMemory&) = delete;
    OX_MagazineMemory& operator=(const OX_MagazineMemory&) = delete;

    /// The block's address; never null.
    char* Data() const { return m_data; }

  private:
    char* m_data = nullptr;
};

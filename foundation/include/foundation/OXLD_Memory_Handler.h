// Memory blocks that may pass between plug-ins: host memory-suite handles kept locked for their whole
// life, with the C heap as fallback; and thin helpers over the host's PF handle suite.
#pragma once

#include <cstddef>
#include <memory>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlug.h"
#include "foundation/OX_Exception.h"

/// How the handle helpers reach the host.
struct OX_MemoryAccessInfo {
    SPBasicSuite* basicSuite;
};

/// One block, passed by value. After a successful allocation exactly one of hostHandle and heapPointer is
/// set and data is not null; a record with a null data pointer owns nothing.
struct OXLD_CrossMem {
    void* reserved;
    AEGP_MemHandle hostHandle;
    void* heapPointer;
    void* data;
};
static_assert(sizeof(OXLD_CrossMem) == 32, "records pass between plug-ins: the layout is fixed");

/// Allocator of blocks that any plug-in of the process may use and free. Not safe for use by two
/// threads at once; the blocks it makes may go to any thread or plug-in.
class OXLD_CrossMemHandler {
  public:
    /// Without host access: heap blocks only.
    OXLD_CrossMemHandler();
    /// With the host's basic suite: host blocks, heap when the host cannot supply one.
    explicit OXLD_CrossMemHandler(SPBasicSuite* basicSuite);
    ~OXLD_CrossMemHandler();
    OXLD_CrossMemHandler(const OXLD_CrossMemHandler&) = delete;
    OXLD_CrossMemHandler& operator=(const OXLD_CrossMemHandler&) = delete;

    void HostSetup();
    void HostSetdown();
    /// Keeps the memory suite acquired until EndBatchHost, across any number of operations.
    void StartBatchHost();
    void EndBatchHost();

    /// A new block of size bytes (not cleared). Throws OX_EXCEPTION_OUT_OF_MEMORY when none results,
    /// and the integer 516 when the host has no memory suite.
    OXLD_CrossMem Allocate(std::size_t size);
    /// The block resized; a host block stays a host block, a heap block a heap block, an empty record
    /// gets heap memory. Throws OX_EXCEPTION_OUT_OF_MEMORY on failure; the old block is then not freed and
    /// stays locked at its address, unless the host would not lock it again: then it is unusable (Lock
    /// gives null, Reallocate throws) until Dispose frees it.
    OXLD_CrossMem Reallocate(OXLD_CrossMem old, std::size_t size);
    void* Lock(const OXLD_CrossMem& mem) const;
    /// Blocks stay locked while they exist: nothing to do.
    void Unlock(const OXLD_CrossMem& mem) const;
    /// Frees the block and clears the record; an empty record is left alone.
    void Dispose(OXLD_CrossMem& mem);

    void SetHostFacilities(SPBasicSuite* basicSuite);
    void SetHeapFallbackAllowed(bool allowed) { m_heapFallbackAllowed = allowed; }
    bool HasHostAccess() const { return m_suites != nullptr; }

  private:
    const AEGP_MemorySuite1& MemorySuite();
    void AllocateHost(std::size_t size, OXLD_CrossMem& mem);
    void ResizeHost(const OXLD_CrossMem& old, std::size_t size, OXLD_CrossMem& mem);
    void RequireHostFor(const OXLD_CrossMem& mem) const;

    SPBasicSuite* m_basicSuite = nullptr;
    std::unique_ptr<AEGP_SuiteHandler> m_suites;
    bool m_batchOpen = false;
    bool m_useHostMemory = false;
    bool m_heapFallbackAllowed = true;
};

/// A block freed with its scope.
class OXLD_ScopedMem {
  public:
    explicit OXLD_ScopedMem(SPBasicSuite* basicSuite);
    explicit OXLD_ScopedMem(std::size_t size);
    OXLD_ScopedMem(std::size_t size, SPBasicSuite* basicSuite);
    ~OXLD_ScopedMem();
    OXLD_ScopedMem(const OXLD_ScopedMem&) = delete;
    OXLD_ScopedMem& operator=(const OXLD_ScopedMem&) = delete;

    void Release();
    void* GetMem() const { return m_mem.data; }
    /// Allocates a new block in place of the one held (which is freed first); returns its address.
    void* Allocate(std::size_t size);
    void SetHostFacilities(SPBasicSuite* basicSuite) { m_handler.SetHostFacilities(basicSuite); }

  private:
    OXLD_CrossMemHandler m_handler;
    OXLD_CrossMem m_mem{};
};

/// Handle helpers over the host's "PF Handle Suite". Each acquires the suite for the one call.
/// True only when the host gave a handle (the handle is not locked).
bool OXLD_AllocateHandle(const OX_MemoryAccessInfo& info, A_u_long size, PF_Handle* handle);
void* OXLD_LockHandle(const OX_MemoryAccessInfo& info, PF_Handle handle);
bool OXLD_UnlockHandle(const OX_MemoryAccessInfo& info, PF_Handle handle);
/// Disposes the handle and sets it to null.
bool OXLD_DisposeHandle(const OX_MemoryAccessInfo& info, PF_Handle* handle);
/// The size of the handle; a null handle gives 0 without touching the host.
A_HandleSize OXLD_GetHandleSize(const OX_MemoryAccessInfo& info, PF_Handle handle);

#include "foundation/OXLD_Memory_Handler.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

// The name under which the host lists our blocks.
constexpr const char* kCrossMemBlockName = "OXLD_CrossMemHandler";

// Runs HostSetdown on every way out of an operation, exceptions included.
class HostSession {
  public:
    explicit HostSession(OXLD_CrossMemHandler& handler) : m_handler(handler) { m_handler.HostSetup(); }
    ~HostSession() { m_handler.HostSetdown(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

  private:
    OXLD_CrossMemHandler& m_handler;
};

// Host blocks that a failed resize left unlocked because the host would not lock them again. Their
// records are the callers' copies, so the mark is kept here (in each plug-in's own copy of this library,
// which is where the block was resized): such a block gives no address and is freed without a second
// unlock.
class UnusableBlocks {
  public:
    void Mark(AEGP_MemHandle handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handles.insert(handle);
    }
    bool Contains(AEGP_MemHandle handle) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handles.count(handle) != 0;
    }
    /// Whether the handle was marked; the mark goes.
    bool Take(AEGP_MemHandle handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handles.erase(handle) != 0;
    }

  private:
    mutable std::mutex m_mutex;
    std::unordered_set<AEGP_MemHandle> m_handles;
};

UnusableBlocks& Unusable() {
    static UnusableBlocks blocks;
    return blocks;
}

void* DataPointer(const OXLD_CrossMem& mem, void* locked) {
    if (mem.heapPointer != nullptr) return mem.heapPointer;
    return mem.hostHandle != nullptr ? locked : nullptr;
}

}  // namespace

OXLD_CrossMemHandler::OXLD_CrossMemHandler() = default;

OXLD_CrossMemHandler::OXLD_CrossMemHandler(SPBasicSuite* basicSuite)
    : m_basicSuite(basicSuite), m_useHostMemory(true) {}

OXLD_CrossMemHandler::~OXLD_CrossMemHandler() = default;

void OXLD_CrossMemHandler::HostSetup() {
    if (m_useHostMemory && !m_batchOpen && !m_suites && m_basicSuite != nullptr) {
        m_suites = std::make_unique<AEGP_SuiteHandler>(m_basicSuite);
    }
}

void OXLD_CrossMemHandler::HostSetdown() {
    if (!m_batchOpen) m_suites.reset();
}

void OXLD_CrossMemHandler::StartBatchHost() {
    if (m_suites || m_basicSuite == nullptr) return;
    m_suites = std::make_unique<AEGP_SuiteHandler>(m_basicSuite);
    m_batchOpen = true;
    m_useHostMemory = true;
}

void OXLD_CrossMemHandler::EndBatchHost() {
    if (!m_suites || m_basicSuite == nullptr) return;
    m_suites.reset();
    m_batchOpen = false;
}

void OXLD_CrossMemHandler::SetHostFacilities(SPBasicSuite* basicSuite) {
    m_basicSuite = basicSuite;
    m_useHostMemory = true;
    m_heapFallbackAllowed = true;
}

const AEGP_MemorySuite1& OXLD_CrossMemHandler::MemorySuite() {
    return m_suites->Get<AEGP_MemorySuite1>();
}

void OXLD_CrossMemHandler::AllocateHost(std::size_t size, OXLD_CrossMem& mem) {
    const AEGP_MemorySuite1& memory = MemorySuite();
    AEGP_MemHandle handle = nullptr;
    if (memory.AEGP_NewMemHandle(0, kCrossMemBlockName, size, AEGP_MemFlag_NONE, &handle) != PF_Err_NONE ||
        handle == nullptr) {
        return;
    }
    void* locked = nullptr;
    if (memory.AEGP_LockMemHandle(handle, &locked) != PF_Err_NONE || locked == nullptr) {
        // A handle that cannot be locked is of no use; give it back rather than leak it.
        memory.AEGP_FreeMemHandle(handle);
        return;
    }
    mem.hostHandle = handle;
    mem.data = locked;
}

OXLD_CrossMem OXLD_CrossMemHandler::Allocate(std::size_t size) {
    OXLD_CrossMem mem{};
    {
        HostSession session(*this);
        if (m_suites) AllocateHost(size, mem);
        if (mem.hostHandle == nullptr && m_heapFallbackAllowed) mem.heapPointer = std::malloc(size);
        mem.data = DataPointer(mem, mem.data);
    }
    if (mem.data == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    return mem;
}

// The holders of the old record go on using its address and dispose of it later, so a resize that fails
// locks the block again, where the host left it; a block the host will not lock again is marked unusable.
void OXLD_CrossMemHandler::ResizeHost(const OXLD_CrossMem& old, std::size_t size, OXLD_CrossMem& mem) {
    const AEGP_MemorySuite1& memory = MemorySuite();
    mem.hostHandle = old.hostHandle;
    if (Unusable().Contains(old.hostHandle)) return;
    if (memory.AEGP_UnlockMemHandle(old.hostHandle) != PF_Err_NONE) return;
    const bool resized = memory.AEGP_ResizeMemHandle(kCrossMemBlockName, size, old.hostHandle) == PF_Err_NONE;
    void* locked = nullptr;
    if (memory.AEGP_LockMemHandle(old.hostHandle, &locked) != PF_Err_NONE || locked == nullptr) {
        Unusable().Mark(old.hostHandle);
        return;
    }
    if (resized) mem.data = locked;
}

// A handler without host access must neither touch the host nor lose a host block silently.
void OXLD_CrossMemHandler::RequireHostFor(const OXLD_CrossMem& mem) const {
    if (mem.hostHandle != nullptr && !m_suites) throw OX_EXCEPTION_OUT_OF_MEMORY;
}

OXLD_CrossMem OXLD_CrossMemHandler::Reallocate(OXLD_CrossMem old, std::size_t size) {
    OXLD_CrossMem mem{};
    mem.reserved = old.reserved;
    {
        HostSession session(*this);
        RequireHostFor(old);
        if (old.hostHandle != nullptr) {
            ResizeHost(old, size, mem);
        } else if (m_heapFallbackAllowed) {
            mem.heapPointer = std::realloc(old.heapPointer, size);
        }
        mem.data = DataPointer(mem, mem.data);
    }
    if (mem.data == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    return mem;
}

void* OXLD_CrossMemHandler::Lock(const OXLD_CrossMem& mem) const {
    if (mem.heapPointer != nullptr) return mem.heapPointer;
    if (mem.hostHandle == nullptr || Unusable().Contains(mem.hostHandle)) return nullptr;
    return mem.data;
}

void OXLD_CrossMemHandler::Unlock(const OXLD_CrossMem&) const {}

void OXLD_CrossMemHandler::Dispose(OXLD_CrossMem& mem) {
    if (mem.data == nullptr) return;
    HostSession session(*this);
    RequireHostFor(mem);
    if (mem.hostHandle != nullptr) {
        const AEGP_MemorySuite1& memory = MemorySuite();
        if (!Unusable().Take(mem.hostHandle)) memory.AEGP_UnlockMemHandle(mem.hostHandle);
        memory.AEGP_FreeMemHandle(mem.hostHandle);
        mem.hostHandle = nullptr;
    }
    std::free(mem.heapPointer);
    mem.heapPointer = nullptr;
    mem.data = nullptr;
}

OXLD_ScopedMem::OXLD_ScopedMem(SPBasicSuite* basicSuite) : m_handler(basicSuite) {}

OXLD_ScopedMem::OXLD_ScopedMem(std::size_t size) {
    m_mem = m_handler.Allocate(size);
}

OXLD_ScopedMem::OXLD_ScopedMem(std::size_t size, SPBasicSuite* basicSuite) : m_handler(basicSuite) {
    m_mem = m_handler.Allocate(size);
}

OXLD_ScopedMem::~OXLD_ScopedMem() {
    try {
        Release();
    } catch (...) {
        // Nothing sensible remains to be done with a block the host will not take back.
    }
}

void OXLD_ScopedMem::Release() {
    m_handler.Dispose(m_mem);
}

void* OXLD_ScopedMem::Allocate(std::size_t size) {
    OXLD_CrossMem fresh = m_handler.Allocate(size);
    Release();
    m_mem = fresh;
    return m_mem.data;
}

bool OXLD_AllocateHandle(const OX_MemoryAccessInfo& info, A_u_long size, PF_Handle* handle) {
    AEGP_SuiteHandler suites(info.basicSuite);
    *handle = suites.Get<PF_HandleSuite2>().host_new_handle(size);
    return *handle != nullptr;
}

void* OXLD_LockHandle(const OX_MemoryAccessInfo& info, PF_Handle handle) {
    AEGP_SuiteHandler suites(info.basicSuite);
    return suites.Get<PF_HandleSuite2>().host_lock_handle(handle);
}

bool OXLD_UnlockHandle(const OX_MemoryAccessInfo& info, PF_Handle handle) {
    AEGP_SuiteHandler suites(info.basicSuite);
    suites.Get<PF_HandleSuite2>().host_unlock_handle(handle);
    return true;
}

bool OXLD_DisposeHandle(const OX_MemoryAccessInfo& info, PF_Handle* handle) {
    AEGP_SuiteHandler suites(info.basicSuite);
    suites.Get<PF_HandleSuite2>().host_dispose_handle(*handle);
    *handle = nullptr;
    return true;
}

A_HandleSize OXLD_GetHandleSize(const OX_MemoryAccessInfo& info, PF_Handle handle) {
    if (handle == nullptr) return 0;
    AEGP_SuiteHandler suites(info.basicSuite);
    return suites.Get<PF_HandleSuite2>().host_get_handle_size(handle);
}

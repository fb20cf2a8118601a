// Host memory: the "AEGP Memory Suite" handles and the PF handles, with sizes, lock counts, accounting of
// what is outstanding, fresh blocks filled with 0xCD (as uninitialised host memory is; a memory-suite block
// at its first lock) and failure injection. Thread-safe: render threads allocate too.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ae/AE_GeneralPlug.h"

namespace aehost {

class MemoryBroker {
  public:
    /// What fresh blocks are filled with unless the caller asks for cleared memory.
    static constexpr unsigned char kFreshFill = 0xCD;

    enum class Kind { MemHandle, PFHandle };
    struct BlockInfo {
        Kind kind;
        std::string name;
        std::size_t size;
        A_long lockCount;
    };

    /// alert receives the host's own failure reports (allocations without the quiet flag).
    explicit MemoryBroker(std::function<void(const std::string&)> alert);
    ~MemoryBroker();
    MemoryBroker(const MemoryBroker&) = delete;
    MemoryBroker& operator=(const MemoryBroker&) = delete;

    /// The n-th allocation attempt from now (1 = the next one) fails; 0 turns this off.
    void FailNthAllocation(long n);
    /// Every allocation or resize to a size at or above the threshold fails; 0 turns this off.
    void FailSizesAtOrAbove(std::size_t threshold);
    /// The n-th lock attempt from now (1 = the next one; memory-suite and PF handles) fails with
    /// PF_Err_OUT_OF_MEMORY and gives no address; 0 turns this off.
    void FailNthLock(long n);
    /// The n-th resize attempt from now (1 = the next one; memory-suite and PF handles) fails with
    /// PF_Err_OUT_OF_MEMORY and leaves the block as it was; 0 turns this off.
    void FailNthResize(long n);
    void ClearFailures();

    long OutstandingBlocks() const;
    std::size_t OutstandingBytes() const;
    std::vector<BlockInfo> Outstanding() const;
    /// Allocation attempts (memory-suite and PF handles, failed ones included) since construction.
    long AllocationAttempts() const;
    /// Flags of the last AEGP_NewMemHandle call.
    AEGP_MemFlag LastMemFlags() const;
    /// Misuse seen: unknown or freed handles, unbalanced unlocks, resizing a locked handle.
    std::vector<std::string> Violations() const;
    A_long LockCount(const void* handle) const;

    const AEGP_MemorySuite1* MemorySuite() const { return &m_memorySuite; }
    const PF_HandleSuite2* HandleSuite() const { return &m_handleSuite; }

  private:
    struct Block;
    friend struct MemorySuiteFunctions;

    Block* NewBlock(Kind kind, const std::string& name, std::size_t size, bool clear);
    Block* Find(const void* handle, const char* operation);
    bool ShouldFail(std::size_t size);
    void Violation(const std::string& text);
    PF_Err Free(const void* handle, const char* operation);
    PF_Err Lock(const void* handle, void** address);
    PF_Err Unlock(const void* handle);
    PF_Err Resize(const void* handle, std::size_t size);
    PF_Err SizeOf(const void* handle, std::size_t* size);

    std::function<void(const std::string&)> m_alert;
    mutable std::mutex m_mutex;
    std::unordered_set<Block*> m_blocks;
    std::vector<std::string> m_violations;
    long m_attempts = 0;
    long m_failAt = 0;
    long m_lockAttempts = 0;
    long m_failLockAt = 0;
    long m_resizeAttempts = 0;
    long m_failResizeAt = 0;
    std::size_t m_failThreshold = 0;
    AEGP_MemFlag m_lastFlags = AEGP_MemFlag_NONE;
    AEGP_MemorySuite1 m_memorySuite;
    PF_HandleSuite2 m_handleSuite;
};

}  // namespace aehost

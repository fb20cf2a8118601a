/*
 * Backs both the AEGP memory suite and the PF handle suite with tracked heap blocks, so a headless
 * host can catch misuse and force failures. A memory handle is the Block's address, and a PF
 * handle is the address of its first member, data; Find treats either as a Block and checks it
 * against m_blocks before touching it. Every operation takes m_mutex, records misuse as a
 * violation string rather than crashing, and counts allocations, locks and resizes so tests can
 * make a chosen one fail. The C functions reach the broker through activeBroker, so only one
 * broker may exist at a time.
 */
#include "aehost/MemoryBroker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace aehost {

// The data pointer comes first so that a PF handle is the address of the block's data pointer.
struct MemoryBroker::Block {
    void* data;
    std::size_t size;
    // Nested lock depth. Unlock refuses to take it below zero, and Resize refuses any block whose
    // depth is above zero.
    A_long lockCount;
    Kind kind;
    std::string name;
    bool fillPending;  ///< the fresh fill is still owed: nobody has seen the bytes yet
};

namespace {
// Set by the constructor and cleared by the destructor; the suite functions assume it is set.
MemoryBroker* activeBroker = nullptr;
constexpr const char* kPFHandleName = "PF handle";
}  // namespace

// The C functions of the two suites; each forwards to the active broker.
struct MemorySuiteFunctions {
    static MemoryBroker& Broker() { return *activeBroker; }

    static PF_Err NewMemHandle(AEGP_PluginID, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags,
                               AEGP_MemHandle* memPH) {
        MemoryBroker& broker = Broker();
        {
            std::lock_guard<std::mutex> lock(broker.m_mutex);
            // Flags are recorded before the allocation, so LastMemFlags reports them even when the
            // allocation fails.
            broker.m_lastFlags = flags;
        }
        *memPH = nullptr;
        // CLEAR asks for zeroed memory; a null name is stored as empty.
        MemoryBroker::Block* block =
            broker.NewBlock(MemoryBroker::Kind::MemHandle, what != nullptr ? what : "",
                            static_cast<std::size_t>(size), (flags & AEGP_MemFlag_CLEAR) != 0);
        if (block == nullptr) {
            // QUIET suppresses only the alert. The out-of-memory error is returned either way,
            // with *memPH left null.
            if ((flags & AEGP_MemFlag_QUIET) == 0)
                broker.m_alert("out of memory allocating " + std::to_string(size) + " bytes");
            return PF_Err_OUT_OF_MEMORY;
        }
        *memPH = reinterpret_cast<AEGP_MemHandle>(block);
        return PF_Err_NONE;
    }
    static PF_Err FreeMemHandle(AEGP_MemHandle memH) { return Broker().Free(memH, "AEGP_FreeMemHandle"); }
    static PF_Err LockMemHandle(AEGP_MemHandle memH, void** address) { return Broker().Lock(memH, address); }
    static PF_Err UnlockMemHandle(AEGP_MemHandle memH) { return Broker().Unlock(memH); }
    static PF_Err GetMemHandleSize(AEGP_MemHandle memH, AEGP_MemSize* sizeP) {
        std::size_t size = 0;
        // SizeOf writes 0 before the lookup, so an unknown handle reports size 0 along with the
        // error.
        const PF_Err err = Broker().SizeOf(memH, &size);
        *sizeP = size;
        return err;
    }
    static PF_Err ResizeMemHandle(const A_char*, AEGP_MemSize size, AEGP_MemHandle memH) {
        return Broker().Resize(memH, static_cast<std::size_t>(size));
    }
    static PF_Err SetMemReportingOn(A_Boolean) { return PF_Err_NONE; }
    static PF_Err GetMemStats(AEGP_PluginID, A_long* countP, A_long* sizeP) {
        *countP = static_cast<A_long>(Broker().OutstandingBlocks());
        *sizeP = static_cast<A_long>(Broker().OutstandingBytes());
        return PF_Err_NONE;
    }

    // PF handles are never cleared and get the fresh fill at once. A failure returns a null
    // handle.
    static PF_Handle NewHandle(A_HandleSize size) {
        MemoryBroker::Block* block =
            Broker().NewBlock(MemoryBroker::Kind::PFHandle, kPFHandleName, size, false);
        return block == nullptr ? nullptr : &block->data;
    }
    // The PF handle callbacks have no error result, so a refused or failed lock shows only as a
    // null address. An unknown handle still leaves a violation.
    static void* LockHandle(PF_Handle h) {
        void* address = nullptr;
        Broker().Lock(h, &address);
        return address;
    }
    static void UnlockHandle(PF_Handle h) { Broker().Unlock(h); }
    static void DisposeHandle(PF_Handle h) { Broker().Free(h, "host_dispose_handle"); }
    static A_HandleSize GetHandleSize(PF_Handle h) {
        std::size_t size = 0;
        Broker().SizeOf(h, &size);
        return size;
    }
    // The handle stays valid across a resize, because it points at the Block's data member and
    // only that member's value changes.
    static PF_Err ResizeHandle(A_HandleSize size, PF_Handle* h) { return Broker().Resize(*h, size); }
};

MemoryBroker::MemoryBroker(std::function<void(const std::string&)> alert) : m_alert(std::move(alert)) {
    // Checked before activeBroker is set, so a second broker throws without displacing the first.
    if (activeBroker != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeBroker = this;
    using F = MemorySuiteFunctions;
    m_memorySuite = {F::NewMemHandle,     F::FreeMemHandle,   F::LockMemHandle,     F::UnlockMemHandle,
                     F::GetMemHandleSize, F::ResizeMemHandle, F::SetMemReportingOn, F::GetMemStats};
    m_handleSuite.host_new_handle = F::NewHandle;
    m_handleSuite.host_lock_handle = F::LockHandle;
    m_handleSuite.host_unlock_handle = F::UnlockHandle;
    m_handleSuite.host_dispose_handle = F::DisposeHandle;
    m_handleSuite.host_get_handle_size = F::GetHandleSize;
    m_handleSuite.host_resize_handle = F::ResizeHandle;
}

MemoryBroker::~MemoryBroker() {
    // Blocks the plug-in never freed are released here, and any handle still held becomes
    // dangling.
    for (Block* block : m_blocks) {
        std::free(block->data);
        delete block;
    }
    activeBroker = nullptr;
}

// Every allocation and every resize counts as one attempt. The nth-attempt rule matches exactly
// one attempt: with 5 attempts made, FailNthAllocation(2) sets m_failAt to 7, so attempt 6 passes,
// 7 fails and 8 passes. A nonzero threshold fails every size at or above it.
bool MemoryBroker::ShouldFail(std::size_t size) {
    ++m_attempts;
    if (m_failAt != 0 && m_attempts == m_failAt) return true;
    return m_failThreshold != 0 && size >= m_failThreshold;
}

MemoryBroker::Block* MemoryBroker::NewBlock(Kind kind, const std::string& name, std::size_t size,
                                            bool clear) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ShouldFail(size)) return nullptr;
    // A zero-size request still gets one byte, so the block has a distinct non-null address.
    void* data = clear ? std::calloc(size == 0 ? 1 : size, 1) : std::malloc(size == 0 ? 1 : size);
    if (data == nullptr) return nullptr;
    // A memory-suite block is reached only through a lock, so its fill waits for the first one: a block
    // that is never locked (the effect's free-memory probe takes 100 MB on every render) costs no pages.
    // A PF handle is read through its pointer at once.
    const bool fillPending = !clear && kind == Kind::MemHandle;
    if (!clear && !fillPending) std::memset(data, kFreshFill, size);
    auto block = std::make_unique<Block>(Block{data, size, 0, kind, name, fillPending});
    m_blocks.insert(block.get());
    return block.release();
}

void MemoryBroker::Violation(const std::string& text) {
    m_violations.push_back(text);
}

MemoryBroker::Block* MemoryBroker::Find(const void* handle, const char* operation) {
    auto* block = reinterpret_cast<Block*>(const_cast<void*>(handle));
    // Membership is checked before any read of the block, so a stale or foreign handle is
    // reported, not followed.
    if (m_blocks.count(block) != 0) return block;
    Violation(std::string(operation) + " of a handle the host does not hold");
    return nullptr;
}

PF_Err MemoryBroker::Free(const void* handle, const char* operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Block* block = Find(handle, operation);
    if (block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Once erased, the handle is unknown, so a second free is a violation and a bad parameter.
    m_blocks.erase(block);
    std::free(block->data);
    delete block;
    return PF_Err_NONE;
}

PF_Err MemoryBroker::Lock(const void* handle, void** address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *address = nullptr;
    Block* block = Find(handle, "lock");
    if (block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Counted only for known handles. A refused lock leaves the lock depth unchanged and the fill
    // still pending.
    if (++m_lockAttempts == m_failLockAt) return PF_Err_OUT_OF_MEMORY;
    if (block->fillPending) std::memset(block->data, kFreshFill, block->size);
    block->fillPending = false;
    ++block->lockCount;
    *address = block->data;
    return PF_Err_NONE;
}

PF_Err MemoryBroker::Unlock(const void* handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Block* block = Find(handle, "unlock");
    if (block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (block->lockCount == 0) {
        Violation("unlock of an unlocked " + block->name);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    --block->lockCount;
    return PF_Err_NONE;
}

// A locked block may not move; a resized block always moves, so stale addresses show up at once.
PF_Err MemoryBroker::Resize(const void* handle, std::size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Block* block = Find(handle, "resize");
    if (block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (block->lockCount != 0) {
        Violation("resize of a locked " + block->name);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    const bool refused = ++m_resizeAttempts == m_failResizeAt;
    // ShouldFail runs first and counts as an allocation attempt, even when this resize was already
    // refused.
    if (ShouldFail(size) || refused) return PF_Err_OUT_OF_MEMORY;
    void* data = std::malloc(size == 0 ? 1 : size);
    if (data == nullptr) return PF_Err_OUT_OF_MEMORY;
    // A block whose fill is still owed keeps it owed, so the first lock fills the whole new size.
    // Otherwise the new bytes are filled and the old prefix copied: growing 8 bytes to 16 keeps
    // the first 8 and fills the last 8.
    if (!block->fillPending) {
        std::memset(data, kFreshFill, size);
        std::memcpy(data, block->data, std::min(size, block->size));
    }
    std::free(block->data);
    block->data = data;
    block->size = size;
    return PF_Err_NONE;
}

PF_Err MemoryBroker::SizeOf(const void* handle, std::size_t* size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *size = 0;
    Block* block = Find(handle, "size query");
    if (block == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *size = block->size;
    return PF_Err_NONE;
}

void MemoryBroker::FailNthAllocation(long n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // n counts from the current attempt, and 0 turns the rule off.
    m_failAt = n == 0 ? 0 : m_attempts + n;
}

void MemoryBroker::FailSizesAtOrAbove(std::size_t threshold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failThreshold = threshold;
}

void MemoryBroker::FailNthLock(long n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failLockAt = n == 0 ? 0 : m_lockAttempts + n;
}

void MemoryBroker::FailNthResize(long n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failResizeAt = n == 0 ? 0 : m_resizeAttempts + n;
}

void MemoryBroker::ClearFailures() {
    FailNthAllocation(0);
    FailSizesAtOrAbove(0);
    FailNthLock(0);
    FailNthResize(0);
}

long MemoryBroker::OutstandingBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<long>(m_blocks.size());
}

std::size_t MemoryBroker::OutstandingBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t bytes = 0;
    for (const Block* block : m_blocks) bytes += block->size;
    return bytes;
}

std::vector<MemoryBroker::BlockInfo> MemoryBroker::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<BlockInfo> blocks;
    for (const Block* block : m_blocks)
        blocks.push_back({block->kind, block->name, block->size, block->lockCount});
    return blocks;
}

long MemoryBroker::AllocationAttempts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attempts;
}

AEGP_MemFlag MemoryBroker::LastMemFlags() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastFlags;
}

std::vector<std::string> MemoryBroker::Violations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

// Unlike Find, an unknown handle gives -1 and records no violation.
A_long MemoryBroker::LockCount(const void* handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* block = reinterpret_cast<Block*>(const_cast<void*>(handle));
    return m_blocks.count(block) != 0 ? block->lockCount : -1;
}

}  // namespace aehost

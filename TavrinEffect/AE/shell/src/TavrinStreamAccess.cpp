/*
 * Wraps host memory handles. ScopedValueHandle allocates a handle, locks it and zeroes it; its
 * destructor unlocks the handle if it is locked and then disposes of it. CopyValueHandle copies a
 * handle's bytes into a caller's buffer.
 */
#include "shell/TavrinStreamAccess.h"

#include <algorithm>
#include <cstring>

ScopedValueHandle::~ScopedValueHandle() {
    if (m_handle == nullptr) return;
    try {
        if (m_locked) OXLD_UnlockHandle(m_info, m_handle);
        OXLD_DisposeHandle(m_info, &m_handle);
    } catch (...) {
        // The handle suite was there for the allocation; a host that withdrew it keeps the handle.
    }
}

uint8_t* ScopedValueHandle::Allocate(std::size_t size) {
    // Returns nullptr if a handle is already held or the host refuses the allocation. If the lock
    // fails, the handle is still disposed of by the destructor.
    if (m_handle != nullptr || !OXLD_AllocateHandle(m_info, A_u_long(size), &m_handle)) return nullptr;
    auto* bytes = static_cast<uint8_t*>(OXLD_LockHandle(m_info, m_handle));
    if (bytes == nullptr) return nullptr;
    m_locked = true;
    std::memset(bytes, 0, size);
    return bytes;
}

std::size_t CopyValueHandle(SPBasicSuite* basicSuite, PF_Handle handle, uint8_t* out, std::size_t capacity) {
    if (handle == nullptr) return 0;
    const OX_MemoryAccessInfo info{basicSuite};
    // The copy is clamped to the buffer. For example, a 200-byte handle with capacity 64 copies 64
    // bytes and returns 64.
    const std::size_t size = std::min<std::size_t>(OXLD_GetHandleSize(info, handle), capacity);
    const auto* bytes = static_cast<const uint8_t*>(OXLD_LockHandle(info, handle));
    if (bytes == nullptr) return 0;
    std::memcpy(out, bytes, size);
    OXLD_UnlockHandle(info, handle);
    return size;
}

// Plain heap memory for file images and decoded payloads outside host memory, and the allocator hook
// through which the data-file readers ask their caller for memory (host memory in the monitor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin {

/// Gives `size` writable bytes owned by the caller, or an empty span when memory cannot be had.
using ByteAllocator = std::function<std::span<uint8_t>(size_t size)>;

/// Blocks from this size up are images or payloads of whole frames.
inline constexpr size_t kLargeHeapBlock = size_t(4) << 20;
inline constexpr size_t kHugePageSize = size_t(2) << 20;

/// Asks for huge pages under the whole 2 MB pages inside a large block that is about to be written
/// whole, on Linux (elsewhere nothing). Large blocks are fresh mappings, and their first touch, one fault
/// per 4 KB page otherwise, was most of the time of reading or writing a large data file. Only a hint:
/// the block works the same when it is refused.
inline void AdviseHugePages(std::span<uint8_t> block) {
#if defined(__linux__)
    if (block.size() < kLargeHeapBlock) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.data());
    const uintptr_t first = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    const uintptr_t end = (start + block.size()) / kHugePageSize * kHugePageSize;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
#endif
}

/// `size` uncleared bytes from the C heap (at least one), or null. On Linux a large block is aligned to
/// huge pages, so that AdviseHugePages covers all of it.
inline uint8_t* AllocateHeapBlock(size_t size) {
#if defined(__linux__)
    if (size >= kLargeHeapBlock) {
        if (size > SIZE_MAX - kHugePageSize) return nullptr;
        const size_t rounded = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        auto* block = static_cast<uint8_t*>(std::aligned_alloc(kHugePageSize, rounded));
        if (block != nullptr) AdviseHugePages({block, rounded});
        return block;
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

/// An owned heap buffer whose bytes are not cleared: images are overwritten whole, so clearing them
/// would only cost time. Move-only.
class HeapBytes {
  public:
    /// Replaces the content with `size` uncleared bytes; empty span (and no content) when out of memory.
    std::span<uint8_t> Allocate(size_t size) {
        m_bytes.reset();
        m_bytes.reset(AllocateHeapBlock(size));
        m_size = m_bytes ? size : 0;
        return Bytes();
    }

    /// Forgets the bytes past `size` (never grows).
    void Shrink(size_t size) {
        if (size < m_size) m_size = size;
    }

    void Release() {
        m_bytes.reset();
        m_size = 0;
    }

    std::span<uint8_t> Bytes() const { return {m_bytes.get(), m_size}; }
    size_t Size() const { return m_size; }

    /// An allocator that puts its memory into this buffer.
    ByteAllocator Allocator() {
        return [this](size_t size) { return Allocate(size); };
    }

  private:
    struct FreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    std::unique_ptr<uint8_t, FreeBlock> m_bytes;
    size_t m_size = 0;
};

}  // namespace tavrin

// Plain heap memory for file images and decoded payloads outside host memory, and the allocator hook
// through which the data-file readers ask their caller for memory (host memory in the monitor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>

#include "foundation/OX_HugePages.h"

namespace tavrin {

/// Gives `size` writable bytes owned by the caller, or an empty span when memory cannot be had.
using ByteAllocator = std::function<std::span<uint8_t>(size_t size)>;

/// Blocks from this size up are images or payloads of whole frames.
inline constexpr size_t kLargeHeapBlock = kOXLargeBlockSize;
inline constexpr size_t kHugePageSize = kOXHugePageSize;

/// Huge pages for a large block about to be written whole: data-file images and decoded payloads.
inline void AdviseHugePages(std::span<uint8_t> block) {
    OXAdviseHugePages(block);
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

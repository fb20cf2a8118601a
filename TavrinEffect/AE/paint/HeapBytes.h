// Plain heap memory for file images and decoded payloads outside host memory, and the allocator hook
// through which the data-file readers ask their caller for memory (host memory in the monitor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>

namespace tavrin {

/// Gives `size` writable bytes owned by the caller, or an empty span when memory cannot be had.
using ByteAllocator = std::function<std::span<uint8_t>(size_t size)>;

/// An owned heap buffer whose bytes are not cleared: images are overwritten whole, so clearing them
/// would only cost time. Move-only.
class HeapBytes {
  public:
    /// Replaces the content with `size` uncleared bytes; empty span (and no content) when out of memory.
    std::span<uint8_t> Allocate(size_t size) {
        m_bytes.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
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
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
};

}  // namespace tavrin

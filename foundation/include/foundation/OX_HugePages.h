// Huge pages for large fresh blocks. A block of a whole frame's size is a fresh mapping, and its first
// touch costs one page fault per 4 KB page; under 2 MB pages it costs one per 2 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#if defined(__linux__)
#include <sys/mman.h>
#endif

/// Blocks from this size up are worth huge pages.
inline constexpr std::size_t kOXLargeBlockSize = std::size_t(4) << 20;
inline constexpr std::size_t kOXHugePageSize = std::size_t(2) << 20;

/// Asks for huge pages under the whole 2 MB pages inside a large block that is about to be written, on
/// Linux (elsewhere nothing). Only a hint: the block works the same when it is refused, and pages
/// already touched keep their size.
inline void OXAdviseHugePages(std::span<std::uint8_t> block) {
#if defined(__linux__)
    if (block.size() < kOXLargeBlockSize) return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block.data());
    const std::uintptr_t first = (start + kOXHugePageSize - 1) / kOXHugePageSize * kOXHugePageSize;
    const std::uintptr_t end = (start + block.size()) / kOXHugePageSize * kOXHugePageSize;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
#endif
}

/// `size` zeroed bytes (at least one) from the C heap, to be freed with std::free; null when they cannot
/// be had. A large block comes fresh from the system: its pages read as zero without being written and
/// stay unbacked until touched, so a caller that fills only part of it never pays for the rest.
inline void* OXAllocateZeroedBlock(std::size_t size) {
    void* block = std::calloc(size == 0 ? 1 : size, 1);
    if (block != nullptr) OXAdviseHugePages({static_cast<std::uint8_t*>(block), size});
    return block;
}

/// Frees what OXAllocateZeroedBlock gave, for std::unique_ptr.
struct OXFreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// The one place where the image code obtains pixel memory of its own (the reduced mipmap levels).
// Heap memory for now; it is meant to move onto the library's host-aware memory handler unchanged for
// its callers.
#pragma once

#include <cstdint>

#include "foundation/OXLD_Memory_Handler.h"

/// A block of pixel memory owned by whoever holds it; freed with FreeImageMemory.
struct ImageMemoryBlock {
    void* data = nullptr;
    std::uint64_t bytes = 0;
    /// Set when the block came from a cross-plug-in memory handler (then freed through it).
    OXLD_CrossMem crossMem{};
};

/// Allocates bytes (uncleared). Throws std::bad_alloc when the memory cannot be obtained. Thread-safe.
ImageMemoryBlock AllocateImageMemory(std::uint64_t bytes);
/// Frees a block from AllocateImageMemory and empties it; an empty block is ignored. Thread-safe.
void FreeImageMemory(ImageMemoryBlock& block) noexcept;

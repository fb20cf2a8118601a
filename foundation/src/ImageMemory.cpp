/*
 * Allocates and frees raw image memory with malloc and free, throwing std::bad_alloc if the size
 * does not fit size_t or allocation fails.
 */
#include "foundation/ImageMemory.h"

#include <cstdlib>
#include <limits>
#include <new>

ImageMemoryBlock AllocateImageMemory(std::uint64_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max()) {
        throw std::bad_alloc();
    }
    // A zero-byte request allocates one byte, so a returned block never has null data while its
    // size stays zero.
    void* data = std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    return {data, bytes};
}

void FreeImageMemory(ImageMemoryBlock& block) noexcept {
    std::free(block.data);
    block = {};
}

// Little-endian int32 fields of stored formats, read and written byte by byte so that no struct is ever
// laid over outside bytes. Callers check the offset against the span first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

inline int32_t LoadInt32LE(std::span<const uint8_t> bytes, size_t offset) {
    const uint8_t* p = bytes.data() + offset;
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

inline void StoreInt32LE(std::span<uint8_t> bytes, size_t offset, int32_t value) {
    uint8_t* p = bytes.data() + offset;
    const uint32_t bits = uint32_t(value);
    p[0] = uint8_t(bits);
    p[1] = uint8_t(bits >> 8);
    p[2] = uint8_t(bits >> 16);
    p[3] = uint8_t(bits >> 24);
}

}  // namespace tavrin

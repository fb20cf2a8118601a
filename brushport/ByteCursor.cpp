/*
 * Implements ByteCursor's bounds-checked moves and big-endian reads. Each call compares its
 * request with Left() or the size before touching m_pos, so a failed call leaves the position
 * where it was.
 */
#include "ByteCursor.h"

#include <bit>
#include <cstring>

namespace abraxa {

// A position equal to the size is allowed and leaves the cursor at its end.
bool ByteCursor::Seek(uint64_t position) {
    if (position > m_bytes.size()) return false;
    m_pos = static_cast<size_t>(position);
    return true;
}

bool ByteCursor::Skip(int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) > Left()) return false;
    m_pos += static_cast<size_t>(n);
    return true;
}

// The first byte becomes the most significant one, so the bytes 0x01 0x02 give 258.
std::optional<uint64_t> ByteCursor::ReadUnsigned(size_t count) {
    if (count > Left()) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | m_bytes[m_pos + i];
    m_pos += count;
    return value;
}

std::optional<uint8_t> ByteCursor::U8() {
    auto v = ReadUnsigned(1);
    if (!v) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

// Goes through uint16_t so that 0xFFFF reads as -1.
std::optional<int16_t> ByteCursor::I16() {
    auto v = ReadUnsigned(2);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(static_cast<uint16_t>(*v));
}

std::optional<int32_t> ByteCursor::I32() {
    auto v = ReadUnsigned(4);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*v));
}

std::optional<double> ByteCursor::F64() {
    auto v = ReadUnsigned(8);
    if (!v) return std::nullopt;
    // The eight bytes' bit pattern is reused unchanged as the double.
    return std::bit_cast<double>(*v);
}

std::optional<std::span<const uint8_t>> ByteCursor::Bytes(int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) > Left()) return std::nullopt;
    auto view = m_bytes.subspan(m_pos, static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return view;
}

// Gives an empty span at or past the end.
std::span<const uint8_t> ByteCursor::From(size_t position) const {
    if (position > m_bytes.size()) return {};
    return m_bytes.subspan(position);
}

}  // namespace abraxa

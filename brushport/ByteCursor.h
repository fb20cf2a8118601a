#pragma once
// Big-endian reading over bytes from outside. Every read checks the bytes left first; a read that
// does not fit returns nothing and leaves the position unchanged, so no caller can run past the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace abraxa {

class ByteCursor {
  public:
    /// Reads `bytes`, which the caller keeps alive for the cursor's lifetime.
    explicit ByteCursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t Size() const { return m_bytes.size(); }
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_bytes.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }

    /// Moves to an absolute position; false (and no move) when it lies past the end.
    bool Seek(uint64_t position);
    /// Moves forward by n bytes; false (and no move) when n is negative or more than what is left.
    bool Skip(int64_t n);

    std::optional<uint8_t> U8();
    std::optional<int16_t> I16();
    std::optional<int32_t> I32();
    /// An IEEE 754 binary64, big-endian.
    std::optional<double> F64();
    /// The next n bytes as a view into the underlying span; nothing when n is negative or too large.
    std::optional<std::span<const uint8_t>> Bytes(int64_t n);
    /// The bytes from `position` to the end, without moving.
    std::span<const uint8_t> From(size_t position) const;

  private:
    std::optional<uint64_t> ReadUnsigned(size_t count);

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

}  // namespace abraxa

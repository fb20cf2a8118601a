#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Byte cursors over the flat buffers that serializable objects write and read. All integers are
// little-endian. The writer fills a buffer that the caller sized with `SerializeGetSize`; the reader takes
// outside bytes and checks every length before it reads.

/// A serialized buffer that cannot be read (or, for the writer, a buffer too small for what is written).
/// The message says what was wrong and where.
class OXLD_SerializeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Writes into a caller's buffer from a position onwards. Writing past the end throws
/// `OXLD_SerializeError`: a sizing fault of the writer, never a property of outside data.
class OXLD_SerialWriter {
  public:
    explicit OXLD_SerialWriter(std::span<std::uint8_t> buffer, std::size_t position = 0);

    /// Writes the text and one terminating zero byte.
    void WriteText(std::string_view text);
    void WriteU64(std::uint64_t value);
    void WriteI32(std::int32_t value);
    void WriteU8(std::uint8_t value);
    /// Writes `count` zero bytes: reserved bytes are zero, so equal trees give equal bytes.
    void WriteZeros(std::size_t count);

    std::size_t Position() const { return m_position; }

  private:
    std::uint8_t* Claim(std::size_t count);

    std::span<std::uint8_t> m_buffer;
    std::size_t m_position;
};

/// Reads outside bytes from a position onwards. Every read checks the bytes left first and throws
/// `OXLD_SerializeError` when they are too few; nothing is read beyond the span.
class OXLD_SerialReader {
  public:
    /// Nesting deeper than this is refused: readers recurse per level, and a hostile buffer of nested
    /// containers must not exhaust the stack (1 MB on Windows).
    static constexpr int kMaxDepth = 256;

    explicit OXLD_SerialReader(std::span<const std::uint8_t> bytes, std::size_t position = 0);

    /// The zero-terminated text at the position, without moving; throws when no zero byte ends it.
    std::string_view PeekText() const;
    /// Moves past `count` bytes.
    void Skip(std::size_t count);
    std::uint64_t ReadU64();
    std::int32_t ReadI32();
    std::uint8_t ReadU8();
    /// Reads a signed 32-bit count of records of at least `minBytesEach` bytes each; refuses a negative
    /// count and one whose records cannot fit in the bytes left. `what` names the count in the message.
    std::int32_t ReadCount(std::size_t minBytesEach, std::string_view what);

    /// Enters one nesting level; throws past `kMaxDepth`. Pair with `LeaveLevel` (see `OXLD_SerialLevel`).
    void EnterLevel();
    void LeaveLevel() { --m_depth; }

    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

    /// Throws `OXLD_SerializeError` with the message and the current position.
    [[noreturn]] void Fail(std::string_view message) const;

  private:
    const std::uint8_t* Take(std::size_t count, std::string_view what);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position;
    int m_depth = 0;
};

/// Holds one nesting level of a reader for a scope.
class OXLD_SerialLevel {
  public:
    explicit OXLD_SerialLevel(OXLD_SerialReader& reader) : m_reader(reader) { m_reader.EnterLevel(); }
    ~OXLD_SerialLevel() { m_reader.LeaveLevel(); }
    OXLD_SerialLevel(const OXLD_SerialLevel&) = delete;
    OXLD_SerialLevel& operator=(const OXLD_SerialLevel&) = delete;

  private:
    OXLD_SerialReader& m_reader;
};

/// Printable form of outside text for an error message: at most 64 bytes, other than printable ASCII as "?".
std::string OXLD_PrintableText(std::string_view text);

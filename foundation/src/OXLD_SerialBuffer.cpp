/*
 * Writes and reads little-endian integers and NUL-terminated texts in caller-supplied byte spans.
 * Each side keeps a position that moves forward by exactly the bytes used, and throws
 * OXLD_SerializeError, with the position, instead of going past the span's end. The reader also
 * checks element counts against the bytes left and limits nesting through EnterLevel, so corrupt
 * input fails early instead of driving large allocations or deep recursion.
 */
#include "foundation/OXLD_SerialBuffer.h"

#include <cstring>
#include <type_traits>

namespace {

// OXLD_PrintableText keeps at most this many bytes.
constexpr std::size_t kMaxPrintable = 64;

template <class T>
void StoreLittleEndian(std::uint8_t* out, T value) {
    // Converting to unsigned first keeps the shifts defined for negative values. For example,
    // int32 -2 is stored as FE FF FF FF.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

template <class T>
T LoadLittleEndian(const std::uint8_t* in) {
    std::make_unsigned_t<T> bits = 0;
    // Bytes are assembled by shifting, so the result does not depend on the host's byte order.
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
    }
    return static_cast<T>(bits);
}

}  // namespace

OXLD_SerialWriter::OXLD_SerialWriter(std::span<std::uint8_t> buffer, std::size_t position)
    : m_buffer(buffer), m_position(position) {}

std::uint8_t* OXLD_SerialWriter::Claim(std::size_t count) {
    // Comparing against the space left avoids overflowing m_position + count. For example, with
    // size 10 and position 8, a count of 4 exceeds the 2 bytes left and throws.
    if (m_position > m_buffer.size() || count > m_buffer.size() - m_position) {
        throw OXLD_SerializeError("serialized buffer too small: " + std::to_string(count) + " bytes at " +
                                  std::to_string(m_position) + " of " + std::to_string(m_buffer.size()));
    }
    std::uint8_t* out = m_buffer.data() + m_position;
    m_position += count;
    return out;
}

void OXLD_SerialWriter::WriteText(std::string_view text) {
    // Text containing a NUL reads back cut at that NUL, since PeekText stops at the first zero.
    std::uint8_t* out = Claim(text.size() + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
}

void OXLD_SerialWriter::WriteU64(std::uint64_t value) {
    StoreLittleEndian(Claim(8), value);
}

void OXLD_SerialWriter::WriteI32(std::int32_t value) {
    StoreLittleEndian(Claim(4), value);
}

void OXLD_SerialWriter::WriteU8(std::uint8_t value) {
    *Claim(1) = value;
}

void OXLD_SerialWriter::WriteZeros(std::size_t count) {
    std::memset(Claim(count), 0, count);
}

OXLD_SerialReader::OXLD_SerialReader(std::span<const std::uint8_t> bytes, std::size_t position)
    : m_bytes(bytes), m_position(position > bytes.size() ? bytes.size() : position) {}

void OXLD_SerialReader::Fail(std::string_view message) const {
    throw OXLD_SerializeError(std::string(message) + " at byte " + std::to_string(m_position));
}

const std::uint8_t* OXLD_SerialReader::Take(std::size_t count, std::string_view what) {
    // The check comes before the position moves, so a failed read leaves the position unchanged.
    if (count > Remaining()) {
        Fail("truncated " + std::string(what) + ": " + std::to_string(count) + " bytes needed, " +
             std::to_string(Remaining()) + " left");
    }
    const std::uint8_t* in = m_bytes.data() + m_position;
    m_position += count;
    return in;
}

// Does not move the position. The view excludes the terminator, so the text takes its length plus
// one byte in the stream.
std::string_view OXLD_SerialReader::PeekText() const {
    if (Remaining() == 0) {
        Fail("text without terminating zero");
    }
    const std::uint8_t* start = m_bytes.data() + m_position;
    // memchr is bounded by the bytes left, so a missing terminator fails instead of reading past
    // the span.
    const void* end = std::memchr(start, 0, Remaining());
    if (end == nullptr) {
        Fail("text without terminating zero");
    }
    return {reinterpret_cast<const char*>(start),
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - start)};
}

void OXLD_SerialReader::Skip(std::size_t count) {
    Take(count, "block");
}

std::uint64_t OXLD_SerialReader::ReadU64() {
    return LoadLittleEndian<std::uint64_t>(Take(8, "64-bit value"));
}

std::int32_t OXLD_SerialReader::ReadI32() {
    return LoadLittleEndian<std::int32_t>(Take(4, "32-bit value"));
}

std::uint8_t OXLD_SerialReader::ReadU8() {
    return *Take(1, "byte");
}

std::int32_t OXLD_SerialReader::ReadCount(std::size_t minBytesEach, std::string_view what) {
    const std::int32_t count = ReadI32();
    if (count < 0) {
        Fail("negative " + std::string(what) + " count " + std::to_string(count));
    }
    // Each element needs at least minBytesEach bytes, so a count that cannot fit is rejected
    // before any element is read. Dividing avoids overflow. For example, with 10 bytes left and 4
    // per element, a count of 3 fails. A minBytesEach of 0 turns the check off.
    if (minBytesEach != 0 && static_cast<std::size_t>(count) > Remaining() / minBytesEach) {
        Fail(std::string(what) + " count " + std::to_string(count) + " exceeds the " +
             std::to_string(Remaining()) + " bytes left");
    }
    return count;
}

void OXLD_SerialReader::EnterLevel() {
    // Nesting is refused once m_depth reaches kMaxDepth.
    if (m_depth >= kMaxDepth) {
        Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    ++m_depth;
}

std::string OXLD_PrintableText(std::string_view text) {
    std::string out(text.substr(0, kMaxPrintable));
    for (char& c : out) {
        // Either signedness of char sends bytes 0x80 and above to '?', as well as control bytes.
        // For example, "a\tb" becomes "a?b".
        if (c < 0x20 || c > 0x7e) {
            c = '?';
        }
    }
    return out;
}

// The zlib-format stream inside a data file (2-byte header, deflate data, Adler-32), behind one interface
// with two bodies: libdeflate where it is packaged (about twice zlib's speed), zlib elsewhere (the
// Windows tree). The two may compress the same payload to different bytes; each reads the other's
// streams, since both follow the one zlib format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

/// Bytes enough for the stream of a payload of `payloadSize` bytes at any level. Thread-safe.
size_t ZlibStreamBound(size_t payloadSize);

/// Compresses `payload` into `stream` at `level` (1 fastest .. 9). Returns the stream size, or 0 when the
/// stream does not fit or the compressor cannot get memory. Thread-safe.
size_t CompressZlibStream(std::span<const uint8_t> payload, std::span<uint8_t> stream, int level);

/// Inflates `stream` into `payload`. True only when the stream is whole, its Adler-32 matches and it
/// produces exactly `payload.size()` bytes; bytes after the end of the stream are ignored. Thread-safe.
bool InflateZlibStream(std::span<const uint8_t> stream, std::span<uint8_t> payload);

/// Inflates the start of `stream` into `prefix`, checking no checksum. Returns how many bytes came: all of
/// `prefix`, or fewer when the stream ends or breaks sooner. Thread-safe.
size_t InflateZlibPrefix(std::span<const uint8_t> stream, std::span<uint8_t> prefix);

/// The library behind the stream: "libdeflate" or "zlib".
const char* ZlibStreamLibrary();

}  // namespace tavrin

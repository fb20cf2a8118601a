// The data-file format, as pure functions over bytes. A data file is:
//   int32 0 (reserved; ignored when read) | int32 u, the payload size | one zlib-format stream of the u
//   payload bytes (2-byte header, deflate data, Adler-32), compressed at level 1
// all little-endian, nothing after the stream. Any zlib-format reader decodes it and any zlib-format
// writer at level 1 makes a file we read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "HeapBytes.h"

namespace tavrin {

inline constexpr size_t kDataFileHeaderSize = 8;
inline constexpr int kDataFileCompressionLevel = 1;

/// Bytes enough for the file image of a payload of `payloadSize` bytes, header included. Thread-safe.
size_t DataFileImageBound(size_t payloadSize);

/// Encodes `payload` into `image`, which should hold DataFileImageBound bytes. Returns the image size,
/// or 0 when the payload is larger than the format's 32-bit size, the image too small, or the encoder
/// cannot get memory. Thread-safe.
size_t EncodeDataFile(std::span<const uint8_t> payload, std::span<uint8_t> image);

/// The same into heap memory, sized to the image. False (and `image` empty) on failure.
bool EncodeDataFile(std::span<const uint8_t> payload, HeapBytes& image);

/// The payload size that an image announces, when the image is long enough to hold a header and a
/// stream, the size is not negative and the stream could produce that many bytes (deflate expands at
/// most 1032-fold), so that a damaged header never makes a reader ask for gigabytes. Thread-safe.
std::optional<size_t> DataFilePayloadSize(std::span<const uint8_t> image);

/// Inflates the image's stream into `payload`, which must be exactly the announced size. False when the
/// stream is damaged (checksum included) or does not produce exactly that many bytes. Thread-safe.
bool InflateDataFile(std::span<const uint8_t> image, std::span<uint8_t> payload);

/// Both reading steps, with the payload's memory from `allocate`. Returns the payload, or nullopt when the
/// image is damaged or memory cannot be had; memory that `allocate` gave stays the caller's either way.
std::optional<std::span<uint8_t>> DecodeDataFile(std::span<const uint8_t> image,
                                                 const ByteAllocator& allocate);

}  // namespace tavrin

// The stream through zlib's one-shot calls. zlib counts in uLong, which is 32 bits on Windows; data-file
// payloads stay below 2^31 bytes and their streams below 2^32, so a larger output span is only clamped.
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "DataFileStream.h"

namespace tavrin {
namespace {

constexpr size_t kMaxZlibLength = std::numeric_limits<uLong>::max();

}  // namespace

size_t ZlibStreamBound(size_t payloadSize) {
    if (payloadSize <= kMaxZlibLength) return compressBound(uLong(payloadSize));
    // Beyond uLong: zlib's own formula in size_t (such payloads are refused by the writer anyway).
    return payloadSize + (payloadSize >> 12) + (payloadSize >> 14) + (payloadSize >> 25) + 13;
}

size_t CompressZlibStream(std::span<const uint8_t> payload, std::span<uint8_t> stream, int level) {
    if (payload.size() > kMaxZlibLength || stream.empty()) return 0;
    uLongf streamSize = uLongf(std::min(stream.size(), kMaxZlibLength));
    // compress2 writes the zlib header with the level mark (0x78 0x01 at level 1), as libdeflate does.
    if (compress2(stream.data(), &streamSize, payload.data(), uLong(payload.size()), level) != Z_OK) return 0;
    return size_t(streamSize);
}

bool InflateZlibStream(std::span<const uint8_t> stream, std::span<uint8_t> payload) {
    if (payload.size() > kMaxZlibLength || stream.size() > kMaxZlibLength) return false;
    uLongf produced = uLongf(payload.size());
    // uncompress answers Z_BUF_ERROR for a stream that runs longer than the payload and Z_DATA_ERROR for a
    // cut or damaged one (checksum included); a shorter one shows in the produced count.
    const int result = uncompress(payload.data(), &produced, stream.data(), uLong(stream.size()));
    return result == Z_OK && produced == uLongf(payload.size());
}

const char* ZlibStreamLibrary() {
    return "zlib";
}

}  // namespace tavrin

#include "DataFileCodec.h"

#include <algorithm>
#include <limits>

#include "DataFileStream.h"
#include "LittleEndian.h"

namespace tavrin {
namespace {

constexpr size_t kReservedOffset = 0;
constexpr size_t kPayloadSizeOffset = 4;
// Smallest zlib stream: 2-byte header, one empty final block byte, 4-byte Adler-32.
constexpr size_t kMinStreamSize = 7;
// A deflate length code of 258 bytes takes at least 2 bits with its distance, so no stream expands more.
constexpr size_t kMaxDeflateExpansion = 1032;

// The zlib-format bound that earlier writers sized their images by; kept so that an image is never
// smaller than they allowed, whichever encoder's own bound is lower.
size_t LegacyStreamBound(size_t u) {
    return std::max(u * 110 / 100 + 128, u + 5 * (u / 31744) + 133);
}

}  // namespace

size_t DataFileImageBound(size_t payloadSize) {
    return kDataFileHeaderSize + std::max(LegacyStreamBound(payloadSize), ZlibStreamBound(payloadSize));
}

size_t EncodeDataFile(std::span<const uint8_t> payload, std::span<uint8_t> image) {
    if (payload.size() > size_t(std::numeric_limits<int32_t>::max())) return 0;
    if (image.size() <= kDataFileHeaderSize) return 0;
    const size_t streamSize =
        CompressZlibStream(payload, image.subspan(kDataFileHeaderSize), kDataFileCompressionLevel);
    if (streamSize == 0) return 0;
    StoreInt32LE(image, kReservedOffset, 0);
    StoreInt32LE(image, kPayloadSizeOffset, int32_t(payload.size()));
    return kDataFileHeaderSize + streamSize;
}

bool EncodeDataFile(std::span<const uint8_t> payload, HeapBytes& image) {
    if (image.Allocate(DataFileImageBound(payload.size())).empty()) return false;
    const size_t size = EncodeDataFile(payload, image.Bytes());
    if (size == 0) {
        image.Release();
        return false;
    }
    image.Shrink(size);
    return true;
}

std::optional<size_t> DataFilePayloadSize(std::span<const uint8_t> image) {
    if (image.size() < kDataFileHeaderSize + kMinStreamSize) return std::nullopt;
    const int32_t announced = LoadInt32LE(image, kPayloadSizeOffset);
    const size_t streamSize = image.size() - kDataFileHeaderSize;
    if (announced < 0 || size_t(announced) / kMaxDeflateExpansion > streamSize) return std::nullopt;
    return size_t(announced);
}

bool InflateDataFile(std::span<const uint8_t> image, std::span<uint8_t> payload) {
    const std::optional<size_t> announced = DataFilePayloadSize(image);
    if (!announced || *announced != payload.size()) return false;
    return InflateZlibStream(image.subspan(kDataFileHeaderSize), payload);
}

std::optional<std::span<uint8_t>> DecodeDataFile(std::span<const uint8_t> image,
                                                 const ByteAllocator& allocate) {
    const std::optional<size_t> announced = DataFilePayloadSize(image);
    if (!announced) return std::nullopt;
    const std::span<uint8_t> payload = allocate(*announced);
    if (payload.size() != *announced) return std::nullopt;
    AdviseHugePages(payload);
    if (!InflateDataFile(image, payload)) return std::nullopt;
    return payload;
}

}  // namespace tavrin

// The payload of an entity: the bytes of its buffer in memory and of its decoded data file. Layouts per
// kind (all int32 little-endian; m = sample count; every payload ends in 12 bytes that carry nothing):
//   frame paint, fill: 0 | header flag byte at 4 | width 8 | height 12 | m 16 | m samples of 40 / 48 from 20
//   glimmet paint:     0 | header flag byte at 4 | m 8 | m samples of 80 from 12
//   brush:             0 | width 4 | height 8 | width × height pixels of 16 bytes from 12
// The data size (what the entity calls GetEntityDataSize) is the payload size minus 8.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "TavrinEntityTypes.h"

namespace tavrin {

/// The header fields of a payload. For a brush `count` is width × height; glimmet paint has no size.
struct PaintPayloadInfo {
    TavrinEntityTypes kind = kTavrinFramePaint;
    uint8_t headerFlag = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
    int32_t elementsOffset = 0;  ///< byte offset of the first sample or pixel
    int32_t elementSize = 0;
    int32_t dataSize = 0;  ///< count × elementSize + elementsOffset + 4

    int32_t PayloadSize() const { return dataSize + 8; }
};

/// What a payload reader found: the header when the payload holds everything it announces, else a reason.
struct PaintPayloadReadResult {
    std::optional<PaintPayloadInfo> info;
    const char* error = nullptr;
};

inline constexpr char kPayloadErrorUnknownKind[] = "unknown kind of paint";
inline constexpr char kPayloadErrorShortHeader[] = "payload shorter than its header";
inline constexpr char kPayloadErrorNegativeSize[] = "negative width, height or sample count";
inline constexpr char kPayloadErrorShortSamples[] = "payload shorter than the samples it announces";

/// The data size of `count` elements of a kind, or nullopt when the payload would not fit the format's
/// signed 32-bit sizes (or count is negative, or the kind unknown). Thread-safe.
std::optional<int32_t> PaintDataSize(int32_t kind, int64_t count);

/// Writes the reserved word and the header of `info` (kind, header flag, width, height, count) into the
/// first elementsOffset bytes of `payload`. False, writing nothing, when the span is shorter than that or the
/// kind unknown. Thread-safe.
bool WritePaintPayloadHeader(const PaintPayloadInfo& info, std::span<uint8_t> payload);

/// Bytes enough for the header of a payload of any kind (its elements' offset).
inline constexpr size_t kMaxPaintHeaderSize = 20;

/// Reads and checks the header at the start of a payload of `kind` from outside bytes: sizes must not be
/// negative and the payload they announce must fit the format's sizes; its `dataSize` then says how large
/// the whole payload is (dataSize + 8). Reads nothing but the header, never outside the span. Thread-safe.
PaintPayloadReadResult ReadPaintPayloadHeader(int32_t kind, std::span<const uint8_t> header);

/// Reads and checks the header of a payload of `kind` from outside bytes: sizes must not be negative and
/// the span must hold every sample it announces plus the spare bytes. Larger spans are accepted (the rest
/// is ignored). Never reads outside the span. Thread-safe.
PaintPayloadReadResult ReadPaintPayload(int32_t kind, std::span<const uint8_t> payload);

/// Copies element `index` of a payload that ReadPaintPayload accepted; T must be the kind's record.
/// Returns nullopt when the index is outside the count or T has the wrong size.
template <class T>
std::optional<T> ReadPaintElement(std::span<const uint8_t> payload, const PaintPayloadInfo& info,
                                  int32_t index) {
    if (index < 0 || index >= info.count || int32_t(sizeof(T)) != info.elementSize) return std::nullopt;
    const size_t offset = size_t(info.elementsOffset) + size_t(index) * sizeof(T);
    if (offset + sizeof(T) > payload.size()) return std::nullopt;
    T element;
    std::memcpy(&element, payload.data() + offset, sizeof(T));
    return element;
}

}  // namespace tavrin

/*
 * Checks and writes the header at the start of an entity's payload, driven by the per-kind layout
 * that FindEntityKind returns. Fields a kind lacks are marked kNoField: they read as 0 and are
 * never written. ReadPaintPayloadHeader checks signs first, then asks PaintDataSize whether the
 * announced elements fit signed 32-bit sizes. Only after that does ReadPaintPayload compare the
 * span length with the size the header announces.
 */
#include "PaintPayload.h"

#include <limits>

#include "LittleEndian.h"

namespace tavrin {
namespace {

// Payload sizes travel as signed 32-bit values (data-file header, entity buffer size).
constexpr int64_t kMaxPayloadSize = std::numeric_limits<int32_t>::max();

int32_t LoadField(std::span<const uint8_t> payload, int32_t offset) {
    return offset == kNoField ? 0 : LoadInt32LE(payload, size_t(offset));
}

void StoreField(std::span<uint8_t> payload, int32_t offset, int32_t value) {
    if (offset != kNoField) StoreInt32LE(payload, size_t(offset), value);
}

// The element count of a header: the count field, or width × height for a brush (64-bit: a hostile brush
// of 70000 × 70000 must not wrap).
int64_t ElementCount(const PayloadLayout& layout, const PaintPayloadInfo& info) {
    if (layout.countOffset != kNoField) return info.count;
    return int64_t(info.width) * int64_t(info.height);
}

PaintPayloadReadResult Failure(const char* error) {
    return {std::nullopt, error};
}

}  // namespace

std::optional<int32_t> PaintDataSize(int32_t kind, int64_t count) {
    const TavrinEntityKindInfo* row = FindEntityKind(kind);
    if (!row || count < 0) return std::nullopt;
    const PayloadLayout& layout = row->layout;
    // Dividing instead of multiplying keeps the bound check itself from overflowing. The whole
    // payload (elements, header and spare bytes) must fit in int32, so the data size plus 8 fits
    // as well. For example, 3 frame-paint samples of 40 bytes from offset 20, with the 12 spare
    // bytes the layout describes, give a data size of 144 and a payload of 152.
    if (count > (kMaxPayloadSize - layout.elementsOffset - kPayloadSpareBytes) / layout.elementSize) {
        return std::nullopt;
    }
    return int32_t(count * layout.elementSize + layout.elementsOffset + kPayloadSpareBytes - 8);
}

bool WritePaintPayloadHeader(const PaintPayloadInfo& info, std::span<uint8_t> payload) {
    const TavrinEntityKindInfo* row = FindEntityKind(info.kind);
    if (!row || payload.size() < size_t(row->layout.elementsOffset)) return false;
    const PayloadLayout& layout = row->layout;
    // Zeroing the whole header also clears the reserved word and the unused bytes after the flag,
    // which no StoreField call touches.
    std::memset(payload.data(), 0, size_t(layout.elementsOffset));
    if (layout.headerFlagOffset != kNoField) payload[size_t(layout.headerFlagOffset)] = info.headerFlag;
    StoreField(payload, layout.widthOffset, info.width);
    StoreField(payload, layout.heightOffset, info.height);
    StoreField(payload, layout.countOffset, info.count);
    return true;
}

PaintPayloadReadResult ReadPaintPayloadHeader(int32_t kind, std::span<const uint8_t> header) {
    const TavrinEntityKindInfo* row = FindEntityKind(kind);
    if (!row) return Failure(kPayloadErrorUnknownKind);
    const PayloadLayout& layout = row->layout;
    if (header.size() < size_t(layout.elementsOffset)) return Failure(kPayloadErrorShortHeader);

    PaintPayloadInfo info;
    info.kind = row->kind;
    info.headerFlag = layout.headerFlagOffset == kNoField ? 0 : header[size_t(layout.headerFlagOffset)];
    info.width = LoadField(header, layout.widthOffset);
    info.height = LoadField(header, layout.heightOffset);
    info.count = LoadField(header, layout.countOffset);
    // Negative values are rejected before any product is formed, so width × height below stays
    // non-negative.
    if (info.width < 0 || info.height < 0 || info.count < 0) return Failure(kPayloadErrorNegativeSize);

    const int64_t count = ElementCount(layout, info);
    const std::optional<int32_t> dataSize = PaintDataSize(kind, count);
    // An element count too large for the format is reported as a payload too short for what it
    // announces.
    if (!dataSize) return Failure(kPayloadErrorShortSamples);
    // The value fits in int32 because PaintDataSize bounded it; for a brush, count becomes width ×
    // height here.
    info.count = int32_t(count);
    info.elementsOffset = layout.elementsOffset;
    info.elementSize = layout.elementSize;
    info.dataSize = *dataSize;
    return {info, nullptr};
}

PaintPayloadReadResult ReadPaintPayload(int32_t kind, std::span<const uint8_t> payload) {
    PaintPayloadReadResult read = ReadPaintPayloadHeader(kind, payload);
    // Header failures pass through unchanged; otherwise the span must hold the whole payload,
    // dataSize + 8 bytes.
    if (read.info && payload.size() < size_t(read.info->dataSize) + 8)
        return Failure(kPayloadErrorShortSamples);
    return read;
}

}  // namespace tavrin

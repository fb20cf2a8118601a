/*
 * Reads and writes the fixed header of the arbitrary-parameter value and checks stored (flat)
 * bytes before they are loaded. Integers are stored byte by byte, least significant byte first, so
 * the layout does not depend on the host's byte order. ReadArbHeader and CheckFlatArbValue decide
 * whether bytes can be loaded, and WriteDefaultArbHeader fills a new value.
 */
#include "foundation/OXLDSerializedData.h"

#include <algorithm>

uint64_t ReadU64(std::span<const uint8_t> bytes, std::size_t offset) {
    uint64_t value = 0;
    // Byte i fills bits 8i to 8i+7; for example, bytes 01 02 then six zeros give 0x0201 = 513. The
    // caller must supply at least offset + 8 bytes.
    for (std::size_t i = 0; i < 8; ++i) value |= uint64_t(bytes[offset + i]) << (8 * i);
    return value;
}

int32_t ReadI32(std::span<const uint8_t> bytes, std::size_t offset) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= uint32_t(bytes[offset + i]) << (8 * i);
    // A top byte of 0x80 or more gives a negative result, because the bits are reinterpreted as
    // two's complement.
    return static_cast<int32_t>(value);
}

void WriteU64(std::span<uint8_t> bytes, std::size_t offset, uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteI32(std::span<uint8_t> bytes, std::size_t offset, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

OXLDSerializedHeader ReadArbHeader(std::span<const uint8_t> value) {
    OXLDSerializedHeader header;
    // A value too short for the header has only isInline set (to false), which CheckFlatArbValue
    // then refuses.
    if (value.size() < kArbHeaderSize) {
        header.isInline = false;
        return header;
    }
    header.kindTag = ReadI32(value, kArbKindTagOffset);
    header.contentUID = ReadU64(value, kArbContentUIDOffset);
    header.payloadSize = ReadI32(value, kArbPayloadSizeOffset);
    header.isInline = value[kArbIsInlineOffset] != 0;
    header.shareOnLoad = value[kArbShareOnLoadOffset] != 0;
    return header;
}

void WriteDefaultArbHeader(std::span<uint8_t> value, bool shareOnLoad) {
    // Zeroes the first kArbMinValueSize bytes, so value must be at least that long; the fields are
    // then written over the zeros.
    std::fill(value.begin(), value.begin() + kArbMinValueSize, uint8_t{0});
    WriteI32(value, kArbVersionOffset, kArbVersion);
    WriteI32(value, kArbRevisionOffset, kArbRevision);
    WriteI32(value, kArbKindTagOffset, kArbKindTag);
    value[kArbIsInlineOffset] = 1;
    value[kArbShareOnLoadOffset] = shareOnLoad ? 1 : 0;
}

std::string CheckFlatArbValue(std::span<const uint8_t> flat) {
    if (flat.size() < kArbMinValueSize)
        return "stored value of " + std::to_string(flat.size()) + " bytes is shorter than 56";
    const OXLDSerializedHeader header = ReadArbHeader(flat);
    // Flatten refuses any other kind, so a value taken here would load but never save again.
    if (header.kindTag != kArbKindTag)
        return "stored value is of kind " + std::to_string(header.kindTag) + ", not " +
               std::to_string(kArbKindTag);
    if (!header.isInline) return "stored value names a payload outside its bytes";
    // This check must come before the size sum below, because a negative size cast to size_t would
    // wrap around.
    if (header.payloadSize < 0) return "stored value has a negative payload size";
    // The payload must fit after the header; for example, a payloadSize of 10 needs at least
    // kArbHeaderSize + 10 bytes. An empty string means the value passed.
    if (kArbHeaderSize + static_cast<std::size_t>(header.payloadSize) > flat.size())
        return "stored payload of " + std::to_string(header.payloadSize) + " bytes runs past the " +
               std::to_string(flat.size()) + "-byte value";
    return {};
}

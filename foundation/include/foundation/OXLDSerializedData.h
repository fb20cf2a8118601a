// The value of an arbitrary-data parameter as the host stores it: a 48-byte header and an inline
// payload, at least 56 bytes. Pure readers and writers over byte spans; the handle glue is in
// OXLD_AE_Arb_Handler.h.
//
//   0  int32  version 1          24 uint64 contentUID (the comparison key)
//   4  int32  revision 1         32 int32  payloadSize
//   8  int32  kindTag 31415926   36 byte   isInline (1: payload from 48; 0: held by sharedPayload)
//   16 int32  reserved 0         37 byte   shareOnLoad
//   40 pointer sharedPayload (only in live values, never in stored ones)
//   48 inline payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t kArbHeaderSize = 48;
inline constexpr std::size_t kArbMinValueSize = 56;
inline constexpr int32_t kArbKindTag = 31415926;
inline constexpr int32_t kArbVersion = 1;
inline constexpr int32_t kArbRevision = 1;

inline constexpr std::size_t kArbVersionOffset = 0;
inline constexpr std::size_t kArbRevisionOffset = 4;
inline constexpr std::size_t kArbKindTagOffset = 8;
inline constexpr std::size_t kArbReservedOffset = 16;
inline constexpr std::size_t kArbContentUIDOffset = 24;
inline constexpr std::size_t kArbPayloadSizeOffset = 32;
inline constexpr std::size_t kArbIsInlineOffset = 36;
inline constexpr std::size_t kArbShareOnLoadOffset = 37;
inline constexpr std::size_t kArbSharedPayloadOffset = 40;

/// The header fields that readers use.
struct OXLDSerializedHeader {
    int32_t kindTag = 0;
    uint64_t contentUID = 0;
    int32_t payloadSize = 0;
    bool isInline = true;
    bool shareOnLoad = false;
};

/// Reads the header of a value of at least 48 bytes (else all fields zero and isInline false).
OXLDSerializedHeader ReadArbHeader(std::span<const uint8_t> value);

/// Writes version, revision, kind, reserved, contentUID 0, payloadSize 0, isInline 1, the given
/// shareOnLoad, no shared payload and byte 48 = 0 into the first 56 bytes; the rest is left alone.
/// The span must hold at least 56 bytes.
void WriteDefaultArbHeader(std::span<uint8_t> value, bool shareOnLoad);

/// Why a stored (flat) value cannot be taken, empty when it can: shorter than 56 bytes, a kind tag
/// other than kArbKindTag (flattening refuses those), a negative payload size, a payload running past
/// the bytes, or a payload held outside the bytes (isInline 0: its pointer word would come from the file).
std::string CheckFlatArbValue(std::span<const uint8_t> flat);

uint64_t ReadU64(std::span<const uint8_t> bytes, std::size_t offset);
int32_t ReadI32(std::span<const uint8_t> bytes, std::size_t offset);
void WriteU64(std::span<uint8_t> bytes, std::size_t offset, uint64_t value);
void WriteI32(std::span<uint8_t> bytes, std::size_t offset, int32_t value);

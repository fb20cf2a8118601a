#pragma once
// The 64-byte record in which the tablet server publishes the pen state, and its names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "PenClock.h"

inline constexpr const char* kTabletConnectionName = "Vendrel_graphic_pen_helper";
inline constexpr const char* kTabletSharedMemoryName = "Vendrel_graphic_pen_helper_shared_mem";
inline constexpr const char* kTabletServerBundleName = "Vendrel_graphic_pen_helper.app";

/// Methods of the server's root object.
inline constexpr const char* kAddRetainerSelector = "AddRetainer";
inline constexpr const char* kRemoveRetainerSelector = "RemoveRetainer";
inline constexpr const char* kPingSelector = "Ping";
inline constexpr const char* kGetDataPointerSelector = "GetDataPointer";

inline constexpr size_t kTabletRecordSize = 64;

/// The record's fields. Word 0 is a sequence counter: even while the record is stable, odd while the
/// server writes. (It replaces a spin lock that a reader killed while holding it left locked forever.)
struct OXLD_TabletServerData {
    uint32_t sequence = 0;
    uint8_t inUse = 0;  // 1 after a tablet event, 0 after a mouse event not made by the tablet
    uint8_t padding0[3] = {};
    float x = 0.0f;  // absolute tablet position of the last tablet event
    float y = 0.0f;
    float pressure = 0.0f;  // 0..1
    float tiltX = 0.0f;     // -1..1
    float tiltY = 0.0f;
    uint8_t eraser = 0;    // 1 when the device last in proximity is an eraser
    uint8_t reserved = 0;  // 0 from the server; the client's copy uses it as its valid flag
    uint8_t padding1[2] = {};
    PenTime lastUpTime = 0;    // last left-button release, 0 when none
    PenTime lastDownTime = 0;  // last left-button press, 0 when none
};

static_assert(sizeof(OXLD_TabletServerData) == kTabletRecordSize);
static_assert(offsetof(OXLD_TabletServerData, sequence) == 0);
static_assert(offsetof(OXLD_TabletServerData, inUse) == 4);
static_assert(offsetof(OXLD_TabletServerData, x) == 8);
static_assert(offsetof(OXLD_TabletServerData, y) == 12);
static_assert(offsetof(OXLD_TabletServerData, pressure) == 16);
static_assert(offsetof(OXLD_TabletServerData, tiltX) == 20);
static_assert(offsetof(OXLD_TabletServerData, tiltY) == 24);
static_assert(offsetof(OXLD_TabletServerData, eraser) == 28);
static_assert(offsetof(OXLD_TabletServerData, reserved) == 29);
static_assert(offsetof(OXLD_TabletServerData, lastUpTime) == 32);
static_assert(offsetof(OXLD_TabletServerData, lastDownTime) == 48);
static_assert(sizeof(PenTime) == 16);

using TabletRecordBytes = std::array<std::byte, kTabletRecordSize>;

/// The record's little-endian bytes: times as 10 bytes of 80-bit extended float then 6 zero bytes,
/// every padding byte 0.
TabletRecordBytes EncodeTabletRecord(const OXLD_TabletServerData& record);

/// The fields read from 64 bytes, field by field.
OXLD_TabletServerData DecodeTabletRecord(std::span<const std::byte, kTabletRecordSize> bytes);

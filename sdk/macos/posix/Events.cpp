/*
 * Converts an Event to a fixed-size little-endian wire record and back, so events can travel
 * between processes as raw bytes. EncodeEvent zeroes the record first, so bytes no field covers,
 * such as 29, are always zero. DecodeEvent reads each field back from the same offset, and any
 * change to one function's offsets must be mirrored in the other. With uniqueId at offset 32, the
 * record needs at least 40 bytes.
 */
#include "macos/Events.h"

#include <bit>
#include <cstring>

namespace macos {
namespace {

// Wire layout, little-endian: type int32 @0, subtype int16 @4, hasProximity u8 @6, pointerType u8 @7,
// absoluteX int32 @8, absoluteY int32 @12, pressure f32 @16, tiltX f32 @20, tiltY f32 @24,
// enteringProximity u8 @28, 0 @29, deviceId u16 @30, uniqueId u64 @32.
static_assert(std::endian::native == std::endian::little, "the wire layout is written natively");

// memcpy writes unaligned offsets without alignment or aliasing problems; offset plus sizeof(T)
// must stay within the span.
template <typename T>
void Put(std::span<std::byte, kEventWireSize> out, size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

template <typename T>
T Get(std::span<const std::byte> in, size_t offset) {
    T value;
    std::memcpy(&value, in.data() + offset, sizeof(T));
    return value;
}

}  // namespace

// Returns false and leaves record untouched unless the event is tablet proximity with hasProximity
// set.
bool GetTabletProximityRecord(const Event& event, TabletProximityRecord& record) {
    if (event.type != EventType::kTabletProximity || !event.hasProximity) return false;
    record = event.proximity;
    return true;
}

void EncodeEvent(const Event& event, std::span<std::byte, kEventWireSize> out) {
    std::memset(out.data(), 0, out.size());
    Put(out, 0, static_cast<int32_t>(event.type));
    Put(out, 4, static_cast<int16_t>(event.subtype));
    Put(out, 6, static_cast<uint8_t>(event.hasProximity));
    Put(out, 7, static_cast<uint8_t>(event.proximity.pointerType));
    Put(out, 8, event.absoluteX);
    Put(out, 12, event.absoluteY);
    Put(out, 16, event.pressure);
    Put(out, 20, event.tiltX);
    Put(out, 24, event.tiltY);
    Put(out, 28, static_cast<uint8_t>(event.proximity.enteringProximity));
    Put(out, 30, event.proximity.deviceId);
    Put(out, 32, event.proximity.uniqueId);
}

// Enum fields are cast without a range check, so a decoded type or subtype can fall outside the
// named values. Input longer than the record is accepted, and only its first 40 bytes are read.
std::optional<Event> DecodeEvent(std::span<const std::byte> bytes) {
    if (bytes.size() < kEventWireSize) return std::nullopt;
    Event event;
    event.type = static_cast<EventType>(Get<int32_t>(bytes, 0));
    event.subtype = static_cast<EventSubtype>(Get<int16_t>(bytes, 4));
    // Any non-zero byte reads as true.
    event.hasProximity = Get<uint8_t>(bytes, 6) != 0;
    event.proximity.pointerType = static_cast<PointingDeviceType>(Get<uint8_t>(bytes, 7));
    event.absoluteX = Get<int32_t>(bytes, 8);
    event.absoluteY = Get<int32_t>(bytes, 12);
    event.pressure = Get<float>(bytes, 16);
    event.tiltX = Get<float>(bytes, 20);
    event.tiltY = Get<float>(bytes, 24);
    event.proximity.enteringProximity = Get<uint8_t>(bytes, 28) != 0;
    event.proximity.deviceId = Get<uint16_t>(bytes, 30);
    event.proximity.uniqueId = Get<uint64_t>(bytes, 32);
    return event;
}

}  // namespace macos

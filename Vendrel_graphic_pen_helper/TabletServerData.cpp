/*
 * Converts between the record struct and its 64-byte shared-memory image field by field, at the
 * offsets the header's static_asserts fix. Struct padding never reaches the image this way. Each
 * time copies only its first 10 bytes: on encode the other 6 stay zero, and on decode they stay
 * value-initialised.
 */
#include "TabletServerData.h"

#include <bit>
#include <cstring>

namespace {

// Fields are copied in host byte order, so the image is little-endian only on a little-endian
// host; the build fails elsewhere.
static_assert(std::endian::native == std::endian::little, "the record is written natively");

// Bytes of the 80-bit format inside the 16 bytes of a PenTime; the rest is padding.
constexpr size_t kExtendedBytes = 10;

template <typename T>
void Put(TabletRecordBytes& out, size_t offset, const T& value, size_t size = sizeof(T)) {
    std::memcpy(out.data() + offset, &value, size);
}

template <typename T>
T Get(std::span<const std::byte, kTabletRecordSize> in, size_t offset, size_t size = sizeof(T)) {
    // value{} zeroes whatever part of a PenTime a 10-byte copy leaves untouched.
    T value{};
    std::memcpy(&value, in.data() + offset, size);
    return value;
}

}  // namespace

TabletRecordBytes EncodeTabletRecord(const OXLD_TabletServerData& record) {
    // Zero-initialised, so padding0, padding1 and the six tail bytes of each time are 0 in every
    // image.
    TabletRecordBytes out{};
    Put(out, offsetof(OXLD_TabletServerData, sequence), record.sequence);
    Put(out, offsetof(OXLD_TabletServerData, inUse), record.inUse);
    Put(out, offsetof(OXLD_TabletServerData, x), record.x);
    Put(out, offsetof(OXLD_TabletServerData, y), record.y);
    Put(out, offsetof(OXLD_TabletServerData, pressure), record.pressure);
    Put(out, offsetof(OXLD_TabletServerData, tiltX), record.tiltX);
    Put(out, offsetof(OXLD_TabletServerData, tiltY), record.tiltY);
    Put(out, offsetof(OXLD_TabletServerData, eraser), record.eraser);
    Put(out, offsetof(OXLD_TabletServerData, reserved), record.reserved);
    Put(out, offsetof(OXLD_TabletServerData, lastUpTime), record.lastUpTime, kExtendedBytes);
    Put(out, offsetof(OXLD_TabletServerData, lastDownTime), record.lastDownTime, kExtendedBytes);
    return out;
}

OXLD_TabletServerData DecodeTabletRecord(std::span<const std::byte, kTabletRecordSize> bytes) {
    OXLD_TabletServerData record;
    // The sequence is decoded too; after a successful TryCopy it is the even value the copy was
    // taken between.
    record.sequence = Get<uint32_t>(bytes, offsetof(OXLD_TabletServerData, sequence));
    record.inUse = Get<uint8_t>(bytes, offsetof(OXLD_TabletServerData, inUse));
    record.x = Get<float>(bytes, offsetof(OXLD_TabletServerData, x));
    record.y = Get<float>(bytes, offsetof(OXLD_TabletServerData, y));
    record.pressure = Get<float>(bytes, offsetof(OXLD_TabletServerData, pressure));
    record.tiltX = Get<float>(bytes, offsetof(OXLD_TabletServerData, tiltX));
    record.tiltY = Get<float>(bytes, offsetof(OXLD_TabletServerData, tiltY));
    record.eraser = Get<uint8_t>(bytes, offsetof(OXLD_TabletServerData, eraser));
    record.reserved = Get<uint8_t>(bytes, offsetof(OXLD_TabletServerData, reserved));
    record.lastUpTime = Get<PenTime>(bytes, offsetof(OXLD_TabletServerData, lastUpTime), kExtendedBytes);
    record.lastDownTime = Get<PenTime>(bytes, offsetof(OXLD_TabletServerData, lastDownTime), kExtendedBytes);
    return record;
}

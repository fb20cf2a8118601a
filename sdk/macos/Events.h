#pragma once
// The desktop's mouse and tablet events as the global event monitor delivers them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace macos {

enum class EventType : int32_t {
    kLeftMouseDown = 1,
    kLeftMouseUp = 2,
    kRightMouseDown = 3,
    kRightMouseUp = 4,
    kMouseMoved = 5,
    kLeftMouseDragged = 6,
    kRightMouseDragged = 7,
    kTabletPoint = 23,
    kTabletProximity = 24,
    kOtherMouseDown = 25,
    kOtherMouseUp = 26,
    kOtherMouseDragged = 27,
};

/// Bit of one event type in an event mask.
constexpr uint64_t EventMaskBit(EventType type) {
    // A type read from the wire may have no bit: it is in no mask rather than a shift out of range.
    const auto value = static_cast<int32_t>(type);
    return value >= 0 && value < 64 ? uint64_t{1} << value : 0;
}

/// Mouse events made by a tablet carry the tablet-point subtype.
enum class EventSubtype : int16_t { kMouse = 0, kTabletPoint = 1, kTabletProximity = 2 };

enum class PointingDeviceType : uint8_t { kUnknown = 0, kPen = 1, kCursor = 2, kEraser = 3 };

/// What a proximity event says about the device entering or leaving the tablet.
struct TabletProximityRecord {
    uint16_t deviceId = 0;
    uint64_t uniqueId = 0;
    PointingDeviceType pointerType = PointingDeviceType::kUnknown;
    bool enteringProximity = false;
};

/// One event. Tablet values are meaningful for tablet points and for mouse events of the tablet-point
/// subtype; the proximity record only for proximity events that carry one.
struct Event {
    EventType type = EventType::kMouseMoved;
    EventSubtype subtype = EventSubtype::kMouse;
    int32_t absoluteX = 0;  // tablet coordinates
    int32_t absoluteY = 0;
    float pressure = 0.0f;  // 0..1
    float tiltX = 0.0f;     // -1..1
    float tiltY = 0.0f;
    bool hasProximity = false;
    TabletProximityRecord proximity;
};

/// Copies the event's proximity record; false when the event carries none.
bool GetTabletProximityRecord(const Event& event, TabletProximityRecord& record);

/// A key or mouse event delivered to a window (the events of the effect's own platform UI path): the
/// button number (0 left, 1 right, 2 other), the click count and the typed character.
struct WindowEvent {
    EventType type = EventType::kMouseMoved;
    int32_t buttonNumber = 0;
    int32_t clickCount = 0;
    uint16_t character = 0;
};

/// Fixed little-endian size of one event on the wire between a driver and the monitors.
inline constexpr size_t kEventWireSize = 40;

/// Writes `event` into exactly kEventWireSize bytes.
void EncodeEvent(const Event& event, std::span<std::byte, kEventWireSize> out);

/// Reads one event; nullopt when `bytes` is shorter than kEventWireSize.
std::optional<Event> DecodeEvent(std::span<const std::byte> bytes);

}  // namespace macos

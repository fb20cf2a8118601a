/*
 * Maps desktop events onto the shared pen record: button times, in-use state, pen values, and an
 * eraser flag carried between calls.
 */
#include "TabletEventRules.h"

using macos::EventType;

// Keeps the mask literal in step with the named event types; the build fails if either one changes
// alone.
static_assert(
    kMonitoredEventMask ==
    (macos::EventMaskBit(EventType::kLeftMouseDown) | macos::EventMaskBit(EventType::kLeftMouseUp) |
     macos::EventMaskBit(EventType::kRightMouseDown) | macos::EventMaskBit(EventType::kRightMouseUp) |
     macos::EventMaskBit(EventType::kMouseMoved) | macos::EventMaskBit(EventType::kLeftMouseDragged) |
     macos::EventMaskBit(EventType::kRightMouseDragged) | macos::EventMaskBit(EventType::kTabletPoint) |
     macos::EventMaskBit(EventType::kTabletProximity) | macos::EventMaskBit(EventType::kOtherMouseDown) |
     macos::EventMaskBit(EventType::kOtherMouseUp) | macos::EventMaskBit(EventType::kOtherMouseDragged)));

bool IsMouseEventType(EventType type) {
    const int value = static_cast<int>(type);
    return (value >= 1 && value <= 7) || (value >= 25 && value <= 27);
}

bool IsTabletEvent(const macos::Event& event) {
    return event.type == EventType::kTabletPoint ||
           (IsMouseEventType(event.type) && event.subtype == macos::EventSubtype::kTabletPoint);
}

bool ApplyTabletEvent(const macos::Event& event, PenTime now, bool& lastCheckedEraser,
                      OXLD_TabletServerData& record) {
    const bool mouse = IsMouseEventType(event.type);
    // Unwatched event types return false, so the caller publishes nothing.
    if (!mouse && event.type != EventType::kTabletPoint && event.type != EventType::kTabletProximity)
        return false;
    // Button times are stamped before any other branch, so they are recorded even for plain mouse
    // events.
    if (event.type == EventType::kLeftMouseDown) record.lastDownTime = now;
    if (event.type == EventType::kLeftMouseUp) record.lastUpTime = now;
    if (event.type == EventType::kTabletProximity) {
        macos::TabletProximityRecord proximity;
        if (macos::GetTabletProximityRecord(event, proximity)) {
            // The eraser flag changes only when a proximity record can be read; it is applied to
            // the record at the next tablet event.
            lastCheckedEraser = proximity.pointerType == macos::PointingDeviceType::kEraser;
        }
        return true;
    }
    // A plain mouse event only clears inUse and leaves the last pen values in place.
    if (!IsTabletEvent(event)) {
        record.inUse = 0;
        return true;
    }
    record.inUse = 1;
    record.eraser = lastCheckedEraser ? 1 : 0;
    record.x = static_cast<float>(event.absoluteX);
    record.y = static_cast<float>(event.absoluteY);
    record.pressure = event.pressure;
    record.tiltX = event.tiltX;
    record.tiltY = event.tiltY;
    return true;
}

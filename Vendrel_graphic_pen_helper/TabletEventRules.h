#pragma once
// How one desktop event changes the published pen state.

#include <cstdint>

#include "TabletServerData.h"
#include "macos/Events.h"

/// Event types the server watches: 1 to 7 (left and right button, moves, drags), 23 tablet point,
/// 24 tablet proximity, 25 to 27 (other button).
inline constexpr uint64_t kMonitoredEventMask = 0x0F8000FE;

/// Mouse types: 1 to 7 and 25 to 27.
bool IsMouseEventType(macos::EventType type);

/// A tablet point, or a mouse event of the tablet-point subtype.
bool IsTabletEvent(const macos::Event& event);

/// Applies `event`, seen at `now`, to `record`: press and release times of the left button, `inUse`
/// and the pen values of tablet events, and `lastCheckedEraser` from proximity events (which change
/// nothing else). Returns true when `record` may have changed and must be published.
bool ApplyTabletEvent(const macos::Event& event, PenTime now, bool& lastCheckedEraser,
                      OXLD_TabletServerData& record);

#pragma once
// Shared by the tests that run the effect's pen client against the real server program.

#include <chrono>

#include "macos/Events.h"

namespace pentest {

// Sanitizer builds start the server slowly; the bound only matters when nothing answers.
inline constexpr double kGenerousRetrySeconds = 20.0;
inline constexpr std::chrono::seconds kWait{10};

/// The pen's eraser end coming into proximity.
inline macos::Event EraserProximity() {
    macos::Event eraser;
    eraser.type = macos::EventType::kTabletProximity;
    eraser.hasProximity = true;
    eraser.proximity.pointerType = macos::PointingDeviceType::kEraser;
    return eraser;
}

}  // namespace pentest

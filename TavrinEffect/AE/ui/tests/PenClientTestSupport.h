#pragma once
// Shared by the tests that run the effect's pen client against the real server program.

#include <chrono>
#include <span>
#include <string>

#include "PenHelperTestKit.h"
#include "macos/EventMonitor.h"
#include "macos/Events.h"
#include "macos/Workspace.h"

namespace pentest {

// Sanitizer builds start the server slowly; the bound only matters when nothing answers.
inline constexpr double kGenerousRetrySeconds = 20.0;
// How long a test waits for the server or its record to show an event: only a hang takes this long,
// however loaded the machine.
inline constexpr std::chrono::seconds kWait{30};

/// The pen's eraser end coming into proximity.
inline macos::Event EraserProximity() {
    macos::Event eraser;
    eraser.type = macos::EventType::kTabletProximity;
    eraser.hasProximity = true;
    eraser.proximity.pointerType = macos::PointingDeviceType::kEraser;
    return eraser;
}

/// Posts plain mouse moves (the server looks at its retainers on events) until no server of the bundle
/// identifier runs or the wait runs out; whether it ended.
inline bool ServerEndsOnEvents(const std::string& bundleIdentifier, std::chrono::duration<double> wait) {
    macos::Event move;
    return WaitUntil(
        [&] {
            macos::PostGlobalEvents(std::span(&move, 1));
            return macos::RunningApplicationsWithBundleIdentifier(bundleIdentifier).empty();
        },
        wait);
}

}  // namespace pentest

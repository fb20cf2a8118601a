#include "StandInTablet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fake/FakeWintabScript.h"

namespace aehost {

namespace {

// Pressure in ten-thousandths: the scenario's 0.08 arrives as 800 / 10000, the float of 0.08 itself.
constexpr LONG kPressureMax = 10000;
// Azimuth in tenths of a degree clockwise from the tablet's top; altitude in tenths of a degree above
// the tablet (900 upright). The pen client reads the tilt as degrees away from upright.
constexpr LONG kAzimuthUnits = 3600;
constexpr LONG kAltitudeUnitsPerDegree = 10;
constexpr double kUprightDegrees = 90;
constexpr WintabFix32 kFix32One = 1 << 16;
constexpr UINT kPenTipCursor = 1;

FakeWintabDevice PenDevice() {
    FakeWintabDevice device{TRUE, TRUE, kPressureMax, TRUE, {}, 128};
    device.orientation[0] = {0, kAzimuthUnits - 1, 0, WintabFix32(kAzimuthUnits) * kFix32One};
    // The client's altitude scale is the resolution × 0.001: 10 units a degree.
    device.orientation[1] = {-LONG(kUprightDegrees) * kAltitudeUnitsPerDegree,
                             LONG(kUprightDegrees) * kAltitudeUnitsPerDegree, 0,
                             WintabFix32(kAltitudeUnitsPerDegree * 1000) * kFix32One};
    return device;
}

bool Pressing(macos::EventType type) {
    return type == macos::EventType::kLeftMouseDown || type == macos::EventType::kLeftMouseDragged;
}

}  // namespace

StandInTablet::StandInTablet() : m_driver(LoadLibraryW(L"Wintab32.dll")) {
    if (m_driver == nullptr) return;
    const auto configure = reinterpret_cast<FakeWintabConfigureFn>(
        reinterpret_cast<void*>(GetProcAddress(m_driver, "FakeWintabConfigure")));
    if (configure == nullptr) {
        FreeLibrary(m_driver);
        m_driver = nullptr;
        return;
    }
    const FakeWintabDevice device = PenDevice();
    configure(&device);
}

StandInTablet::~StandInTablet() {
    if (m_driver != nullptr) FreeLibrary(m_driver);
}

// The tilt's direction is the azimuth (tiltX along its sine, tiltY along its cosine, as the client reads
// them back); its length, up to 1, lays the pen from upright to flat.
WintabPenPacket StandInPacket(const macos::Event& event) {
    const double tiltX = std::clamp(double(event.tiltX), -1.0, 1.0);
    const double tiltY = std::clamp(double(event.tiltY), -1.0, 1.0);
    const double fromUpright = std::min(std::hypot(tiltX, tiltY), 1.0) * kUprightDegrees;
    const double turns = std::atan2(tiltX, tiltY) / (2 * std::numbers::pi);
    const long azimuth = std::lround((turns < 0 ? turns + 1 : turns) * kAzimuthUnits) % kAzimuthUnits;
    return WintabPenPacket{kPenTipCursor,
                           Pressing(event.type) ? 1u : 0u,
                           event.absoluteX,
                           event.absoluteY,
                           UINT(std::lround(std::clamp(double(event.pressure), 0.0, 1.0) * kPressureMax)),
                           int(azimuth),
                           int(std::lround((kUprightDegrees - fromUpright) * kAltitudeUnitsPerDegree)),
                           0};
}

}  // namespace aehost

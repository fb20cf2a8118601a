// The stand-in WinTab driver ("Wintab32.dll" built with the tests) as the Windows stroke player's pen:
// a device whose axes carry a scenario's pressure and tilt, and the packets of its pen events.
#pragma once

#include <windows.h>

#include "macos/Events.h"
#include "platform/WintabApi.h"

namespace aehost {

/// While it lives, the process's "Wintab32.dll", when it is the stand-in driver, reports a pen with a
/// decimal pressure range (a scenario's pressures with up to four decimals pass unchanged) and
/// orientation axes in tenths of a degree. Any other driver, or none, is left alone.
class StandInTablet {
  public:
    StandInTablet();
    ~StandInTablet();
    StandInTablet(const StandInTablet&) = delete;
    StandInTablet& operator=(const StandInTablet&) = delete;

  private:
    HMODULE m_driver = nullptr;
};

/// The stand-in device's packet of a pen event: tip pressed while the button is, pressure and tilt
/// (macOS's -1..1 per axis; a full tilt lays the pen flat) in the device's units.
WintabPenPacket StandInPacket(const macos::Event& event);

}  // namespace aehost

// What the effect says when the monitor's entity stores cannot be had: without them no paint lasts.
#pragma once

/// Written by global setup into the host's return message, once.
inline constexpr const char* kMonitorMissingMessage =
    "Daubrix:\nThe Daubrix monitor plug-in is not loaded: no paint can be kept. Install it beside the "
    "effect and start the host again.";

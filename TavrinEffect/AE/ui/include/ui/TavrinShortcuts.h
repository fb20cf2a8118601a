// The keyboard shortcuts of the composition window: when a key press counts as fresh, which table
// entry it selects, what the host is told, and the value a toggle shortcut writes.
#pragma once

#include <cstdint>

#include "ae/AE_Effect.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/TavrinKeyboardShortcuts.h"

/// The last key press of one host context; all zero when made.
struct KeyRepeatRecord {
    OX_ClockSeconds time = 0;  ///< wall clock of the press
    std::uint32_t stamp = 0;   ///< the host's time stamp of the key event
    std::int32_t key = 0;      ///< normalised key code
};

/// A press within this time of the previous press of the same key is auto-repeat.
inline constexpr OX_ClockSeconds kKeyRepeatSeconds = 0.2;

/// True when a equals b, or both are letters differing only in case.
bool EqualKey(std::int32_t a, std::int32_t b);

/// Whether the press is fresh against the record (not the same key with the same host stamp or within
/// `kKeyRepeatSeconds`); the record then takes this press.
bool TakeKeyPress(KeyRepeatRecord& record, std::int32_t key, std::uint32_t stamp, OX_ClockSeconds now);

/// base + ((int)(value - base + 1)) mod count: flips 0 and 1 (base 0) or 1 and 2 (base 1) with count 2.
double ToggledParamValue(double value, int base, int count);

/// What a matched shortcut does with one press.
struct ShortcutOutcome {
    bool runAction = false;    ///< run the entry's action
    A_long outFlags = 0;       ///< added to out_data->out_flags
    A_long eventOutFlags = 0;  ///< added to the event's evt_out_flags
};

/// The outcome of a press of the entry's key (null entry: none matched; the key is left to the host).
ShortcutOutcome DecideShortcut(const KeyboardShortcutDef* entry, bool freshPress);

#pragma once

/// The modifier state of one user-interface event: seven one-byte flags in this order. The event layer
/// fills it from the host's modifier word; the keyboard-shortcut table stores the state a key press must
/// carry.
struct UIModifiers {
    bool option = false;            ///< Option or Alt
    bool controlKey = false;        ///< the Mac Control key
    bool commandKey = false;        ///< Command (Ctrl on Windows) without the Mac Control key
    bool commandOrControl = false;  ///< the host's Command/Ctrl bit itself
    bool shift = false;
    bool capsLock = false;
    bool spaceBar = false;  ///< the space bar held

    friend bool operator==(const UIModifiers&, const UIModifiers&) = default;
};
static_assert(sizeof(UIModifiers) == 7, "seven one-byte flags");

/*
 * Reports input state to the host on macOS. Modifier flags from the input source are translated
 * through a fixed table into host modifier bits, the pressed-button mask is cut to three buttons,
 * and key and space-bar queries go to the key-map helpers.
 */
#include "ui/MacPlatformInput.h"

#include "ui/UIKeys.h"

namespace {

// The system's modifier flags as host modifier bits.
constexpr struct {
    std::uint64_t flag;
    A_long modifier;
} kModifierTable[] = {
    {macos::kCommandKeyFlag, PF_Mod_CMD_CTRL_KEY},    {macos::kShiftKeyFlag, PF_Mod_SHIFT_KEY},
    {macos::kCapsLockFlag, PF_Mod_CAPS_LOCK_KEY},     {macos::kOptionKeyFlag, PF_Mod_OPT_ALT_KEY},
    {macos::kControlKeyFlag, PF_Mod_MAC_CONTROL_KEY},
};

}  // namespace

A_long MacPlatformInput::ModifierWord() const {
    const std::uint64_t flags = m_source.ModifierFlags();
    A_long word = PF_Mod_NONE;
    for (const auto& row : kModifierTable) {
        // Each set flag adds its host bit on its own, so Shift plus Command yields
        // PF_Mod_SHIFT_KEY | PF_Mod_CMD_CTRL_KEY; no flags leaves PF_Mod_NONE.
        if ((flags & row.flag) != 0) word |= row.modifier;
    }
    return word;
}

int MacPlatformInput::ButtonMask() const {
    // Bits for any button beyond the third are masked off.
    return static_cast<int>(m_source.PressedMouseButtons() &
                            (macos::kPrimaryButtonBit | macos::kSecondaryButtonBit | macos::kThirdButtonBit));
}

bool MacPlatformInput::IsKeyPressed(int keyCode) const {
    return isPressed(keyCode);
}

bool MacPlatformInput::IsSpaceBarDown() const {
    return OX_GetSpaceBarState();
}

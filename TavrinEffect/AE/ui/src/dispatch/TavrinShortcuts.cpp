/*
 * Decides how a key press becomes a shortcut. EqualKey matches keys while ignoring letter case.
 * TakeKeyPress records each press in a KeyRepeatRecord and reports whether it is fresh rather than
 * a repeat. DecideShortcut turns the found entry and that freshness into whether to run the action
 * and which host flags to return, and ToggledParamValue gives the cycle of a toggle parameter.
 */
#include "ui/TavrinShortcuts.h"

#include <cmath>

namespace {

constexpr std::int32_t kCaseDistance = 32;

bool IsLetter(std::int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The operations that change a parameter (tool changes and the two toggles).
bool IsParamShortcut(std::int32_t op) {
    switch (op) {
        case kShortcutOpBrush:
        case kShortcutOpEraser:
        case kShortcutOpMatte:
        case kShortcutOpFill:
        case kShortcutOpOnionToggle:
        case kShortcutOpFastDrawToggle:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool EqualKey(std::int32_t a, std::int32_t b) {
    if (a == b) return true;
    // An ASCII letter and its other case differ by exactly 32, so only letters match across case.
    return IsLetter(a) && IsLetter(b) && std::abs(a - b) == kCaseDistance;
}

bool TakeKeyPress(KeyRepeatRecord& record, std::int32_t key, std::uint32_t stamp, OX_ClockSeconds now) {
    // A press repeats the last one when the key matches and it either carries the same stamp or
    // comes within kKeyRepeatSeconds. The record is updated either way, so a held key keeps
    // renewing its time.
    const bool repeat =
        EqualKey(key, record.key) && (stamp == record.stamp || now - record.time < kKeyRepeatSeconds);
    record.key = key;
    record.stamp = stamp;
    record.time = now;
    return !repeat;
}

double ToggledParamValue(double value, int base, int count) {
    if (count <= 0) return value;
    // The shifted value is truncated to int. With base 1 and count 2, value 2 gives step (2-1+1)%2
    // = 0 and result 1, while value 1 gives step 1 and result 2; a negative remainder is moved
    // into 0..count-1.
    int step = static_cast<int>(value - base + 1) % count;
    if (step < 0) step += count;
    return base + step;
}

ShortcutOutcome DecideShortcut(const KeyboardShortcutDef* entry, bool freshPress) {
    ShortcutOutcome outcome;
    if (entry == nullptr) return outcome;
    // A repeated press still marks the event handled but runs nothing and asks for no refresh; ops
    // of neither kind keep the default outcome.
    if (IsParamShortcut(entry->op)) {
        outcome.runAction = freshPress;
        outcome.outFlags = freshPress ? PF_OutFlag_REFRESH_UI : 0;
        outcome.eventOutFlags = PF_EO_HANDLED_EVENT;
    } else if (entry->op == kShortcutOpRefresh) {
        outcome.runAction = freshPress;
        outcome.outFlags = freshPress ? PF_OutFlag_FORCE_RERENDER : 0;
        outcome.eventOutFlags = PF_EO_HANDLED_EVENT;
    }
    return outcome;
}

/*
 * One shared cursor source: the position prefers the driven desktop's cursor over the system's,
 * and the button comes from the platform input.
 */
#include "platform/WinCursor.h"

#include "platform/WinDrivenDesktop.h"
#include "platform/WinPlatformInput.h"

namespace {

class DesktopCursor final : public WinCursorSource {
  public:
    bool Position(POINT& position) const override {
        if (windesk::DrivenCursor(position)) return true;
        POINT read{};
        // A failed read leaves position untouched.
        if (!GetCursorPos(&read)) return false;
        position = read;
        return true;
    }
    int EffectButton() const override { return GetEventMouseButtonForEffect(); }
};

}  // namespace

const WinCursorSource& SystemCursor() {
    static const DesktopCursor cursor;
    return cursor;
}

#include "macos/Keys.h"

#include <cstdint>

#include "SessionState.h"

namespace macos {

namespace {

uint64_t KeyBit(int virtualKey) {
    return uint64_t{1} << (virtualKey % 64);
}

}  // namespace

// The key map is the session's, as the window server's is: a key the host presses is down for every
// plug-in it loads.
bool KeyMapIsDown(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= kVirtualKeyCount) return false;
    return posix::WithSessionState([&](posix::SharedSessionState& s) {
        return (s.keys[virtualKey / 64].load() & KeyBit(virtualKey)) != 0;
    });
}

void KeyMapSet(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey >= kVirtualKeyCount) return;
    posix::WithSessionState([&](posix::SharedSessionState& s) {
        if (down)
            s.keys[virtualKey / 64].fetch_or(KeyBit(virtualKey));
        else
            s.keys[virtualKey / 64].fetch_and(~KeyBit(virtualKey));
    });
}

}  // namespace macos

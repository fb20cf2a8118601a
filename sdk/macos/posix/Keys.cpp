#include "macos/Keys.h"

#include <array>
#include <atomic>

namespace macos {

namespace {
std::array<std::atomic<bool>, kVirtualKeyCount> keyMap{};
}

bool KeyMapIsDown(int virtualKey) {
    return virtualKey >= 0 && virtualKey < kVirtualKeyCount && keyMap[virtualKey].load();
}

void KeyMapSet(int virtualKey, bool down) {
    if (virtualKey >= 0 && virtualKey < kVirtualKeyCount) keyMap[virtualKey].store(down);
}

}  // namespace macos

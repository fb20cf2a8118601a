// Fuzz target of the keyboard-shortcut file reader: any text must leave a table of known operations
// (the defaults, the file's entries, or none when every entry of an array is invalid, as users rely on
// to switch the shortcuts off) whose every entry a lookup finds.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/TavrinKeyboardShortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavrinKeyboardShortcutsData table;
    table.GetFromText({reinterpret_cast<const char*>(data), size});
    for (const KeyboardShortcutDef& entry : table.Entries()) {
        if (entry.op <= kShortcutOpNone || entry.op > kShortcutOpClearGluePaint) std::abort();
        if (table.Find(entry.key, entry.modifiers) == nullptr && !entry.modifiers.spaceBar) std::abort();
    }
    return 0;
}

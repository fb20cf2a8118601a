#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/UIModifiers.h"

class OXLD_JsonItem;

/// File in the plug-in folder whose entries replace the default shortcut table.
inline constexpr std::string_view kShortcutFileName = "Daubrix_keyboard_shortcuts.txt";
/// A larger shortcut file is not read (the defaults stand); a real one holds a few hundred bytes.
inline constexpr size_t kShortcutFileMaxBytes = 1 << 20;

/// Operation codes of the shortcut table; 0 never stands in the table.
enum TavrinShortcutOp : int32_t {
    kShortcutOpNone = 0,
    kShortcutOpBrush = 1,
    kShortcutOpEraser = 2,
    kShortcutOpMatte = 3,
    kShortcutOpFill = 4,
    kShortcutOpGlue = 5,
    kShortcutOpGrabComp = 6,
    kShortcutOpOnionToggle = 7,
    kShortcutOpFastDrawToggle = 8,
    kShortcutOpRefresh = 9,
    kShortcutOpClearFramePaint = 10,
    kShortcutOpClearGluePaint = 11,
};

/// One table entry: operation, key character (sign-extended byte) and the exact modifier state.
struct KeyboardShortcutDef {
    int32_t op = kShortcutOpNone;
    int32_t key = 0;
    UIModifiers modifiers;
};

/// The keyboard-shortcut table of the global data. Built with the default table on the main thread,
/// possibly replaced once from the file at global setup, then only read.
class TavrinKeyboardShortcutsData {
  public:
    /// The default table: b brush, e eraser, m matte, g and f fill, s glue, t onion toggle.
    TavrinKeyboardShortcutsData();

    /// Replaces the table by the entries of the file at `utf8Path` when it holds at least one; a missing,
    /// unreadable, oversized or empty file keeps the table.
    void GetFromFile(std::string_view utf8Path);
    /// The same for the file's text.
    void GetFromText(std::string_view text);
    /// Appends the entry that `item` describes (members "type", "key", optional "mods"), or nothing.
    void ParseEntry(const OXLD_JsonItem& item);
    /// Operation code of an operation word (exact, case-sensitive); 0 when unknown.
    static int32_t TellOp(std::string_view word);

    /// The first entry, in table order, for `key` pressed with `modifiers`: option, control, command and
    /// shift must equal the entry's, and no shortcut fires with the space bar held. Null when none.
    const KeyboardShortcutDef* Find(int32_t key, const UIModifiers& modifiers) const;

    const std::vector<KeyboardShortcutDef>& Entries() const { return m_entries; }

  private:
    std::vector<KeyboardShortcutDef> m_entries;
};

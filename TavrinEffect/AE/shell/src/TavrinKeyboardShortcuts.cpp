/*
 * Maps a key with a modifier set to a painting operation. The constructor installs a built-in
 * table, GetFromFile replaces it with the entries of a JSON array read from disk, and Find looks
 * up a pressed key. Each file entry names an operation word, a single-character key and optional
 * modifier words, and an entry failing these checks is skipped. A file that is unreadable, too
 * large or has no elements leaves the current table unchanged.
 */
#include "shell/TavrinKeyboardShortcuts.h"

#include <array>
#include <string>

#include "foundation/OXLD_JsonItem.h"
#include "shell/TavrinFileText.h"

namespace {

constexpr std::string_view kMemberType = "type";
constexpr std::string_view kMemberKey = "key";
constexpr std::string_view kMemberMods = "mods";

struct OpWord {
    std::string_view word;
    int32_t op;
};
// Words are compared exactly, case and spaces included; any word not listed maps to
// kShortcutOpNone and its entry is dropped.
constexpr std::array<OpWord, 11> kOpWords = {{
    {"brush", kShortcutOpBrush},
    {"eraser", kShortcutOpEraser},
    {"matte", kShortcutOpMatte},
    {"fill", kShortcutOpFill},
    {"glue", kShortcutOpGlue},
    {"grab comp", kShortcutOpGrabComp},
    {"onion toggle", kShortcutOpOnionToggle},
    {"fast draw toggle", kShortcutOpFastDrawToggle},
    {"refresh", kShortcutOpRefresh},
    {"clear frame paint", kShortcutOpClearFramePaint},
    {"clear glue paint", kShortcutOpClearGluePaint},
}};

struct DefaultShortcut {
    char key;
    int32_t op;
};
// Two keys, 'g' and 'f', both select fill.
constexpr std::array<DefaultShortcut, 7> kDefaultShortcuts = {{
    {'b', kShortcutOpBrush},
    {'e', kShortcutOpEraser},
    {'m', kShortcutOpMatte},
    {'g', kShortcutOpFill},
    {'f', kShortcutOpFill},
    {'s', kShortcutOpGlue},
    {'t', kShortcutOpOnionToggle},
}};

struct ModifierWord {
    std::string_view word;
    bool UIModifiers::*flag;
};
// One flag per word on every platform, so that a file read on either names the same shortcuts: "command"
// is the host's Command/Ctrl bit (the Ctrl key on Windows), "control" the Mac Control key.
constexpr std::array<ModifierWord, 5> kModifierWords = {{
    {"alt", &UIModifiers::option},
    {"option", &UIModifiers::option},
    {"command", &UIModifiers::commandKey},
    {"control", &UIModifiers::controlKey},
    {"shift", &UIModifiers::shift},
}};

const OXLD_JsonItem* StringMember(const OXLD_JsonItem& item, std::string_view name) {
    const OXLD_JsonItem* member = item(name);
    return member && member->Type() == OXLD_JsonType::String ? member : nullptr;
}

void ApplyModifierWords(const OXLD_JsonItem& mods, UIModifiers& modifiers) {
    // Reads array children until the indexer gives null; non-string children are skipped, unknown
    // words set nothing, and a repeated word leaves its flag set.
    for (int i = 0; const OXLD_JsonItem* child = mods[i]; ++i) {
        if (child->Type() != OXLD_JsonType::String) continue;
        for (const ModifierWord& word : kModifierWords) {
            if (child->String() == word.word) modifiers.*word.flag = true;
        }
    }
}

int32_t KeyCode(char byte) {
    // Goes through signed char, so a byte above 127 gives a negative code, the same for defaults
    // and file entries.
    return static_cast<int32_t>(static_cast<signed char>(byte));
}

}  // namespace

TavrinKeyboardShortcutsData::TavrinKeyboardShortcutsData() {
    for (const DefaultShortcut& entry : kDefaultShortcuts) {
        m_entries.push_back({entry.op, KeyCode(entry.key), UIModifiers{}});
    }
}

void TavrinKeyboardShortcutsData::GetFromFile(std::string_view utf8Path) {
    // Reads one byte past the limit so an over-long file shows up as an oversized prefix and is
    // rejected rather than parsed truncated.
    const auto text = ReadFilePrefix(utf8Path, kShortcutFileMaxBytes + 1, TavrinFileMode::Binary);
    if (!text || text->size() > kShortcutFileMaxBytes) return;
    GetFromText(*text);
}

void TavrinKeyboardShortcutsData::GetFromText(std::string_view text) {
    OXLD_JsonItem root;
    root.Parse(text);
    // A parse with no first element keeps the old entries; otherwise the defaults are cleared even
    // if every parsed entry turns out invalid.
    if (!root[0]) return;
    m_entries.clear();
    for (int i = 0; const OXLD_JsonItem* entry = root[i]; ++i) ParseEntry(*entry);
}

void TavrinKeyboardShortcutsData::ParseEntry(const OXLD_JsonItem& item) {
    const OXLD_JsonItem* type = StringMember(item, kMemberType);
    const int32_t op = type ? TellOp(type->String()) : kShortcutOpNone;
    if (op == kShortcutOpNone) return;
    const OXLD_JsonItem* key = StringMember(item, kMemberKey);
    // Only one-byte keys are taken, so a multi-byte UTF-8 character is rejected.
    if (!key || key->String().size() != 1) return;
    KeyboardShortcutDef entry{op, KeyCode(key->String()[0]), UIModifiers{}};
    if (const OXLD_JsonItem* mods = item(kMemberMods)) ApplyModifierWords(*mods, entry.modifiers);
    m_entries.push_back(entry);
}

int32_t TavrinKeyboardShortcutsData::TellOp(std::string_view word) {
    for (const OpWord& entry : kOpWords) {
        if (entry.word == word) return entry.op;
    }
    return kShortcutOpNone;
}

const KeyboardShortcutDef* TavrinKeyboardShortcutsData::Find(int32_t key,
                                                             const UIModifiers& modifiers) const {
    // A held space bar matches nothing; the other four modifiers must match exactly, so Shift with
    // 'b' does not find a plain 'b' entry.
    if (modifiers.spaceBar) return nullptr;
    for (const KeyboardShortcutDef& entry : m_entries) {
        const UIModifiers& want = entry.modifiers;
        if (entry.key == key && want.option == modifiers.option && want.controlKey == modifiers.controlKey &&
            want.commandKey == modifiers.commandKey && want.shift == modifiers.shift) {
            return &entry;
        }
    }
    return nullptr;
}

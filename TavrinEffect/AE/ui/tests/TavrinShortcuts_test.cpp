/*
 * Tests keyboard shortcuts all the way from the host's key event to the parameters written. Press
 * normalises the key and sorts the modifier word as the dispatcher does before Find looks up the
 * entry, both in the built-in table and in one parsed from JSON text. Later tests cover the repeat
 * rule, the flags each operation's outcome carries, the toggle arithmetic, and the order in which
 * RunShortcutAction acts on FakeParams, whose writes list records each parameter set in order.
 */
#include "ui/TavrinShortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "ParamPositions.h"
#include "ui/TavrinEventDispatch.h"
#include "ui/UIeventData.h"

namespace {

using namespace tavrin;

// What a key press of the event layer selects in a table: the key normalised and the host's modifier word
// sorted as the dispatcher does.
const KeyboardShortcutDef* Press(const TavrinKeyboardShortcutsData& table, A_long hostKeyCode, A_long word) {
    UIModifiers modifiers{};
    // The second output of SortModifiers is not needed here, so it gets null.
    SortModifiers(word, &modifiers, nullptr);
    return table.Find(SortKeyCode(hostKeyCode), modifiers);
}

// A character key as the host reports it: negative, the character in the low 16 bits.
A_long CharKey(char c) {
    // The unsigned char cast keeps a character above 127 to its own 8 bits before it is combined
    // with the high bits. For example, 'b' (0x62) becomes 0xFFFF0062, which is negative as a
    // 32-bit A_long.
    return static_cast<A_long>(0xFFFF0000u | static_cast<unsigned char>(c));
}

struct MatchCase {
    const char* name;
    char key;
    A_long word;
    std::int32_t op;  // 0: no entry
};

TEST(Shortcuts, DefaultTableThroughTheEventLayer) {
    const TavrinKeyboardShortcutsData table;
    // The lookup is case-sensitive ('B' misses 'b'). Shift or command blocks the plain entry,
    // while caps lock is ignored.
    const MatchCase cases[] = {
        {"b brush", 'b', 0, kShortcutOpBrush},
        {"e eraser", 'e', 0, kShortcutOpEraser},
        {"m matte", 'm', 0, kShortcutOpMatte},
        {"g fill", 'g', 0, kShortcutOpFill},
        {"f fill", 'f', 0, kShortcutOpFill},
        {"s glue", 's', 0, kShortcutOpGlue},
        {"t onion", 't', 0, kShortcutOpOnionToggle},
        {"upper case B is another key", 'B', 0, 0},
        {"shift b", 'b', PF_Mod_SHIFT_KEY, 0},
        {"command b", 'b', PF_Mod_CMD_CTRL_KEY, 0},
        {"caps lock does not count", 'b', PF_Mod_CAPS_LOCK_KEY, kShortcutOpBrush},
        {"unlisted key", 'x', 0, 0},
    };
    for (const MatchCase& c : cases) {
        const KeyboardShortcutDef* entry = Press(table, CharKey(c.key), c.word);
        EXPECT_EQ(entry != nullptr ? entry->op : 0, c.op) << c.name;
    }
}

TEST(Shortcuts, FileTableWithModifiersThroughTheEventLayer) {
    TavrinKeyboardShortcutsData table;
    // A table read from text replaces the defaults entirely, as the last case shows. An entry
    // without "mods" matches only when no modifier is held.
    table.GetFromText(R"([{"type":"refresh","key":"r","mods":["control"]},
                          {"type":"onion toggle","key":"o","mods":["alt","shift"]},
                          {"type":"brush","key":"p","mods":["command"]},
                          {"type":"fast draw toggle","key":"q"}])");
    // "control" and "command" are distinct flags everywhere; the Windows event layer reports Ctrl as the
    // command key, so a Windows user writes "command" for Ctrl.
    const MatchCase cases[] = {
        {"control r", 'r', PF_Mod_MAC_CONTROL_KEY, kShortcutOpRefresh},
        {"command r is not control r", 'r', PF_Mod_CMD_CTRL_KEY, 0},
        {"plain r", 'r', 0, 0},
        {"option shift o", 'o', PF_Mod_OPT_ALT_KEY | PF_Mod_SHIFT_KEY, kShortcutOpOnionToggle},
        {"option o", 'o', PF_Mod_OPT_ALT_KEY, 0},
        {"command p", 'p', PF_Mod_CMD_CTRL_KEY, kShortcutOpBrush},
        {"q", 'q', 0, kShortcutOpFastDrawToggle},
        {"defaults are gone", 'b', 0, 0},
    };
    for (const MatchCase& c : cases) {
        const KeyboardShortcutDef* entry = Press(table, CharKey(c.key), c.word);
        EXPECT_EQ(entry != nullptr ? entry->op : 0, c.op) << c.name;
    }
}

TEST(Shortcuts, SpaceBarHeldFiresNothing) {
    const TavrinKeyboardShortcutsData table;
    UIModifiers modifiers{};
    modifiers.spaceBar = true;
    // The raw key goes straight to Find here, not through Press: a held space bar blocks even a
    // listed key.
    EXPECT_EQ(table.Find('b', modifiers), nullptr);
}

TEST(Shortcuts, EqualKeyIgnoresOnlyTheCaseOfLetters) {
    EXPECT_TRUE(EqualKey('b', 'b'));
    EXPECT_TRUE(EqualKey('b', 'B'));
    EXPECT_TRUE(EqualKey('Z', 'z'));
    EXPECT_FALSE(EqualKey('b', 'c'));
    // '@' and '`' differ by 32 just as letter case pairs do, so a comparison on that bit alone
    // would wrongly match them.
    EXPECT_FALSE(EqualKey('@', '`'));  // 32 apart but not letters
    EXPECT_FALSE(EqualKey('[', '{'));
}

TEST(Shortcuts, RepeatRule) {
    struct Press {
        std::int32_t key;
        std::uint32_t stamp;
        OX_ClockSeconds time;
        bool fresh;
        const char* name;
    };
    // A press is fresh when its key differs from the last one, or when it is the same key in
    // either case with a new host stamp arriving later than the 0.2 s window. A repeated stamp is
    // never fresh.
    const Press presses[] = {
        {'b', 100, 10.0, true, "first press"},
        {'b', 101, 10.05, false, "auto-repeat within 0.2 s"},
        {'B', 102, 10.1, false, "other case within 0.2 s"},
        {'b', 102, 11.0, false, "same host stamp later"},
        {'b', 103, 11.5, true, "same key after 0.2 s"},
        {'e', 104, 11.55, true, "other key at once"},
        {'e', 104, 11.56, false, "same event seen twice"},
    };
    KeyRepeatRecord record;
    // One record carries over all the presses, so each case depends on the ones before it.
    for (const Press& p : presses) EXPECT_EQ(TakeKeyPress(record, p.key, p.stamp, p.time), p.fresh) << p.name;
}

TEST(Shortcuts, OutcomeByOperation) {
    struct Case {
        std::int32_t op;
        bool fresh;
        bool run;
        A_long outFlags;
        A_long eventFlags;
    };
    // Brush and fast-draw toggle ask for a UI refresh, and refresh asks for a re-render, only on a
    // fresh press. A repeated press is still handled but runs nothing. Glue, grab-comp and the
    // clear operations get no action and no flags from DecideShortcut.
    const Case cases[] = {
        {kShortcutOpBrush, true, true, PF_OutFlag_REFRESH_UI, PF_EO_HANDLED_EVENT},
        {kShortcutOpBrush, false, false, 0, PF_EO_HANDLED_EVENT},
        {kShortcutOpFastDrawToggle, true, true, PF_OutFlag_REFRESH_UI, PF_EO_HANDLED_EVENT},
        {kShortcutOpRefresh, true, true, PF_OutFlag_FORCE_RERENDER, PF_EO_HANDLED_EVENT},
        {kShortcutOpRefresh, false, false, 0, PF_EO_HANDLED_EVENT},
        {kShortcutOpGlue, true, false, 0, 0},
        {kShortcutOpGrabComp, true, false, 0, 0},
        {kShortcutOpClearFramePaint, true, false, 0, 0},
        {kShortcutOpClearGluePaint, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        KeyboardShortcutDef entry{c.op, 'k', {}};
        const ShortcutOutcome outcome = DecideShortcut(&entry, c.fresh);
        EXPECT_EQ(outcome.runAction, c.run) << c.op;
        EXPECT_EQ(outcome.outFlags, c.outFlags) << c.op;
        EXPECT_EQ(outcome.eventOutFlags, c.eventFlags) << c.op;
    }
    // With no entry, nothing runs and the event is left unhandled.
    const ShortcutOutcome none = DecideShortcut(nullptr, true);
    EXPECT_FALSE(none.runAction);
    EXPECT_EQ(none.eventOutFlags, 0);
}

TEST(Shortcuts, ToggleFlipsWithinItsBase) {
    // The value flips between the base and the base plus one: with base 0 it goes 0 to 1 and back,
    // with base 1 it goes 1 to 2 and back.
    EXPECT_EQ(ToggledParamValue(0, 0, 2), 1);
    EXPECT_EQ(ToggledParamValue(1, 0, 2), 0);
    EXPECT_EQ(ToggledParamValue(1, 1, 2), 2);
    EXPECT_EQ(ToggledParamValue(2, 1, 2), 1);
}

TEST(Shortcuts, ToolChangesEndTheStrokeFirstThenSetOperationThenMode) {
    struct Case {
        std::int32_t op;
        double operation;
        double mode;
    };
    const Case cases[] = {{kShortcutOpBrush, 1, 1},
                          {kShortcutOpEraser, 4, 1},
                          {kShortcutOpMatte, 2, 1},
                          {kShortcutOpFill, 8, 4}};
    for (const Case& c : cases) {
        FakeParams params;
        std::vector<std::string> order;
        ShortcutServices services;
        // The cure checks that no parameter has been written yet, which proves the stroke ends
        // before the operation and then the mode are set.
        services.cureStroke = [&] {
            EXPECT_TRUE(params.writes.empty());
            order.push_back("cure");
        };
        RunShortcutAction(c.op, params, services);
        ASSERT_EQ(order.size(), 1u);
        const std::vector<std::pair<std::int32_t, double>> expected = {{kParamDrawOperation, c.operation},
                                                                       {kParamDrawMode, c.mode}};
        EXPECT_EQ(params.writes, expected) << c.op;
    }
}

TEST(Shortcuts, OnionToggleInFullRenderSwitchesToFastPreviewFirst) {
    FakeParams params;
    params.values[kParamPaintMode] = 2;
    params.values[kParamOnionEnable] = 0;
    // The services are left empty. In paint mode 2 the first toggle writes paint mode 1 before it
    // enables the onion; the second toggle turns the onion back to 0.
    RunShortcutAction(kShortcutOpOnionToggle, params, {});
    const std::vector<std::pair<std::int32_t, double>> expected = {{kParamPaintMode, 1},
                                                                   {kParamOnionEnable, 1}};
    EXPECT_EQ(params.writes, expected);
    RunShortcutAction(kShortcutOpOnionToggle, params, {});
    EXPECT_EQ(params.values[kParamOnionEnable], 0);
}

TEST(Shortcuts, FastDrawToggleAndRefresh) {
    FakeParams params;
    params.values[kParamPaintMode] = 1;
    int discarded = 0;
    ShortcutServices services;
    services.discardCachedFrames = [&] { ++discarded; };
    // Paint mode 1 toggles to 2. Refresh calls discardCachedFrames once without writing any
    // parameter, and glue writes nothing either.
    RunShortcutAction(kShortcutOpFastDrawToggle, params, services);
    EXPECT_EQ(params.values[kParamPaintMode], 2);
    RunShortcutAction(kShortcutOpRefresh, params, services);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(params.writes.size(), 1u);
    RunShortcutAction(kShortcutOpGlue, params, services);
    EXPECT_EQ(params.writes.size(), 1u);
}

}  // namespace

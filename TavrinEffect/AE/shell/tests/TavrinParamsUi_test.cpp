/*
 * Tests the link between the brush block and the effect's parameters. It checks the write order
 * over the mirrored positions and the read-back that reports only real changes. It also checks
 * which positions hide with the brush params and the script each panel button runs. Last, it
 * checks the update-notice step that moves the updater's result and label along.
 */
#include "TavrinParamsUi.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ParamPositions.h"

namespace {

using namespace tavrin;

TEST(ParamsUi, BrushBlockIsWrittenToTheFortyFourMirroredPositionsInBlockOrder) {
    BrushBlock block;
    block.size = 42.5f;
    block.tintMode = 2;
    block.minimumRoundness = 7.25f;
    std::vector<std::pair<int32_t, double>> writes;
    // The writer is called once per field in block order. Positions 18 to 62 are 45 positions, and
    // leaving out kParamDynamicsGroup gives the 44 writes.
    WriteBrushBlockToParams(block,
                            [&](int32_t position, double value) { writes.emplace_back(position, value); });
    ASSERT_EQ(writes.size(), 44u);
    // Size comes first, tint mode fifth and minimum roundness last.
    EXPECT_EQ(writes.front(), std::make_pair(int32_t{kParamSize}, 42.5));
    EXPECT_EQ(writes[4], std::make_pair(int32_t{kParamTintMode}, 2.0));
    EXPECT_EQ(writes.back(), std::make_pair(int32_t{kParamMinimumRoundness}, 7.25));
    std::map<int32_t, int> seen;
    for (const auto& [position, value] : writes) ++seen[position];
    for (int32_t position = 18; position <= 62; ++position) {
        EXPECT_EQ(seen[position], position == kParamDynamicsGroup ? 0 : 1) << position;
    }
}

TEST(ParamsUi, ParamsTakenIntoTheBlockReportOnlyRealChanges) {
    BrushBlock block;
    std::map<int32_t, double> params;
    // The defaults are written into the map, so reading them back must find nothing to change. A
    // position that was never written would read as 0, because the map's operator[] inserts a
    // zero.
    WriteBrushBlockToParams(block, [&](int32_t position, double value) { params[position] = value; });
    const auto read = [&](int32_t position) { return params[position]; };
    BrushBlock same = block;
    EXPECT_FALSE(TakeParamsIntoBrushBlock(same, read));
    EXPECT_EQ(same, block);
    // One float field and one integer field change. The next take reports true, and a repeat take
    // reports false because the block already holds those values.
    params[kParamHardness] = 12.5;     // a float field
    params[kParamCountControl] = 3.0;  // an integer field
    EXPECT_TRUE(TakeParamsIntoBrushBlock(same, read));
    EXPECT_FLOAT_EQ(same.hardness, 12.5f);
    EXPECT_EQ(same.countControl, 3);
    EXPECT_FALSE(TakeParamsIntoBrushBlock(same, read));
}

TEST(ParamsUi, HiddenBrushParamsKeepTheGroupEnd) {
    for (int32_t position = 1; position <= kEffectParamCount; ++position) {
        // Every position from 12 to 64 is hidden except 63, which stays shown.
        const bool hidden = position >= 12 && position <= 64 && position != 63;
        EXPECT_EQ(IsHiddenBrushParam(position), hidden) << position;
    }
}

TEST(ParamsUi, PanelButtonsRunTheirMenuCommands) {
    struct Row {
        int32_t position;
        const char* script;
        bool sync;
    };
    // Each script looks up the menu command by its panel file name and runs it only when found;
    // only the brush palette button also syncs the tool.
    const Row rows[] = {
        {kParamBrushPalette,
         "var commandNum = app.findMenuCommandId(\"Daubrix Brush Palette.jsxbin\");"
         "if(commandNum) app.executeCommand(commandNum);",
         true},
        {kParamSwatchesPalette,
         "var commandNum = app.findMenuCommandId(\"Daubrix Swatches Palette.jsxbin\");"
         "if(commandNum) app.executeCommand(commandNum);",
         false},
        {kParamLayerSelector,
         "var commandNum = app.findMenuCommandId(\"Daubrix Selector.jsxbin\");"
         "if(commandNum) app.executeCommand(commandNum);",
         false},
    };
    for (const Row& row : rows) {
        const PanelButton* button = FindPanelButton(row.position);
        ASSERT_NE(button, nullptr) << row.position;
        EXPECT_EQ(PanelScript(button->panelFile), row.script);
        EXPECT_EQ(button->syncTool, row.sync);
    }
    // Positions that are not panel buttons, such as reset and the P2S query, return null.
    EXPECT_EQ(FindPanelButton(kParamEffectReset), nullptr);
    EXPECT_EQ(FindPanelButton(kParamQueryP2S), nullptr);
}

TEST(ParamsUi, UpdateNoticeStates) {
    struct Case {
        const char* name;
        int32_t result;
        VersionInfo version;
        int32_t resultAfter;
        bool join;
        bool show;
        const char* label;
    };
    const char* kUnchanged = "Check for update";
    // Running and handled results pass through unchanged, with no join. A found result becomes
    // handled and joins the thread, and it shows a new label only for versions above 2.1.2: the
    // same version and older ones stay silent. A failed result joins and shows while keeping the
    // label. An idle result becomes handled with neither a join nor a notice.
    const Case cases[] = {
        {"running", kUpdaterRunning, {3, 0, 0}, kUpdaterRunning, false, false, kUnchanged},
        {"handled", kUpdaterHandled, {3, 0, 0}, kUpdaterHandled, false, false, kUnchanged},
        {"found same version", kUpdaterFound, {2, 1, 2}, kUpdaterHandled, true, false, kUnchanged},
        {"found older", kUpdaterFound, {2, 0, 9}, kUpdaterHandled, true, false, kUnchanged},
        {"found patch",
         kUpdaterFound,
         {2, 1, 3},
         kUpdaterHandled,
         true,
         true,
         "New version (2.1.3) available, click here to download"},
        {"found minor",
         kUpdaterFound,
         {2, 2, 0},
         kUpdaterHandled,
         true,
         true,
         "New version (2.2.0) available, click here to download"},
        {"found major",
         kUpdaterFound,
         {3, 0, 0},
         kUpdaterHandled,
         true,
         true,
         "New version (3.0.0) available, click here to download"},
        {"failed", kUpdaterFailed, {9, 9, 9}, kUpdaterHandled, true, true, kUnchanged},
        {"idle without a version", kUpdaterIdle, {0, 0, 0}, kUpdaterHandled, false, false, kUnchanged},
    };
    for (const Case& c : cases) {
        int32_t result = c.result;
        std::string label = kUnchanged;
        // The result is advanced in place, and the label is rewritten only when a newer version is
        // announced.
        const UpdateNoticeStep step = AdvanceUpdateNotice(result, c.version, label);
        EXPECT_EQ(result, c.resultAfter) << c.name;
        EXPECT_EQ(step.joinThread, c.join) << c.name;
        EXPECT_EQ(step.show, c.show) << c.name;
        EXPECT_EQ(label, c.label) << c.name;
    }
}

}  // namespace

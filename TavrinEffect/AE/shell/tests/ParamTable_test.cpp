// The effect's parameter table: its shape (count, IDs, positions, groups, names) and, through the
// hand-written golden list, every value the host receives for each definition.
#include "ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ParamDescription.h"
#include "ParamGolden.h"
#include "ParamText.h"

namespace tavrin {
namespace {

// The input layer holds position 0 and has no row, so 117 rows cover positions 1 to 117 and
// kNumParams is 118. Lookups outside that range return null.
TEST(ParamTable, HoldsTheEffectParametersAfterTheInputLayer) {
    EXPECT_EQ(kEffectParamTable.size(), 117u);
    EXPECT_EQ(kNumParams, 118);
    EXPECT_EQ(FindParamRow(kParamInputLayer), nullptr);
    EXPECT_EQ(FindParamRow(kNumParams), nullptr);
    EXPECT_EQ(FindParamRow(-1), nullptr);
    // Each lookup must return the row whose position matches, so rows can be found by position.
    for (int32_t position = 1; position <= kEffectParamCount; ++position) {
        ASSERT_NE(FindParamRow(position), nullptr) << position;
        EXPECT_EQ(FindParamRow(position)->position, position);
    }
}

// Projects find parameters by disk ID: two rows with one ID would swap their stored values.
TEST(ParamTable, DiskIdsAreUnique) {
    // The map records where each ID was first seen. A second emplace of the same ID returns false,
    // and its iterator points at the earlier position for the message.
    std::map<int32_t, int32_t> positionOfId;
    for (const ParamRow& row : kEffectParamTable) {
        const auto [it, fresh] = positionOfId.emplace(row.id, row.position);
        EXPECT_TRUE(fresh) << "ID " << row.id << " at positions " << it->second << " and " << row.position;
        EXPECT_GT(row.id, 0) << row.position;
    }
}

struct FixedRow {
    int32_t position;
    ParamType type;
    int32_t id;
    const char* name;
};

// Positions other subsystems and stored projects address directly.
TEST(ParamTable, FixedPositionsHoldTheirParameters) {
    const FixedRow cases[] = {
        {kParamPaintKeyframes, ParamType::ARBITRARY_DATA, 57, "Paint Keyframes"},
        {kParamFillKeyframes, ParamType::ARBITRARY_DATA, 112, "Fill Keyframes"},
        {kParamDrawMode, ParamType::POPUP, 7, "Draw Mode"},
        {kParamDrawOperation, ParamType::POPUP, 10, "Draw Operation"},
        {kParamGlimmetPass, ParamType::LAYER, 53, "Glimmet Pass"},
        {kParamGlimmetId, ParamType::LAYER, 54, "Glimmet ID"},
        {kParamLiveGlimmetLayer, ParamType::LAYER, 122, "Live Glimmet Layer"},
        {kParamEffectDataState, ParamType::ARBITRARY_DATA, 25, "Effect Data State"},
        {kParamFrameCacheMesser, ParamType::ARBITRARY_DATA, 62, " "},
        {kParamStrokeIdentifier, ParamType::NO_DATA, 71, "0"},
        {kParamEffectReset, ParamType::CHECKBOX, 120, "Effect reset"},
    };
    // Position numbers are listed apart from the named constants, so any change to a constant
    // shows up here. The order follows the cases above.
    const int32_t expectedPositions[] = {5, 6, 9, 10, 106, 107, 108, 114, 115, 116, 117};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FixedRow& c = cases[i];
        EXPECT_EQ(c.position, expectedPositions[i]) << c.name;
        // Dereferenced unchecked; the first test shows every position from 1 to 117 has a row.
        const ParamRow& row = *FindParamRow(c.position);
        EXPECT_EQ(row.type, c.type) << c.name;
        EXPECT_EQ(row.id, c.id) << c.name;
        EXPECT_STREQ(row.name, c.name) << c.position;
    }
}

TEST(ParamTable, HiddenParametersStayOutOfTheEffectWindow) {
    // Both rows must carry NO_ECW_UI; the frame cache row is also excluded from the
    // have-inputs-changed check.
    for (int32_t position : {kParamFrameCacheMesser, kParamStrokeIdentifier}) {
        EXPECT_TRUE(Has(FindParamRow(position)->uiFlags, UiFlag::NO_ECW_UI)) << position;
    }
    EXPECT_TRUE(
        Has(FindParamRow(kParamFrameCacheMesser)->flags, ParamFlag::EXCLUDE_FROM_HAVE_INPUTS_CHANGED));
}

// Exactly four arbitrary-data parameters; each callback is routed by its data ID and refcon.
TEST(ParamTable, ArbitraryDataRowsNameTheirHandlers) {
    struct ArbCase {
        int32_t position;
        ArbHandler makesDefault;
        ArbHandler refcon;
    };
    const ArbCase cases[] = {
        {kParamPaintKeyframes, ArbHandler::NONE, ArbHandler::KEYFRAME},
        {kParamFillKeyframes, ArbHandler::NONE, ArbHandler::KEYFRAME},
        {kParamEffectDataState, ArbHandler::STATE, ArbHandler::STATE},
        {kParamFrameCacheMesser, ArbHandler::STATE, ArbHandler::STATE},
    };
    // All four arbitrary-data rows are counted, so the cases below cover every one.
    const auto arbCount =
        std::count_if(kEffectParamTable.begin(), kEffectParamTable.end(),
                      [](const ParamRow& r) { return r.type == ParamType::ARBITRARY_DATA; });
    EXPECT_EQ(arbCount, 4);
    for (const ArbCase& c : cases) {
        // The description's data ID must equal the row's disk ID. Keyframe rows make no default,
        // while both state rows use the state handler for defaults and refcon.
        const ArbitraryDescription arb = DescribeParam(*FindParamRow(c.position)).arbitrary;
        EXPECT_EQ(arb.id, FindParamRow(c.position)->id) << c.position;
        EXPECT_EQ(arb.makesDefault, c.makesDefault) << c.position;
        EXPECT_EQ(arb.refcon, c.refcon) << c.position;
    }
}

// Group start position -> its end, as the effect window nests them.
std::map<int32_t, int32_t> GroupSpans() {
    // A stack of open group starts: each end closes the innermost open start and records the
    // start's position mapped to the end's.
    std::map<int32_t, int32_t> spans;
    std::vector<int32_t> open;
    for (const ParamRow& row : kEffectParamTable) {
        if (row.type == ParamType::GROUP_START) open.push_back(row.position);
        if (row.type != ParamType::GROUP_END) continue;
        // An end with no open start is reported and skipped, so the rest of the table is still
        // checked.
        if (open.empty()) {
            ADD_FAILURE() << "group end without start at " << row.position;
            continue;
        }
        spans[open.back()] = row.position;
        open.pop_back();
    }
    // Starts left on the stack were never closed.
    EXPECT_TRUE(open.empty()) << "unclosed groups";
    return spans;
}

TEST(ParamTable, GroupsNestAsTheEffectWindowShowsThem) {
    const std::map<int32_t, int32_t> expected = {
        {kParamBrushGroup, kParamBrushGroupEnd},
        {kParamDynamicsGroup, kParamDynamicsGroupEnd},
        {kParamOnionSkinGroup, kParamOnionSkinGroupEnd},
        {kParamPastFramesGroup, kParamPastFramesGroupEnd},
        {kParamFutureFramesGroup, kParamFutureFramesGroupEnd},
        {kParamCurrentFrameGroup, kParamCurrentFrameGroupEnd},
        {kParamAdvancedGroup, kParamAdvancedGroupEnd},
        {kParamStrokeSettingsGroup, kParamStrokeSettingsGroupEnd},
        {kParamUtilitiesGroup, kParamUtilitiesGroupEnd},
    };
    EXPECT_EQ(GroupSpans(), expected);
    EXPECT_EQ(kParamBrushGroupEnd, 65);
    EXPECT_EQ(kParamUtilitiesGroupEnd, 113);
}

// Names repeat across groups ("Tint", "Frames"), never within one group, and fit the host's field.
TEST(ParamTable, NamesFitAndAreUniqueWithinTheirGroup) {
    // One name set per open group, starting with the top level. A group start's name goes into its
    // parent's set before its own set opens. A group end must have an empty name and closes the
    // set without adding to it.
    std::vector<std::set<std::string>> scopes(1);
    for (const ParamRow& row : kEffectParamTable) {
        // The length limit applies to every row, group ends included.
        EXPECT_LE(std::strlen(row.name), size_t(kMaxParamNameLength)) << row.position;
        if (row.type == ParamType::GROUP_END) {
            EXPECT_STREQ(row.name, "") << row.position;
            scopes.pop_back();
            continue;
        }
        EXPECT_TRUE(scopes.back().insert(row.name).second)
            << "\"" << row.name << "\" twice, at " << row.position;
        if (row.type == ParamType::GROUP_START) scopes.emplace_back();
    }
}

// The rest of the system and the user find these by their names alone.
TEST(ParamTable, RoleNamesAreUniqueAcrossTheTable) {
    for (const char* name : {kNameGlimmetPass, kNameGlimmetId, kNameLiveGlimmetLayer, kNamePaintKeyframes,
                             kNameFillKeyframes, kNameEffectDataState, kNameEffectReset}) {
        // Counts exact name matches over the whole table, across all groups.
        const auto count = std::count_if(kEffectParamTable.begin(), kEffectParamTable.end(),
                                         [&](const ParamRow& r) { return std::strcmp(r.name, name) == 0; });
        EXPECT_EQ(count, 1) << name;
    }
}

// A default outside its own range is clamped or refused by the host; a popup default past its choices
// selects nothing. "Frame Step" alone declares a default below its minimum, on purpose (the host holds
// its value at 1).
TEST(ParamTable, DefaultsLieWithinTheirRanges) {
    // For sliders, the default must lie within the valid range, except Frame Step, whose default
    // is exactly one below its minimum. The slider range must be non-empty and inside the valid
    // range.
    for (const ParamRow& row : kEffectParamTable) {
        if (row.type == ParamType::FLOAT_SLIDER || row.type == ParamType::SLIDER) {
            if (row.position == tavrin::kParamOnionFrameStep) {
                EXPECT_EQ(row.defaultValue, row.valid.min - 1) << row.name;
            } else {
                EXPECT_LE(row.valid.min, row.defaultValue) << row.position << " " << row.name;
            }
            EXPECT_GE(row.valid.max, row.defaultValue) << row.position << " " << row.name;
            EXPECT_LE(row.valid.min, row.slider.min) << row.position;
            EXPECT_GE(row.valid.max, row.slider.max) << row.position;
            EXPECT_LT(row.slider.min, row.slider.max) << row.position;
        }
        if (row.type == ParamType::POPUP) {
            EXPECT_GE(row.defaultValue, 1) << row.position;
            EXPECT_LE(row.defaultValue, row.numChoices) << row.position;
            // Named choices are one more than the '|' separators, so "A|B|C" gives 3; an empty
            // string still counts as 1.
            const auto named = 1 + std::count(row.choices, row.choices + std::strlen(row.choices), '|');
            EXPECT_LE(named, row.numChoices) << row.position;
        }
    }
}

// The glue copies a description into a zeroed definition; a stray value in another type's block
// would land in the union and corrupt the definition.
TEST(ParamDescription, FillsOnlyTheBlockOfItsType) {
    // A default-built description is the all-zero reference. Only the block matching the row's
    // type may differ from it, so a row whose own block is all zero would also fail.
    const ParamDescription zero;
    for (const ParamRow& row : kEffectParamTable) {
        const ParamDescription d = DescribeParam(row);
        const ParamType t = row.type;
        EXPECT_EQ(t == ParamType::FLOAT_SLIDER, !(d.floatSlider == zero.floatSlider)) << row.position;
        EXPECT_EQ(t == ParamType::SLIDER, !(d.slider == zero.slider)) << row.position;
        EXPECT_EQ(t == ParamType::POPUP, !(d.popup == zero.popup)) << row.position;
        EXPECT_EQ(t == ParamType::CHECKBOX, !(d.checkbox == zero.checkbox)) << row.position;
        EXPECT_EQ(t == ParamType::COLOR, !(d.color == zero.color)) << row.position;
        EXPECT_EQ(t == ParamType::LAYER, !(d.layer == zero.layer)) << row.position;
        EXPECT_EQ(t == ParamType::BUTTON, !(d.button == zero.button)) << row.position;
        EXPECT_EQ(t == ParamType::ARBITRARY_DATA, !(d.arbitrary == zero.arbitrary)) << row.position;
    }
}

TEST(ParamDescription, MatchesTheHandWrittenGoldenList) {
    // Golden lines are compared in table order; the sizes must match first so the index stays in
    // range.
    const std::vector<std::string> golden = ReadParamGoldenLines();
    ASSERT_EQ(golden.size(), kEffectParamTable.size()) << "golden list " << kParamGoldenPath;
    for (size_t i = 0; i < golden.size(); ++i) {
        const ParamRow& row = kEffectParamTable[i];
        const std::string actual = FormatParamDescription(row.position, DescribeParam(row));
        EXPECT_EQ(actual, golden[i]) << "\n  expected: " << golden[i] << "\n  actual:   " << actual;
    }
}

TEST(ParamText, NamesFlagSetsInDeclarationOrder) {
    // NONE prints as "-". Set flags are joined with '+' in declaration order, not in the order
    // they were combined, so INVISIBLE|TOPIC prints as TOPIC+INVISIBLE.
    EXPECT_EQ(UiFlagNames(UiFlag::NONE), "-");
    EXPECT_EQ(UiFlagNames(UiFlag::INVISIBLE | UiFlag::TOPIC), "TOPIC+INVISIBLE");
    EXPECT_EQ(ParamFlagNames(ParamFlag::SUPERVISE | ParamFlag::CANNOT_TIME_VARY),
              "CANNOT_TIME_VARY+SUPERVISE");
    EXPECT_STREQ(ParamTypeName(ParamType::ARBITRARY_DATA), "ARBITRARY_DATA");
}

}  // namespace
}  // namespace tavrin

// The brush value table and the brush parameter record: the table's shape against the effect's
// parameter table, the defaults of a new record, and the stored words of a block.
#include "BrushValues.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "BrushParams.h"
#include "ParamNames.h"

namespace tavrin {
namespace {

// Row i must carry value i, so a row's place in the table is its value's number. The 44 rows fix
// how many words a block has.
TEST(BrushValueTable, RowsFollowTheBlockFieldOrder) {
    ASSERT_EQ(kBrushValueTable.size(), 44u);
    for (int32_t i = 0; i < kBrushValueCount; ++i) {
        EXPECT_EQ(int32_t(kBrushValueTable[i].value), i) << kBrushValueTable[i].field;
    }
    EXPECT_STREQ(BrushValueRowOf(BrushValue::size).field, "size");
    EXPECT_STREQ(BrushValueRowOf(BrushValue::tintMode).field, "tintMode");
    EXPECT_STREQ(BrushValueRowOf(BrushValue::minimumRoundness).field, "minimumRoundness");
}

// Two rows with one key or one parameter would let one panel value overwrite another.
TEST(BrushValueTable, KeysFieldsAndParametersAreUnique) {
    // Position is the row's effect parameter index. A repeated one means two rows write the same
    // parameter.
    std::set<std::string> keys, fields;
    std::set<int32_t> positions;
    for (const BrushValueRow& row : kBrushValueTable) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        EXPECT_TRUE(fields.insert(row.field).second) << row.field;
        EXPECT_TRUE(positions.insert(row.position).second) << row.field;
    }
    // The panel's main keys must share neither a key nor a parameter position with any brush row.
    for (const PanelMainKey& main : kPanelMainKeys) {
        EXPECT_FALSE(keys.count(main.key)) << main.key;
        EXPECT_FALSE(positions.count(main.position)) << main.key;
    }
}

TEST(BrushValueTable, KeysCarryThePanelSectionPrefixes) {
    const char* prefixes[] = {"BrushTipShape_", "ShapeDynamics_", "Scattering_", "Transfer_",
                              "ColorDynamics_"};
    for (const BrushValueRow& row : kBrushValueTable) {
        const std::string key = row.key;
        bool known = false;
        // rfind(prefix, 0) == 0 is a starts-with test: only a match at index 0 counts.
        for (const char* prefix : prefixes) known = known || key.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << key;
    }
    for (const PanelMainKey& main : kPanelMainKeys) EXPECT_EQ(std::string(main.key).rfind("Main_", 0), 0u);
}

// Popups and checkboxes hold item numbers and 0/1: they must be stored as integers; dynamics
// popups read control words, the tint mode its own words, everything else plain integers.
TEST(BrushValueTable, TypesAndConversionsMatchTheParameters) {
    for (const BrushValueRow& row : kBrushValueTable) {
        const ParamRow* param = FindParamRow(row.position);
        ASSERT_NE(param, nullptr) << row.field;
        // Every row's parameter must be a popup, a checkbox or a float slider; only the first two
        // force INT storage.
        const bool choice = param->type == ParamType::POPUP || param->type == ParamType::CHECKBOX;
        EXPECT_TRUE(choice || param->type == ParamType::FLOAT_SLIDER) << row.field;
        if (choice) {
            EXPECT_EQ(row.type, BrushValueType::INT) << row.field;
        }
        // The choices text is compared by content with strcmp, so a copy of the dynamics list with
        // another address still counts.
        const bool dynamics =
            param->choices != nullptr && std::strcmp(param->choices, kChoicesDynamicsControl) == 0;
        const bool tintMode = row.position == kParamTintMode;
        // The dynamics control list takes precedence; the tint mode parameter gets TINT; every
        // other row, sliders included, gets INT.
        const BrushKeyConversion expected =
            dynamics ? BrushKeyConversion::CONTROL
                     : (tintMode ? BrushKeyConversion::TINT : BrushKeyConversion::INT);
        EXPECT_EQ(row.conversion, expected) << row.field;
        // Each row has exactly one member pointer, the one matching its type: the float member
        // only for FLOAT, the int member only for INT.
        EXPECT_EQ(row.type == BrushValueType::FLOAT, row.floatMember != nullptr) << row.field;
        EXPECT_EQ(row.type == BrushValueType::INT, row.intMember != nullptr) << row.field;
    }
}

// A fresh record restored into the parameters must not change them, and no default may be one
// that the parameter refuses.
TEST(BrushValueTable, DefaultsLieInRangeAndNewRecordsMatchTheParameterDefaults) {
    for (const BrushValueRow& row : kBrushValueTable) {
        // Both defaults must lie in the parameter's range, but only recordDefault must equal the
        // parameter's own default; replyDefault is free within the range.
        const ValueRange range = BrushValueRange(row);
        EXPECT_LE(range.min, row.recordDefault) << row.field;
        EXPECT_GE(range.max, row.recordDefault) << row.field;
        EXPECT_LE(range.min, row.replyDefault) << row.field;
        EXPECT_GE(range.max, row.replyDefault) << row.field;
        EXPECT_EQ(row.recordDefault, FindParamRow(row.position)->defaultValue) << row.field;
    }
}

TEST(BrushValueTable, RangesComeFromTheParameterKind) {
    struct Case {
        BrushValue value;
        double min, max;
    };
    // Ranges are checked by exact equality, so spacing's lower end must be exactly the double 0.1.
    // The count row checks an integer range of 1 to 16.
    const Case cases[] = {
        {BrushValue::size, 1, 1000},         {BrushValue::spacing, 0.1, 100},
        {BrushValue::sizeControl, 1, 12},    {BrushValue::tintMode, 1, 3},
        {BrushValue::flipX, 0, 1},           {BrushValue::count, 1, 16},
        {BrushValue::scatterAlong, 0, 1000},
    };
    for (const Case& c : cases) {
        const ValueRange range = BrushValueRange(BrushValueRowOf(c.value));
        EXPECT_EQ(range.min, c.min) << BrushValueRowOf(c.value).field;
        EXPECT_EQ(range.max, c.max) << BrushValueRowOf(c.value).field;
    }
}

TEST(BrushValueTable, ReplyOrderAppliesEveryValueOnceStartingWithSize) {
    std::set<int32_t> seen;
    // A value listed twice fails its insert; the size of 44 then shows that none is missing.
    for (BrushValue value : kBrushReplyOrder)
        EXPECT_TRUE(seen.insert(int32_t(value)).second) << int32_t(value);
    EXPECT_EQ(seen.size(), 44u);
    EXPECT_EQ(kBrushReplyOrder.front(), BrushValue::size);
    EXPECT_EQ(kBrushReplyOrder.back(), BrushValue::minimumOpacity);
}

// A new record and an empty panel reply disagree on purpose: size 30 against 66, fades 10
// against 1.
TEST(BrushParams, NewRecordHoldsTheSameDefaultsInAllThreeBlocks) {
    const BrushParams brush;
    EXPECT_EQ(brush.uid, 0u);
    EXPECT_EQ(brush.source, 0);
    EXPECT_EQ(brush.kind, 1);
    EXPECT_TRUE(brush.name.empty());
    // Every block must equal block 0, so checking block 0's fields covers all three slots.
    for (const BrushBlock& block : brush.blocks) {
        EXPECT_EQ(block, brush.blocks[0]);
        EXPECT_EQ(block.size, 30.0f);
        EXPECT_EQ(block.hardness, 66.0f);
        EXPECT_EQ(block.tintMode, 3);
        EXPECT_EQ(block.sizeControl, 2);
        EXPECT_EQ(block.minimumCount, 1);
        for (int32_t fade : {block.sizeFade, block.angleFade, block.opacityFade, block.scatterFade,
                             block.countFade, block.roundnessFade}) {
            EXPECT_EQ(fade, 10);
        }
    }
    // The same two values as read from an empty panel reply: size 66 instead of 30, fade 1 instead
    // of 10.
    EXPECT_EQ(BrushValueRowOf(BrushValue::size).replyDefault, 66);
    EXPECT_EQ(BrushValueRowOf(BrushValue::sizeFade).replyDefault, 1);
}

TEST(BrushParams, CopiesAsAWholeNameIncluded) {
    BrushParams brush;
    brush.uid = 42;
    brush.name = "tips/chalk.png";
    brush.blocks[kBrushSlotGlue].angle = 12.5f;
    BrushParams copy = brush;
    EXPECT_EQ(copy, brush);
    // Changing the copy's glue block after copying must make the two unequal: the copy holds its
    // own blocks and does not share them with the original.
    copy.blocks[kBrushSlotGlue].angle = 0;
    EXPECT_NE(copy, brush);
}

TEST(BrushValueAccess, IntegerFieldsTruncateTowardZeroAndFloatFieldsKeepFractions) {
    struct Case {
        BrushValue value;
        double in;
        double out;
    };
    // Integer fields truncate toward zero (45.9 gives 45, -3.7 gives -3), saturate outside the
    // int32 range, and turn NaN into 0. Float fields return the fraction unchanged.
    const Case cases[] = {
        {BrushValue::sizeFade, 45.9, 45},
        {BrushValue::sizeFade, -3.7, -3},
        {BrushValue::count, 1e12, std::numeric_limits<int32_t>::max()},
        {BrushValue::count, -1e12, std::numeric_limits<int32_t>::min()},
        {BrushValue::count, std::nan(""), 0},
        {BrushValue::size, 45.5, 45.5},
        {BrushValue::angle, -3.25, -3.25},
    };
    for (const Case& c : cases) {
        BrushBlock block;
        SetBrushValue(block, c.value, c.in);
        EXPECT_EQ(GetBrushValue(block, c.value), c.out) << BrushValueRowOf(c.value).field << " " << c.in;
    }
}

// Stored words are the float's bits or the integer's two's complement, at word = field index.
TEST(BrushValueAccess, WordsAreTheFieldBitsAtTheFieldIndex) {
    BrushBlock block;
    block.hardness = 0.5f;
    block.tintMode = -2;
    // 0.5f has the IEEE-754 bits 0x3F000000, and -2 in two's complement is 0xFFFFFFFE.
    EXPECT_EQ(GetBrushWord(block, BrushValue::hardness), 0x3F000000u);
    EXPECT_EQ(GetBrushWord(block, BrushValue::tintMode), 0xFFFFFFFEu);
    unsigned char raw[kBrushBlockBytes];
    std::memcpy(raw, &block, sizeof raw);
    uint32_t word = 0;
    // The block's raw bytes hold each value as a 4-byte word at byte offset 4 × value number. The
    // flattened records rely on that layout.
    std::memcpy(&word, raw + 4 * int32_t(BrushValue::tintMode), 4);
    EXPECT_EQ(word, 0xFFFFFFFEu);

    BrushBlock copy;
    // Writing every row's word into a default block must rebuild the source block exactly, with no
    // field left over.
    for (const BrushValueRow& row : kBrushValueTable)
        SetBrushWord(copy, row.value, GetBrushWord(block, row.value));
    EXPECT_EQ(copy, block);
}

struct TextCase {
    BrushKeyConversion conversion;
    const char* text;
    int32_t number;
};

// The panel's texts as its keys deliver them: atoi for numbers, exact words for the popups.
TEST(BrushKeyConversion, TextsBecomeTheNumbersThePanelMeans) {
    // INT reads like atoi: leading blanks and a sign are skipped, trailing text is ignored, "- 5"
    // gives 0, and overflow saturates. CONTROL matches exact, case-sensitive names: empty, unknown
    // or numeric text gives 1, and both "Pressure" and "Pen Pressure" give 2. TINT turns empty
    // text into 3, the same as "Tint All", while a lowercase "tint white" matches nothing and
    // gives 1.
    const TextCase cases[] = {
        {BrushKeyConversion::INT, "45.9", 45},
        {BrushKeyConversion::INT, "-3", -3},
        {BrushKeyConversion::INT, " \t+12px", 12},
        {BrushKeyConversion::INT, "abc", 0},
        {BrushKeyConversion::INT, "", 0},
        {BrushKeyConversion::INT, "- 5", 0},
        {BrushKeyConversion::INT, "99999999999999999999", std::numeric_limits<int32_t>::max()},
        {BrushKeyConversion::INT, "-99999999999999999999", std::numeric_limits<int32_t>::min()},
        {BrushKeyConversion::CONTROL, "", 1},
        {BrushKeyConversion::CONTROL, "None", 1},
        {BrushKeyConversion::CONTROL, "Pressure", 2},
        {BrushKeyConversion::CONTROL, "Pen Pressure", 2},
        {BrushKeyConversion::CONTROL, "pressure", 1},  // case counts
        {BrushKeyConversion::CONTROL, "Inverted Pen Pressure", 3},
        {BrushKeyConversion::CONTROL, "Tilt", 4},
        {BrushKeyConversion::CONTROL, "Inverted Tilt", 5},
        {BrushKeyConversion::CONTROL, "Velocity", 6},
        {BrushKeyConversion::CONTROL, "Inverted Velocity", 7},
        {BrushKeyConversion::CONTROL, "Direction", 8},
        {BrushKeyConversion::CONTROL, "Inverted Direction", 9},
        {BrushKeyConversion::CONTROL, "Fade In", 10},
        {BrushKeyConversion::CONTROL, "Fade Out", 11},
        {BrushKeyConversion::CONTROL, "Fade Loop", 12},
        {BrushKeyConversion::CONTROL, "2", 1},
        {BrushKeyConversion::TINT, "", 3},
        {BrushKeyConversion::TINT, "Tint All", 3},
        {BrushKeyConversion::TINT, "Tint White", 2},
        {BrushKeyConversion::TINT, "Tint Black", 1},
        {BrushKeyConversion::TINT, "tint white", 1},
    };
    for (const TextCase& c : cases) {
        // The failure message shows the conversion's number and the quoted text, so that empty or
        // blank inputs can be told apart.
        EXPECT_EQ(ConvertBrushKeyText(c.conversion, c.text), c.number)
            << int(c.conversion) << " '" << c.text << "'";
    }
}

}  // namespace
}  // namespace tavrin

// The panel's reply read as JSON and turned into parameter writes.
#include "PanelReply.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace tavrin;

// A reply that is not accepted fails the calling test, but the reply is still returned so the test
// can go on.
PanelReply Read(std::string_view text) {
    PanelReply reply;
    EXPECT_TRUE(reply.Read(text)) << text;
    return reply;
}

// The value the plan writes into a parameter, or nothing.
std::optional<double> Written(const PanelReplyPlan& plan, int32_t position) {
    // Returns the first write aimed at that position.
    for (const PanelParamWrite& write : plan.writes)
        if (write.position == position) return write.value;
    return std::nullopt;
}

TEST(PanelReplyTest, NoObjectIsNoReply) {
    // Only a JSON object is accepted: the wrong-case "Null", bare numbers, strings and arrays are
    // all refused, and a refused read leaves no keys behind.
    for (const char* text : {"", "undefined", "Null", "null", "42", "\"text\"", "[1,2]"}) {
        PanelReply reply;
        EXPECT_FALSE(reply.Read(text)) << text;
        EXPECT_FALSE(reply.Has(kPanelKeyOpacity));
    }
}

// The old key search cut a value at its first comma or parenthesis and dropped its quotes.
TEST(PanelReplyTest, FileNamesKeepCommasParenthesesAndQuotes) {
    // The JSON escapes the quotes around 2, and the reader must give them back unescaped, together
    // with the comma and parentheses.
    const PanelReply reply =
        Read(R"({"Main_Filename": "/brushes/a, b (old)/tip \"2\".png", "Main_Opacity": 50})");
    EXPECT_EQ(reply.Text(kPanelKeyFilename), "/brushes/a, b (old)/tip \"2\".png");
    const PanelReplyPlan plan = PlanPanelReply(reply);
    EXPECT_EQ(plan.brushFile, "/brushes/a, b (old)/tip \"2\".png");
    EXPECT_TRUE(plan.loadBrushFile);
}

TEST(PanelReplyTest, NumbersKeepTheirFractionWhereTheParameterDoes) {
    struct Case {
        const char* value;
        BrushValue brushValue;
        double expected;
    };
    // Numbers and numeric text both count: letters and "inf" give 0, while "12px" keeps its
    // leading 12. Values are clamped into the parameter's range, so 100000 becomes 1000, -5
    // becomes 1 and a count of 99 becomes 16. A checkbox takes any true or nonzero value as 1.
    const Case cases[] = {
        {"45.9", BrushValue::angle, 45.9},      // float slider, float field
        {"\"45.9\"", BrushValue::angle, 45.9},  // the same number as text
        {"\"-3\"", BrushValue::angle, -3},     {"\"abc\"", BrushValue::angle, 0},  // letters
        {"\"inf\"", BrushValue::angle, 0},     {"\"12px\"", BrushValue::size, 12},
        {"7.8", BrushValue::count, 7},       // integer field: truncated
        {"7.8", BrushValue::sizeFade, 7},    // integer field on a float slider
        {"100000", BrushValue::size, 1000},  // clamped to the valid range
        {"-5", BrushValue::size, 1},           {"99", BrushValue::count, 16},
        {"true", BrushValue::flipX, 1},  // a checkbox
        {"5", BrushValue::flipX, 1},
    };
    for (const Case& c : cases) {
        const BrushValueRow& row = BrushValueRowOf(c.brushValue);
        // A size is always included, because a reply without one sets every brush value to its
        // reply default instead of reading the value under test.
        const std::string text =
            std::string(R"({"BrushTipShape_Size": 30, ")") + row.key + "\": " + c.value + "}";
        const PanelReplyPlan plan = PlanPanelReply(Read(text));
        // Stops this case before the optional is dereferenced on the next line.
        ASSERT_TRUE(Written(plan, row.position)) << text;
        EXPECT_DOUBLE_EQ(*Written(plan, row.position), c.expected) << text;
    }
}

TEST(PanelReplyTest, WordsOfThePopups) {
    // Popup words map to 1-based choice numbers: "Pen Pressure" gives 2, while lower-case
    // "pressure" ends at 1, the same value an absent popup gets.
    const PanelReply reply = Read(R"({"BrushTipShape_Size": 30, "ShapeDynamics_SizeControl": "Pen Pressure",
        "ShapeDynamics_AngleControl": "pressure", "Transfer_OpacityControl": "Fade Loop",
        "ColorDynamics_TintMode": "Tint White"})");
    const PanelReplyPlan plan = PlanPanelReply(reply);
    EXPECT_EQ(Written(plan, kParamSizeControl), 2);
    EXPECT_EQ(Written(plan, kParamAngleControl), 1) << "words match with their letter case";
    EXPECT_EQ(Written(plan, kParamOpacityControl), 12);
    EXPECT_EQ(Written(plan, kParamTintMode), 2);
    EXPECT_EQ(Written(plan, kParamScatterControl), 1) << "absent: None";
}

TEST(PanelReplyTest, OpacityWithoutATipIsAPartialReply) {
    // Opacity with no tip values makes the plan partial. The empty flow string is skipped, and
    // opacity is not a brush value row, so its write carries no row.
    const PanelReplyPlan plan = PlanPanelReply(Read(R"({"Main_Opacity": "40", "Main_Flow": ""})"));
    EXPECT_TRUE(plan.partial);
    ASSERT_EQ(plan.writes.size(), 1u) << "only the opacity; an empty flow is not applied";
    EXPECT_EQ(plan.writes[0].position, kParamOpacity);
    EXPECT_EQ(plan.writes[0].value, 40);
    EXPECT_EQ(plan.writes[0].brushValue, nullptr);
}

TEST(PanelReplyTest, AReplyWithoutSizeSetsEveryValueToItsReplyDefault) {
    // A reply with flow but no size is not partial. Flow is written first, then every brush value
    // in reply order at its reply default; for size that default is 66.
    const PanelReplyPlan plan = PlanPanelReply(Read(R"({"Main_Flow": 70})"));
    EXPECT_FALSE(plan.partial);
    ASSERT_EQ(plan.writes.size(), 1u + kBrushValueCount);
    EXPECT_EQ(plan.writes[0].position, kParamFlow);
    for (size_t i = 0; i < kBrushReplyOrder.size(); ++i) {
        const PanelParamWrite& write = plan.writes[i + 1];
        ASSERT_EQ(write.brushValue, &BrushValueRowOf(kBrushReplyOrder[i])) << "reply order";
        EXPECT_EQ(write.value, write.brushValue->replyDefault) << write.brushValue->key;
    }
    EXPECT_EQ(Written(plan, kParamSize), 66);
}

TEST(PanelReplyTest, WhichFilesAreLoaded) {
    struct Case {
        const char* reply;
        bool load;
    };
    const Case cases[] = {
        {R"({"Main_Filename": "/b/tip.png"})", true},
        {R"({"Main_Filename": "/b/tip.png", "Hidden_Parametric": 1})", false},
        {R"({"Main_Filename": "/b/tip.png", "BrushTipShape_Parametric": "1"})", false},
        {R"({"Main_Filename": "/b/tip.png", "Hidden_Parametric": 0})", true},
        {R"({"Main_Filename": "/b/00default_round.png"})", false},
        {R"({"Main_Filename": ""})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanPanelReply(Read(c.reply)).loadBrushFile, c.load) << c.reply;
}

}  // namespace

// Which operation a press performs: every modifier chord with a brush tool and with the fill tool.
#include "TavrinMouseOperation.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Op = MouseOperation;

// Only the three flags are set; every other field keeps UIModifiers' default.
UIModifiers Chord(bool ctrl, bool alt, bool shift) {
    UIModifiers m;
    m.commandOrControl = ctrl;
    m.option = alt;
    m.shift = shift;
    return m;
}

// One row for each of the eight Ctrl/Alt/Shift chords, checked against both tools with new-brush
// mode off; kNone marks a chord the fill tool ignores.
TEST(TavrinMouseOperation, ModifierChordsWithBrushAndFillTools) {
    struct Case {
        bool ctrl, alt, shift;
        Op brush;  // "Draw Mode" 1, "Draw Operation" 1
        Op fill;   // "Draw Mode" 4, "Draw Operation" 8
    };
    // For a brush, Ctrl+Shift and Ctrl+Alt fall back to a plain stroke, while Ctrl+Alt+Shift gives
    // a new brush on both tools.
    const Case cases[] = {
        {false, false, false, Op::opStroke, Op::opFill},
        {false, false, true, Op::opCapture, Op::opFillTolerance},
        {false, true, false, Op::opEyedropper, Op::opEyedropper},
        {false, true, true, Op::opCloneSource, Op::kNone},
        {true, false, false, Op::opResize, Op::kNone},
        {true, false, true, Op::opStroke, Op::kNone},
        {true, true, false, Op::opStroke, Op::kNone},
        {true, true, true, Op::opNewBrush, Op::opNewBrush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << c.ctrl << " alt " << c.alt << " shift " << c.shift);
        const UIModifiers m = Chord(c.ctrl, c.alt, c.shift);
        EXPECT_EQ(TellMouseOperation(1, 1, false, m), c.brush);
        EXPECT_EQ(TellMouseOperation(4, 8, false, m), c.fill);
    }
}

// With the third argument true every press becomes a new brush except the fill tool's plain and
// Shift presses, which keep fill and fill tolerance; Alt on the fill tool still gives a new brush.
TEST(TavrinMouseOperation, NewBrushModeTakesEveryPressButThePlainFillTool) {
    EXPECT_EQ(TellMouseOperation(1, 1, true, Chord(false, false, false)), Op::opNewBrush);
    EXPECT_EQ(TellMouseOperation(1, 2, true, Chord(true, false, false)), Op::opNewBrush);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, false, false)), Op::opFill);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, false, true)), Op::opFillTolerance);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, true, false)), Op::opNewBrush);
}

// The fill tool needs both values: mode 4 with another operation, or operation 8 with another
// mode, is a brush tool and keeps the brush chords, so 1,8 plain is a stroke and 3,2 with Shift a
// capture.
TEST(TavrinMouseOperation, OnlyDrawMode4WithOperation8IsTheFillTool) {
    EXPECT_TRUE(IsFillTool(4, 8));
    EXPECT_FALSE(IsFillTool(1, 8));
    EXPECT_FALSE(IsFillTool(4, 1));
    EXPECT_EQ(TellMouseOperation(1, 8, false, Chord(false, false, false)), Op::opStroke);
    EXPECT_EQ(TellMouseOperation(3, 2, false, Chord(false, false, true)), Op::opCapture);
}

}  // namespace
}  // namespace tavrin

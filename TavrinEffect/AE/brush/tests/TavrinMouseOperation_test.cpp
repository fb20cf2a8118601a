// Which operation a press performs: every modifier chord with a brush tool and with the fill tool.
#include "TavrinMouseOperation.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Op = MouseOperation;

UIModifiers Chord(bool ctrl, bool alt, bool shift) {
    UIModifiers m;
    m.commandOrControl = ctrl;
    m.option = alt;
    m.shift = shift;
    return m;
}

TEST(TavrinMouseOperation, ModifierChordsWithBrushAndFillTools) {
    struct Case {
        bool ctrl, alt, shift;
        Op brush;  // "Draw Mode" 1, "Draw Operation" 1
        Op fill;   // "Draw Mode" 4, "Draw Operation" 8
    };
    const Case cases[] = {
        {false, false, false, Op::kStroke, Op::kFill},
        {false, false, true, Op::kCapture, Op::kFillTolerance},
        {false, true, false, Op::kEyedropper, Op::kEyedropper},
        {false, true, true, Op::kCloneSource, Op::kNone},
        {true, false, false, Op::kResize, Op::kNone},
        {true, false, true, Op::kStroke, Op::kNone},
        {true, true, false, Op::kStroke, Op::kNone},
        {true, true, true, Op::kNewBrush, Op::kNewBrush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << c.ctrl << " alt " << c.alt << " shift " << c.shift);
        const UIModifiers m = Chord(c.ctrl, c.alt, c.shift);
        EXPECT_EQ(TellMouseOperation(1, 1, false, m), c.brush);
        EXPECT_EQ(TellMouseOperation(4, 8, false, m), c.fill);
    }
}

TEST(TavrinMouseOperation, NewBrushModeTakesEveryPressButThePlainFillTool) {
    EXPECT_EQ(TellMouseOperation(1, 1, true, Chord(false, false, false)), Op::kNewBrush);
    EXPECT_EQ(TellMouseOperation(1, 2, true, Chord(true, false, false)), Op::kNewBrush);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, false, false)), Op::kFill);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, false, true)), Op::kFillTolerance);
    EXPECT_EQ(TellMouseOperation(4, 8, true, Chord(false, true, false)), Op::kNewBrush);
}

TEST(TavrinMouseOperation, OnlyDrawMode4WithOperation8IsTheFillTool) {
    EXPECT_TRUE(IsFillTool(4, 8));
    EXPECT_FALSE(IsFillTool(1, 8));
    EXPECT_FALSE(IsFillTool(4, 1));
    EXPECT_EQ(TellMouseOperation(1, 8, false, Chord(false, false, false)), Op::kStroke);
    EXPECT_EQ(TellMouseOperation(3, 2, false, Chord(false, false, true)), Op::kCapture);
}

}  // namespace
}  // namespace tavrin

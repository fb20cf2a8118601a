/*
 * Tests check the OX_Draw helpers and OXLD_GraphicPortBitmap against FakeDrawbot, which records
 * each drawing operation as a name, up to four numbers a to d and a colour, and counts the
 * objects, handles and suites it has handed out. DrawTest builds draw-event UIeventData with
 * OX_AeEffectInitUIdata in SetUp and ends it in TearDown, requiring every count back at zero.
 * Rects are given as top, left, bottom, right. The tests cover fill and frame geometry on pixel
 * edges and centres, ellipse segment counts, row shading, text size and placement, BGRA image
 * bytes, clipped world-to-bitmap copies, and inclusive rect tests.
 */
#include "ui/OX_Draw.h"

#include <gtest/gtest.h>

#include <memory>

#include "FakeDrawbot.h"
#include "ui/OXLD_GraphicPortBitmap.h"

namespace {

// Event data in the middle of a draw event on the fake suites.
class DrawTest : public ::testing::Test {
  protected:
    // The basic suite pointer is set before the init call so that the UI data is built on the
    // fake's suites.
    void SetUp() override {
        m_in.pica_basicP = m_fake.Basic();
        m_extra.contextH = &m_contextPtr;
        m_extra.e_type = PF_Event_DRAW;
        OX_AeEffectInitUIdata(&m_in, &m_out, &m_extra, &m_setup, &m_data);
        // An ASSERT in SetUp stops the test when init did not produce draw-event data.
        ASSERT_EQ(m_data.kind, kUIEventDraw);
    }
    // Ending the UI data must release every object, handle and suite, so all three counts return
    // to zero.
    void TearDown() override {
        OX_AeEffectEndUIdata(&m_in, &m_out, &m_extra, &m_data);
        EXPECT_EQ(m_fake.objectsAlive, 0);
        EXPECT_EQ(m_fake.handlesAlive, 0);
        EXPECT_EQ(m_fake.suitesHeld, 0);
    }
    // Keeps the recorded operations with the given name in the order they were issued.
    std::vector<FakeDrawbot::Op> Ops(const char* what) const {
        std::vector<FakeDrawbot::Op> out;
        for (const auto& op : m_fake.ops)
            if (op.what == what) out.push_back(op);
        return out;
    }

    FakeDrawbot m_fake;
    PF_Context m_context{0, PF_Window_EFFECT, 0, nullptr};
    PF_Context* m_contextPtr = &m_context;
    PF_InData m_in{};
    PF_OutData m_out{};
    PF_EventExtra m_extra{};
    UIGlobalSetupData m_setup{};
    UIeventData m_data;
};

// Rect top 5, left 7, bottom 9, right 7 paints at x 7, y 5 with width 7−7+1 = 1 and height 9−5+1 =
// 5.
TEST_F(DrawTest, FillRectCoversBothEdgesSoAZeroWidthRectIsOneColumn) {
    const OX_RGBA red{1, 0, 0, 1};
    OX_FillRect(m_data, {5, 7, 9, 7}, &red);
    const auto paints = Ops("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].a, 7);
    EXPECT_EQ(paints[0].b, 5);
    EXPECT_EQ(paints[0].c, 1);
    EXPECT_EQ(paints[0].d, 5);
    EXPECT_EQ(paints[0].colour.red, 1);
}

// Pixel (10, 20) of size 3 paints from x 11 and y 20−3+1 = 18; size 0 is expected to paint a width
// of 1.
TEST_F(DrawTest, DrawPixelSpansColumnsAfterAndRowsUpToThePoint) {
    OX_DrawPixel(m_data, 10, 20, 3);
    OX_DrawPixel(m_data, 10, 20, 0);
    const auto paints = Ops("paint");
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].a, 11);
    EXPECT_EQ(paints[0].b, 18);
    EXPECT_EQ(paints[0].c, 3);
    EXPECT_EQ(paints[1].c, 1);
}

// Rect top 2, left 1, bottom 6, right 4: the first line starts at (1.5, 2.5) and goes to x 4.5,
// the fourth ends at (1.5, 2.5), and the pen is left at (1, 2).
TEST_F(DrawTest, FrameRectStrokesFourLinesThroughPixelCentresAndEndsTopLeft) {
    OX_FrameRect(m_data, {2, 1, 6, 4}, 1);
    const auto lines = Ops("line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].a, 1.5f);
    EXPECT_EQ(lines[0].b, 2.5f);
    EXPECT_EQ(lines[0].c, 4.5f);
    EXPECT_EQ(lines[3].c, 1.5f);
    EXPECT_EQ(lines[3].d, 2.5f);
    EXPECT_EQ(OX_GetDrawPosition(m_data).x, 1);
    EXPECT_EQ(OX_GetDrawPosition(m_data).y, 2);
}

// A 10 × 10 rect gives 30 segments and a 400 × 400 rect 300; the outline ends where it began, and
// it starts at y 10.5, the bottom edge's pixel centre.
TEST_F(DrawTest, EllipseSegmentCountsFollowTheArea) {
    EXPECT_EQ(OX_ElipseSegmentCount({0, 0, 10, 10}), 30);
    EXPECT_EQ(OX_ElipseSegmentCount({0, 0, 400, 400}), 300);
    OX_FrameElipse(m_data, {0, 0, 10, 10});
    const auto lines = Ops("line");
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.back().c, lines.front().a);  // closes at the start
    EXPECT_EQ(lines.back().d, lines.front().b);
    EXPECT_EQ(lines.front().b, 10.5f);  // starts at the bottom point
}

// Every line is horizontal (equal y at both ends) and stays within x 0.5 to 20.5; a 20-row rect
// must yield more than 15 such rows.
TEST_F(DrawTest, FilledEllipseIsRowsOfLinesInsideTheRect) {
    OX_FillElipse(m_data, {0, 0, 20, 20});
    for (const auto& line : Ops("line")) {
        EXPECT_GE(line.a, 0.5f);
        EXPECT_LE(line.c, 20.5f);
        EXPECT_EQ(line.b, line.d);
    }
    EXPECT_GT(Ops("line").size(), 15u);
}

TEST_F(DrawTest, ShadedFillStaysInTheColourRange) {
    // The shade offset is an 8-bit step: on a 0..1 colour it must move the colour by a few percent only.
    const OX_RGBA grey{0.5f, 0.5f, 0.5f, 1};
    // With offset 10, the top row adds 10/255, the last row darkens slightly, white stays clamped
    // at 1, and inversion darkens the top row.
    const OX_RGBA top = OX_ShadeRowColour(grey, 0, 20, 10, false);
    const OX_RGBA bottom = OX_ShadeRowColour(grey, 19, 20, 10, false);
    EXPECT_NEAR(top.red, 0.5f + 10 / 255.0f, 1e-6);
    EXPECT_LT(bottom.red, 0.5f);
    EXPECT_GT(bottom.red, 0.45f);
    const OX_RGBA white = OX_ShadeRowColour({1, 1, 1, 1}, 0, 20, 10, false);
    EXPECT_EQ(white.red, 1.0f);
    const OX_RGBA inverted = OX_ShadeRowColour(grey, 0, 20, 10, true);
    EXPECT_LT(inverted.red, 0.5f);
    OX_FillRectRoundShade(m_data, {0, 0, 9, 9}, grey, 0, false, true);
    for (const auto& paint : Ops("paint")) EXPECT_LE(paint.colour.red, 1.0f);
}

TEST_F(DrawTest, TextEstimatesAndPlacement) {
    // "abc" measures 24 both with font size 0 and 12, so the estimate does not depend on fontSize
    // here.
    m_data.fontSize = 0;
    EXPECT_EQ(OX_GetTextGraphicLength(m_data, {}, "abc"), 24);
    m_data.fontSize = 12;
    EXPECT_EQ(OX_GetTextGraphicLength(m_data, {}, "abc"), 24);
    const OX_Rect rect{10, 20, 40, 120};
    OX_TextPlacement zero{0, 0, 0, 0};
    OX_TextPlacement one{1, 1, 0, 0};
    // In rect top 10, left 20, bottom 40, right 120 the baseline is 10 + 12 − 2 = 20. Placement 2
    // right-aligns to 120 − 24, and placement 3 centres at 20 + 100/2 − 24/2.
    EXPECT_EQ(OX_TextOrigin(m_data, 3, rect, zero).x, OX_TextOrigin(m_data, 3, rect, one).x);
    EXPECT_EQ(OX_TextOrigin(m_data, 3, rect, zero).y, 10 + 12 - 2);
    EXPECT_EQ(OX_TextOrigin(m_data, 3, rect, {2, 2, 0, 0}).x, 120 - 24);
    EXPECT_EQ(OX_TextOrigin(m_data, 3, rect, {3, 3, 0, 0}).x, 20 + 50 - 12);
    int h = 0, w = 0;
    // DrawText reports height 9 and width 24 through the out pointers and issues one text
    // operation.
    OX_DrawText(m_data, "abc", 3, rect, one, &h, &w);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(Ops("text").size(), 1u);
}

TEST_F(DrawTest, PortImageFromColourIsBlueGreenRedAlpha) {
    // Red 1, green 0.5, blue 0 become bytes B 0, G 127 (0.5 × 255 truncated), R 255, A 255.
    std::unique_ptr<OXLD_GraphicPortBitmap> image(CreatePortImageFromColor(m_data, {1, 0.5f, 0, 1}, 1, 1));
    ASSERT_NE(image, nullptr);
    const std::uint8_t* p = image->Pixels();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
    ASSERT_NE(image->Image(), nullptr);
    // Drawing into rect top 3, left 4 places the image at x 4 with the third recorded value 1.
    m_data.DrawImage(*image, {3, 4, 10, 10});
    ASSERT_EQ(Ops("drawimage").size(), 1u);
    EXPECT_EQ(Ops("drawimage")[0].a, 4);
    EXPECT_EQ(Ops("drawimage")[0].c, 1.0f);
}

TEST(PortBitmap, FillWithWorldClipsToTheBitmap) {
    FakeDrawbot fake;
    PF_InData in{};
    in.pica_basicP = fake.Basic();
    UIeventData data;
    data.inData = &in;
    struct Case {
        int x, y;
    };
    // Offsets move the world against a 4 × 3 bitmap. (−2, −1) fills all 12 pixels, (3, 2) only 1,
    // and (−10, 0) none. (0, 0) fills 12.
    for (const Case c : {Case{-2, -1}, Case{3, 2}, Case{-10, 0}, Case{0, 0}}) {
        // A 6 × 5 world of (alpha 1, red 1) into a 4 × 3 bitmap that is larger than nothing.
        std::vector<PF_PixelFloat> world(6 * 5, PF_PixelFloat{1, 1, 0, 0});
        world[(1 * 6) + 2] = {1, 0, 1, 0};  // green at (2, 1)
        PF_LayerDef def{};
        def.data = world.data();
        def.width = 6;
        def.height = 5;
        def.rowbytes = 6 * sizeof(PF_PixelFloat);
        OXLD_GraphicPortBitmap bitmap;
        ASSERT_NE(bitmap.CreateMemOnly(data, 4, 3), nullptr);
        bitmap.ClearBuffer();
        bitmap.FillWithWorld(def, c.x, c.y);
        int written = 0;
        // Byte 3 of each 4-byte pixel is alpha, and only copied pixels reach 255 after
        // ClearBuffer.
        for (int i = 0; i < 12; ++i) written += bitmap.Pixels()[4 * i + 3] == 255;
        // Overlap per axis is the smaller of the world's remaining span and the bitmap's, floored
        // at 0: for x −2 that is min(6−2, 4−0) = 4.
        const int cols = std::max(0, std::min(6 - std::max(-c.x, 0), 4 - std::max(c.x, 0)));
        const int rows = std::max(0, std::min(5 - std::max(-c.y, 0), 3 - std::max(c.y, 0)));
        EXPECT_EQ(written, cols * rows) << c.x << "," << c.y;
        if (c.x == -2 && c.y == -1) {
            // With offset (−2, −1) the bitmap's pixel (0, 0) is the world's (2, 1), so its byte 1,
            // green in BGRA order, is 255.
            EXPECT_EQ(bitmap.Pixels()[1], 255) << "green of the world's (2, 1)";
        }
    }
}

// The point (10, 10) is inside {0, 0, 10, 10}, so both edges count; rects that only share the row
// at 10 do not intersect, while {5, 5, 20, 20} overlaps in top 5 to right 10.
TEST(Rects, ContainmentIsInclusiveAndTouchingIsNoIntersection) {
    const OX_Rect r{0, 0, 10, 10};
    EXPECT_TRUE(OX_PtInRect(r, 10, 10));
    EXPECT_FALSE(OX_PtInRect(r, 11, 10));
    OX_Rect out{};
    EXPECT_FALSE(OX_IntersectRect(r, {0, 10, 10, 20}, &out));
    ASSERT_TRUE(OX_IntersectRect(r, {5, 5, 20, 20}, &out));
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 10);
}

}  // namespace

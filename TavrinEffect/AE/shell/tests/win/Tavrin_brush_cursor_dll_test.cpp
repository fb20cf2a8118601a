// Daubrix.dll in the headless host under wine: resting over the layer in a composition window, the
// pointer becomes the brush as a Win32 cursor (the stamp at its window size, the orange outline, the hot
// spot in the middle), as the native plug-in shows it. The cursor is read back as Windows holds it.
#include <gtest/gtest.h>
// Lean: the full header brings winsock's NO_DATA macro, which the parameter types name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

#include "StrokeHostFixture.h"
#include "aehost/ParamChanges.h"
#include "aehost/ShownCursor.h"
#include "aehost/UiWindows.h"
#include "shell/Tavrin_global_access.h"
#include "ui/OXLD_Images.h"

namespace {

using namespace tavrin;

constexpr PF_Point kLayerOrigin{80, 60};
// The window shows the composition at 1/5 and the layer 5 times larger in it: a window pixel is a layer
// pixel, and a brush of 100 layer pixels is 100 window pixels wide.
constexpr double kCompPerWindow = 5;

// Premultiplied alpha-first bytes of opaque orange.
bool IsOrange(const std::uint8_t* argb) {
    return argb[0] == 255 && argb[1] == 255 && argb[2] == 127 && argb[3] == 0;
}

class BrushCursorDllTest : public StrokeHostTest {
  protected:
    void SetUp() override {
        StrokeHostTest::SetUp();
        if (HasFatalFailure()) return;
        m_window = &OpenLayerWindow(m_ui, kLayerOrigin, kCompPerWindow);
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    }
    void TearDown() override {
        if (m_window != nullptr) {
            EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
        }
        StrokeHostTest::TearDown();
    }
    void SetParam(PF_ParamIndex index, double value) {
        ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
    }
    // The pointer rests at the layer point; the plug-in runs on this thread, so the cursor it set is this
    // thread's current one, read back as the desktop shows it.
    aehost::CursorPicture HoverCursor(A_long x, A_long y) {
        EXPECT_EQ(m_ui.DeliverAdjustCursor(*m_effect, m_instance, *m_window,
                                           {kLayerOrigin.h + x, kLayerOrigin.v + y}),
                  PF_Err_NONE);
        EXPECT_EQ(m_ui.cursors.back(), PF_Cursor_CUSTOM);
        LockedGlobalData global(&m_in);
        if (global.Get() == nullptr || !global.Get()->cursorHandler) return {};
        EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(global.Get()->cursorHandler->Cursor()))
            << "the brush cursor is the one shown";
        return aehost::ShownCursor();
    }

    aehost::UiHost m_ui{m_host};
    aehost::UiWindow* m_window = nullptr;
};

TEST_F(BrushCursorDllTest, TheCursorShowsTheBrushAtItsWindowSize) {
    SetParam(kParamShowBrushInCursor, 1);
    SetParam(kParamSize, 100);
    const aehost::CursorPicture brush = HoverCursor(20, 20);
    const int side = 100 + 4;  // the brush in window pixels and the outline's margin
    ASSERT_EQ(brush.width, side);
    ASSERT_EQ(brush.height, side);
    EXPECT_EQ(brush.hotX, side / 2);
    EXPECT_EQ(brush.hotY, side / 2);
    EXPECT_EQ(brush.At(side / 2, side / 2)[0], 255) << "the stamp's opaque middle";
    bool top = false, bottom = false;
    for (int y = 0; y < 4; ++y) {
        top = top || IsOrange(brush.At(side / 2, y));
        bottom = bottom || IsOrange(brush.At(side / 2, side - 1 - y));
    }
    EXPECT_TRUE(top && bottom) << "the outline's top and bottom";
    EXPECT_EQ(brush.At(0, 0)[0], 0) << "outside the circle the cursor is clear";

    SetParam(kParamShowBrushInCursor, 0);
    const aehost::CursorPicture outline = HoverCursor(20, 20);
    ASSERT_EQ(outline.width, side);
    EXPECT_EQ(outline.At(side / 2, side / 2)[0], 0) << "the outline alone";

    SetParam(kParamSize, 6);  // 6 window pixels: the crosshair
    const aehost::CursorPicture small = HoverCursor(20, 20);
    ASSERT_EQ(small.width, 30);
    EXPECT_EQ(small.hotX, 15);
    EXPECT_TRUE(IsOrange(small.At(2, 15))) << "the left tick";
    EXPECT_TRUE(IsOrange(small.At(15, 2))) << "the top tick";
    EXPECT_EQ(small.At(8, 8)[0], 0) << "between the ticks and the circle";
}

}  // namespace

// The Windows key, button and modifier state under wine: input injected with SendInput reaches the
// asynchronous key state that the event-data layer and the pointer sampler read.
#include "platform/WinPlatformInput.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "ui/UIKeys.h"

namespace {

// Swapping exchanges left and right but never middle. With several buttons held, the logical left
// wins, and nothing held gives 0.
TEST(WinPlatformInput, PhysicalButtonsFollowTheSwappedButtonsSetting) {
    struct Case {
        bool left, right, middle, swapped;
        int button;
    };
    const Case cases[] = {
        {true, false, false, false, kUIMouseLeft},
        {true, false, false, true, kUIMouseRight},
        {false, true, false, false, kUIMouseRight},
        {false, true, false, true, kUIMouseLeft},
        {false, false, true, false, kUIMouseMiddle},
        {false, false, true, true, kUIMouseMiddle},
        {true, true, true, false, kUIMouseLeft},
        {false, true, true, true, kUIMouseLeft},
        {false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseButtonOfPhysical(c.left, c.right, c.middle, c.swapped), c.button)
            << c.left << c.right << c.middle << c.swapped;
    }
}

// Zero-initialised, so scan code, time and extra info are all 0 and only the virtual key and the
// up flag are set.
INPUT KeyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// Zero-initialised, so only the button flags are set and the position stays untouched.
INPUT MouseInput(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

// Presses the keys on construction and releases them, in reverse order, however the test ends.
class HeldKeys {
  public:
    // Keys go down in the given order. The destructor lets them up in reverse, so modifiers wrap
    // the keys pressed after them.
    explicit HeldKeys(std::vector<WORD> keys) : m_keys(std::move(keys)) {
        for (WORD key : m_keys) Send(KeyInput(key, false));
    }
    ~HeldKeys() {
        for (auto key = m_keys.rbegin(); key != m_keys.rend(); ++key) Send(KeyInput(*key, true));
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // SendInput returns the number of events it inserted. Anything but 1 fails the test here.
    static void Send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u); }

  private:
    std::vector<WORD> m_keys;
};

class WinInputStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cases send physical left presses and expect kUIMouseLeft, which would be wrong with
        // swapped buttons.
        if (GetSystemMetrics(SM_SWAPBUTTON) != 0) GTEST_SKIP() << "the session has its mouse buttons swapped";
    }
    WinPlatformInput m_input;
};

TEST_F(WinInputStateTest, NothingHeldReadsAsReleased) {
    EXPECT_FALSE(OX_GetSpaceBarState());
    EXPECT_EQ(m_input.ButtonMask(), 0);
    // Caps lock is masked off, because its toggle state depends on the session, not on keys held.
    EXPECT_EQ(m_input.ModifierWord() & ~PF_Mod_CAPS_LOCK_KEY, PF_Mod_NONE);
    const UIModifiers m = m_input.SystemModifiers();
    EXPECT_FALSE(m.option || m.controlKey || m.commandKey || m.commandOrControl || m.shift || m.spaceBar);
}

TEST_F(WinInputStateTest, CtrlIsTheCommandKeyAndTheSpaceBarIsRead) {
    {
        // The keys are held only in this block, so they are up again by the checks that follow it.
        HeldKeys keys({VK_CONTROL, VK_SPACE});
        const UIModifiers m = m_input.SystemModifiers();
        EXPECT_TRUE(m.commandKey);
        EXPECT_TRUE(m.commandOrControl);
        EXPECT_FALSE(m.controlKey);  // no Mac control key on Windows
        EXPECT_FALSE(m.option);
        EXPECT_FALSE(m.shift);
        EXPECT_TRUE(m.spaceBar);
        EXPECT_TRUE(m_input.IsSpaceBarDown());
        EXPECT_TRUE(isPressed(VK_CONTROL));
        // From a host word, the same keys give the same command flags.
        UIModifiers fromWord{};
        // Sorting the host's modifier word must give the same command flags as reading the system
        // state directly.
        SortModifiers(m_input.ModifierWord(), &fromWord, &m_input);
        EXPECT_TRUE(fromWord.commandKey);
        EXPECT_TRUE(fromWord.commandOrControl);
        EXPECT_TRUE(fromWord.spaceBar);
    }
    EXPECT_FALSE(OX_GetSpaceBarState());
    EXPECT_FALSE(m_input.SystemModifiers().commandKey);
}

TEST_F(WinInputStateTest, AltIsOptionAndShiftIsShift) {
    HeldKeys keys({VK_MENU, VK_SHIFT});
    const UIModifiers m = SortModifiersPlatform(&m_input);
    EXPECT_TRUE(m.option);
    EXPECT_TRUE(m.shift);
    EXPECT_FALSE(m.commandKey);
    // Only the Alt and Shift bits are compared, so other bits in the word do not matter.
    EXPECT_EQ(m_input.ModifierWord() & (PF_Mod_OPT_ALT_KEY | PF_Mod_SHIFT_KEY),
              PF_Mod_OPT_ALT_KEY | PF_Mod_SHIFT_KEY);
}

TEST_F(WinInputStateTest, PressedMouseButtonsAreReportedOneAtATime) {
    struct Case {
        DWORD down, up;
        int button;
    };
    const Case cases[] = {
        {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, kUIMouseLeft},
        {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, kUIMouseRight},
        {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, kUIMouseMiddle},
    };
    for (const Case& c : cases) {
        // Each button goes down and up before the next one, so exactly one is pressed at each
        // check.
        HeldKeys::Send(MouseInput(c.down));
        EXPECT_EQ(GetEventMouseButtonForEffect(), c.button);
        EXPECT_EQ(m_input.ButtonMask(), c.button);
        HeldKeys::Send(MouseInput(c.up));
        // After the release, no button is reported.
        EXPECT_EQ(GetEventMouseButton(), 0);
    }
}

// A platform event takes the system's modifiers and, for a press, the pressed button; a release keeps the
// press's button and a key event keeps its key code (Windows reads neither from the event).
TEST_F(WinInputStateTest, APlatformEventTakesTheModifiersAndThePressedButton) {
    // Ctrl and Shift stay down for the whole test, including the release and key events below.
    HeldKeys keys({VK_CONTROL, VK_SHIFT});
    UIeventData data;
    data.windowPoint = {12, 34};
    data.redrawRequest = kUIRedrawUpdateNow;
    HeldKeys::Send(MouseInput(MOUSEEVENTF_RIGHTDOWN));
    // The init reads the button state at call time, so the right button is down only around this
    // call.
    OX_PlatfromInitUIdata(kUIEventMouseDown, data, &m_input);
    HeldKeys::Send(MouseInput(MOUSEEVENTF_RIGHTUP));
    EXPECT_TRUE(data.platformEvent);
    EXPECT_EQ(data.redrawRequest, kUIRedrawNone) << "requests cleared";
    EXPECT_EQ(data.mouseButton, kUIMouseRight);
    EXPECT_TRUE(data.modifiers.commandKey);
    EXPECT_TRUE(data.modifiers.commandOrControl);
    EXPECT_TRUE(data.modifiers.shift);
    EXPECT_FALSE(data.modifiers.option);
    // A press copies the window point and the modifiers into the press fields.
    EXPECT_EQ(data.pressPoint.x, 12);
    EXPECT_TRUE(data.pressModifiers.shift);

    // The button is already up, and a release keeps the button recorded by the press.
    OX_PlatfromInitUIdata(kUIEventMouseUp, data, &m_input);
    EXPECT_EQ(data.mouseButton, kUIMouseRight) << "the press's button";
    data.keyCode = 5;
    OX_PlatfromInitUIdata(kUIEventKeyOnce, data, &m_input);
    EXPECT_EQ(data.keyCode, 5);
    // Ending the event clears its platform mark.
    OX_PlatfromEndUIdata(data);
    EXPECT_FALSE(data.platformEvent);
}

}  // namespace

/*
 * Checks how OX_AeEffectInitUIdata turns a host event into UIeventData, and how
 * OX_AeEffectEndUIdata turns the handler's requests back into host flags, invalidation and cursor
 * calls. Run plays one event: init, then the result a handler would set if one is given, then end.
 * The fake drawing suites count acquisitions and live objects, and TearDown requires all of them
 * to be released after each test. m_data is reused across calls, so one event can leave values
 * that the next one sees.
 */
#include "ui/UIeventData.h"

#include <gtest/gtest.h>

#include "FakeDrawbot.h"
#include "PortTestSupport.h"

namespace {

class EventDataTest : public ::testing::Test {
  protected:
    PF_EventExtra Event(PF_EventType type) {
        PF_EventExtra extra{};
        // contextH is a handle that reaches m_context through m_contextPtr.
        extra.contextH = &m_contextPtr;
        extra.e_type = type;
        return extra;
    }
    void Run(PF_EventExtra& extra, int eventResult = 0) {
        OX_AeEffectInitUIdata(&m_in, &m_out, &extra, &m_setup, &m_data);
        // A non-zero result is set between init and end, as a handler that took the event would
        // set it.
        if (eventResult != 0) m_data.eventResult = eventResult;
        OX_AeEffectEndUIdata(&m_in, &m_out, &extra, &m_data);
    }

    FakeDrawbot m_fake;
    FakePlatformInput m_input;
    UIGlobalSetupData m_setup{&m_input};
    PF_Context m_context{0, PF_Window_COMP, 0, nullptr};
    PF_Context* m_contextPtr = &m_context;
    PF_InData m_in{};
    PF_OutData m_out{};
    UIeventData m_data;

    // The fake supplies the basic suite through which the drawing suites are acquired.
    void SetUp() override { m_in.pica_basicP = m_fake.Basic(); }
    void TearDown() override {
        // Every suite acquired and every drawing object made during the test must be released by
        // the end of the test.
        EXPECT_EQ(m_fake.suitesHeld, 0);
        EXPECT_EQ(m_fake.objectsAlive, 0);
    }
};

TEST_F(EventDataTest, HostEventsMapToKinds) {
    struct Case {
        PF_EventType type;
        bool sendDrag, lastTime;
        A_long inFlags;
        int kind;
    };
    // A click becomes a drag when send_drag is set, and a drag on its last time becomes mouse-up.
    // A draw flagged PF_EI_DONT_DRAW is no event, and an unknown type such as 99 also maps to
    // none.
    const Case cases[] = {
        {PF_Event_NEW_CONTEXT, false, false, 0, kUIEventActivate},
        {PF_Event_ACTIVATE, false, false, 0, kUIEventActivate},
        {PF_Event_DO_CLICK, false, false, 0, kUIEventMouseDown},
        {PF_Event_DO_CLICK, true, false, 0, kUIEventMouseDrag},
        {PF_Event_DRAG, false, false, 0, kUIEventMouseDrag},
        {PF_Event_DRAG, false, true, 0, kUIEventMouseUp},
        {PF_Event_DRAW, false, false, 0, kUIEventDraw},
        {PF_Event_DRAW, false, false, PF_EI_DONT_DRAW, kUIEventNone},
        {PF_Event_DEACTIVATE, false, false, 0, kUIEventDeactivate},
        {PF_Event_CLOSE_CONTEXT, false, false, 0, kUIEventDeactivate},
        {PF_Event_IDLE, false, false, 0, kUIEventIdle},
        {PF_Event_ADJUST_CURSOR, false, false, 0, kUIEventSetCursor},
        {PF_Event_KEYDOWN, false, false, 0, kUIEventKeyOnce},
        {PF_Event_MOUSE_EXITED, false, false, 0, kUIEventNone},
        {99, false, false, 0, kUIEventNone},
    };
    for (const Case& c : cases) {
        PF_EventExtra extra = Event(c.type);
        extra.u.do_click.send_drag = c.sendDrag;
        extra.u.do_click.last_time = c.lastTime;
        extra.evt_in_flags = c.inFlags;
        Run(extra);
        EXPECT_EQ(m_data.kind, c.kind) << "host event " << c.type;
        // outsideRange must be set for PF_Event_MOUSE_EXITED and for every type numbered after it.
        EXPECT_EQ(m_data.outsideRange, c.type >= PF_Event_MOUSE_EXITED) << "host event " << c.type;
    }
}

TEST_F(EventDataTest, HandledLastDragLeavesSendDragCleared) {
    PF_EventExtra extra = Event(PF_Event_DRAG);
    extra.u.do_click.last_time = true;
    extra.u.do_click.send_drag = true;
    // A handled last drag clears send_drag and reports PF_EO_HANDLED_EVENT.
    Run(extra, 1);
    EXPECT_EQ(m_data.kind, kUIEventMouseUp);
    EXPECT_FALSE(extra.u.do_click.send_drag);
    EXPECT_EQ(extra.evt_out_flags, PF_EO_HANDLED_EVENT);
    PF_EventExtra click = Event(PF_Event_DO_CLICK);
    // A handled click sets send_drag, so that drags follow it.
    Run(click, 1);
    EXPECT_TRUE(click.u.do_click.send_drag);
}

TEST_F(EventDataTest, DrawWithoutADrawingReferenceIsNoEvent) {
    m_fake.hasDrawRef = false;
    PF_EventExtra extra = Event(PF_Event_DRAW);
    // Even with a result set, a draw without the fake's drawing reference is reported as no event.
    Run(extra, 1);
    EXPECT_EQ(m_data.kind, kUIEventNone);
}

TEST_F(EventDataTest, DrawAreaChangesAreSeenPerWindow) {
    PF_EventExtra extra = Event(PF_Event_DRAW);
    // The first draw sees a changed area, and the fake's clip gives right 100 and bottom 80.
    Run(extra);
    EXPECT_TRUE(m_data.areaChanged);
    EXPECT_EQ(m_data.currentArea.right, 100);
    EXPECT_EQ(m_data.currentArea.bottom, 80);
    // The same clip a second time is no change; widening it to 120 is a change.
    Run(extra);
    EXPECT_FALSE(m_data.areaChanged);
    m_fake.clip = {0, 0, 120, 80};
    Run(extra);
    EXPECT_TRUE(m_data.areaChanged);
}

TEST_F(EventDataTest, RequestsBecomeOutFlagsInvalidationAndCursor) {
    PF_EventExtra idle = Event(PF_Event_IDLE);
    OX_AeEffectInitUIdata(&m_in, &m_out, &idle, &m_setup, &m_data);
    m_data.eventResult = 1;
    // Each request maps to one output. UpdateNow becomes PF_EO_UPDATE_NOW beside the handled flag,
    // and refreshUiRequest becomes PF_OutFlag_REFRESH_UI. A pending invalidRect becomes one
    // invalidation, and the cursor request becomes one set-cursor call.
    m_data.redrawRequest = kUIRedrawUpdateNow;
    m_data.refreshUiRequest = true;
    m_data.cursorRequest = kUICursorEyedropper;
    m_data.invalidRect = {1, 2, 3, 4};
    m_data.invalidPending = true;
    OX_AeEffectEndUIdata(&m_in, &m_out, &idle, &m_data);
    EXPECT_EQ(idle.evt_out_flags, PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);
    EXPECT_EQ(m_out.out_flags, PF_OutFlag_REFRESH_UI);
    ASSERT_EQ(m_fake.invalidated.size(), 1u);
    // The second field of invalidRect, 2, arrives as the invalidated rectangle's left.
    EXPECT_EQ(m_fake.invalidated[0].left, 2);
    EXPECT_EQ(m_fake.cursors, (std::vector<PF_CursorType>{PF_Cursor_EYEDROPPER}));

    PF_EventExtra cursor = Event(PF_Event_ADJUST_CURSOR);
    OX_AeEffectInitUIdata(&m_in, &m_out, &cursor, &m_setup, &m_data);
    // During an adjust-cursor event the cursor goes into the event's set_cursor field instead, so
    // the fake records no second cursor call.
    m_data.cursorRequest = kUICursorCustom;
    OX_AeEffectEndUIdata(&m_in, &m_out, &cursor, &m_data);
    EXPECT_EQ(cursor.u.adjust_cursor.set_cursor, PF_Cursor_CUSTOM);
    EXPECT_EQ(m_fake.cursors.size(), 1u);
}

TEST_F(EventDataTest, IdleTakesTheHostMousePosition) {
    // On idle the window point comes from the host's mouse position.
    m_fake.mouse = {33, 44};
    PF_EventExtra extra = Event(PF_Event_IDLE);
    Run(extra);
    EXPECT_EQ(m_data.windowPoint.x, 33);
    EXPECT_EQ(m_data.windowPoint.y, 44);
}

TEST_F(EventDataTest, PressAndReleaseAreRemembered) {
    PF_EventExtra click = Event(PF_Event_DO_CLICK);
    click.u.do_click.screen_point = {5, 6};
    click.u.do_click.modifiers = PF_Mod_SHIFT_KEY;
    Run(click);
    PF_EventExtra up = Event(PF_Event_DRAG);
    up.u.do_click.screen_point = {7, 8};
    up.u.do_click.last_time = true;
    // After the release, the press point, its modifiers and the release point are all kept.
    // previousWindowPoint holds the press point, and the button no longer counts as held.
    Run(up);
    EXPECT_EQ(m_data.pressPoint.x, 5);
    EXPECT_EQ(m_data.releasePoint.x, 7);
    EXPECT_EQ(m_data.previousWindowPoint.x, 5);
    EXPECT_TRUE(m_data.pressModifiers.shift);
    EXPECT_FALSE(m_data.buttonHeld);
}

TEST(KeysAndModifiers, SortKeyCode) {
    // The last case keeps only the low 16 bits, 0x41, of a value whose upper half is set.
    EXPECT_EQ(SortKeyCode(53), 0);
    EXPECT_EQ(SortKeyCode(52), 1076);
    EXPECT_EQ(SortKeyCode(0), 1024);
    EXPECT_EQ(SortKeyCode(static_cast<int>(0xFFFF0041u)), 0x41);
}

TEST(KeysAndModifiers, HostWordAndSystemSwapControlAndCommand) {
    FakePlatformInput input;
    input.spaceBar = true;
    UIModifiers m{};
    // PF_Mod_CMD_CTRL_KEY with the Mac control key gives controlKey, not commandKey, and sets
    // commandOrControl. The space bar comes from the platform input rather than the flag word.
    SortModifiers(PF_Mod_CMD_CTRL_KEY | PF_Mod_MAC_CONTROL_KEY | PF_Mod_OPT_ALT_KEY, &m, &input);
    EXPECT_TRUE(m.option);
    EXPECT_TRUE(m.controlKey);
    EXPECT_FALSE(m.commandKey);
    EXPECT_TRUE(m.commandOrControl);
    EXPECT_TRUE(m.spaceBar);
    input.modifierWord = PF_Mod_CMD_CTRL_KEY;
    // The platform path reads input.modifierWord, and PF_Mod_CMD_CTRL_KEY alone again gives
    // controlKey with commandOrControl.
    const UIModifiers p = SortModifiersPlatform(&input);
    EXPECT_TRUE(p.controlKey);
    EXPECT_FALSE(p.commandKey);
    EXPECT_TRUE(p.commandOrControl);
}

}  // namespace

namespace {

// A pen client that records its checks and answers a set state.
class FakePen : public UIPenInput {
  public:
    // Records the event kind passed to each check.
    void Checkup(int eventKind) override { checkups.push_back(eventKind); }
    GraphicPenStateData State() override { return state; }
    std::vector<int> checkups;
    GraphicPenStateData state;
};

// Every event checks the pen client (so the tablet server stays alive and comes back when it went away)
// and reads the pen; without a client the pen reads as absent.
TEST_F(EventDataTest, EveryEventChecksThePenClientAndReadsThePen) {
    FakePen pen;
    pen.state.inUse = true;
    pen.state.pressure = 0.5f;
    m_setup.pen = &pen;
    for (PF_EventType type : {PF_Event_IDLE, PF_Event_DO_CLICK, PF_Event_MOUSE_EXITED}) {
        PF_EventExtra extra = Event(type);
        Run(extra);
    }
    // PF_Event_MOUSE_EXITED, which maps to no event, still checks the pen client.
    EXPECT_EQ(pen.checkups, (std::vector<int>{kUIEventIdle, kUIEventMouseDown, kUIEventNone}));
    EXPECT_TRUE(m_data.penState.inUse);
    EXPECT_EQ(m_data.penState.pressure, 0.5f);
    // Without a pen client the state reads as not in use, with zero pressure.
    m_setup.pen = nullptr;
    PF_EventExtra extra = Event(PF_Event_IDLE);
    Run(extra);
    EXPECT_FALSE(m_data.penState.inUse);
    EXPECT_EQ(m_data.penState.pressure, 0.0f);
}

}  // namespace

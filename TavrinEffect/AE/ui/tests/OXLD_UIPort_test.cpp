/*
 * Tests drive an OXLD_UIPort in two ways: through DispatchHostEvent, using host PF_EventExtra
 * records that the fixture builds, or by setting EventData().kind and calling PortEventReceiver
 * directly. They then compare the "element:operation" strings that the test tree's elements append
 * to a shared log. They cover mouse capture, where the element that took the down gets every drag
 * and the release until last_time. They also cover the button mask choosing the operation, routing
 * of wheel, move, cursor and draw, activation, and idle flags. Finally they cover the
 * TryEnter/Leave busy gate that drops colliding events, and a throwing prepare step that must
 * still run cleanup and free the port.
 */
#include "ui/OXLD_UIPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "PortTestSupport.h"

namespace {

class PortTest : public ::testing::Test {
  protected:
    // Sends one host event at (x, y) through the port.
    PortDispatch Send(OXLD_UIPort& port, PF_EventType type, int x = 0, int y = 0, bool lastTime = false) {
        // The record is zero-initialised so evt_out_flags starts at PF_EO_NONE and every field not
        // set below is zero.
        PF_EventExtra extra{};
        // contextH is a handle, a pointer to a context pointer, so it points at m_contextPtr,
        // which lives as long as the fixture and outlives the dispatch.
        extra.contextH = &m_contextPtr;
        extra.e_type = type;
        extra.u.do_click.screen_point = {x, y};
        extra.u.do_click.last_time = lastTime;
        // Cursor events read their own union member, so the point is written there too; otherwise
        // the cursor handler would see the do_click copy or nothing.
        if (type == PF_Event_ADJUST_CURSOR) extra.u.adjust_cursor.screen_point = {x, y};
        // Copying before dispatch keeps m_lastExtra describing this event even if dispatch throws.
        m_lastExtra = extra;
        const PortDispatch result = DispatchHostEvent(port, &m_in, &m_out, &extra, &m_setup);
        // Copying again after dispatch captures the evt_out_flags the port wrote, which the idle
        // and busy tests inspect.
        m_lastExtra = extra;
        return result;
    }

    std::vector<std::string> m_log;
    FakePlatformInput m_input;
    // Declared after m_input so that the pointer it stores refers to an already constructed
    // object; the port reads buttonMask from here on a click.
    UIGlobalSetupData m_setup{&m_input};
    PF_Context m_context{0, PF_Window_EFFECT, 0, nullptr};
    PF_Context* m_contextPtr = &m_context;
    PF_InData m_in{};
    PF_OutData m_out{};
    PF_EventExtra m_lastExtra{};
};

// The click at (20, 20) lands in the box, so the box captures: the drag at (150, 150) outside it
// still arrives, and last_time turns the third event into "box:up".
TEST_F(PortTest, ClickDragsAndReleaseGoToTheElementThatTookTheMouseDown) {
    TestPort<> port(&m_log);
    Send(port, PF_Event_DO_CLICK, 20, 20);
    Send(port, PF_Event_DRAG, 150, 150);  // outside the box: still captured
    Send(port, PF_Event_DRAG, 160, 160, true);
    Send(port, PF_Event_DRAG, 20, 20);  // after the release: goes nowhere
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:down", "box:drag", "box:up"}));
    // The release clears the capture, which is why the drag after it logged nothing.
    EXPECT_EQ(port.Target(), nullptr);
}

// The click at (300, 300) hits no element, so nothing is captured and later drags over the box are
// not delivered either.
TEST_F(PortTest, DragThatStartsOutsideEveryElementReachesNoElement) {
    TestPort<> port(&m_log);
    Send(port, PF_Event_DO_CLICK, 300, 300);
    Send(port, PF_Event_DRAG, 20, 20);
    Send(port, PF_Event_DRAG, 20, 20, true);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(PortTest, ButtonsChooseTheOperation) {
    struct Case {
        int mask;
        std::vector<std::string> expected;
    };
    // Mask 1 gives a down, 2 a right click and 4 nothing; the log is cleared and a fresh port
    // built per case so no capture carries over.
    for (const Case& c : {Case{1, {"box:down"}}, Case{2, {"box:right"}}, Case{4, {}}}) {
        m_log.clear();
        m_input.buttonMask = c.mask;
        TestPort<> port(&m_log);
        Send(port, PF_Event_DO_CLICK, 20, 20);
        EXPECT_EQ(m_log, c.expected) << "button mask " << c.mask;
    }
}

// The right click at (20, 20) captures the box, so the drag at (120, 120), outside it, still
// reaches it.
TEST_F(PortTest, RightClickCapturesLikeAMouseDown) {
    m_input.buttonMask = 2;
    TestPort<> port(&m_log);
    Send(port, PF_Event_DO_CLICK, 20, 20);
    Send(port, PF_Event_DRAG, 120, 120);
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:right", "box:drag"}));
}

// Setting the kind directly bypasses the host; with no capture the wheel is discarded, and only
// after the click captures the box does it arrive.
TEST_F(PortTest, WheelGoesOnlyToACapturedElement) {
    TestPort<> port(&m_log);
    port.EventData().kind = kUIEventMouseWheel;
    port.PortEventReceiver();
    EXPECT_TRUE(m_log.empty());
    Send(port, PF_Event_DO_CLICK, 20, 20);
    port.EventData().kind = kUIEventMouseWheel;
    port.PortEventReceiver();
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:down", "box:wheel"}));
}

// A move goes to the element under the point and asks for a UI refresh, but leaves Target() null.
TEST_F(PortTest, MouseMoveHitsWithoutCapturing) {
    TestPort<> port(&m_log);
    port.EventData().kind = kUIEventMouseMove;
    port.EventData().windowPoint = {20, 20};
    port.PortEventReceiver();
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:move"}));
    EXPECT_TRUE(port.EventData().refreshUiRequest);
    EXPECT_EQ(port.Target(), nullptr);
}

// Holding the port with TryEnter makes the next dispatch return kDropped without touching any
// element or setting any output flag.
TEST_F(PortTest, AnEventThatFindsThePortBusyIsDropped) {
    TestPort<> port(&m_log);
    ASSERT_TRUE(port.TryEnter());
    EXPECT_EQ(Send(port, PF_Event_DO_CLICK, 20, 20), PortDispatch::kDropped);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_lastExtra.evt_out_flags, PF_EO_NONE);
    port.Leave();
    // After Leave the same click dispatches, and the port is free again once the dispatch returns.
    EXPECT_EQ(Send(port, PF_Event_DO_CLICK, 20, 20), PortDispatch::kDispatched);
    EXPECT_EQ(m_log, (std::vector<std::string>{"box:down"}));
    EXPECT_FALSE(port.IsBusy());
}

// The prepare step throws; the exception must propagate, yet the cleanup callback still runs and
// the busy flag is released.
TEST_F(PortTest, AnErrorDuringAnEventLeavesThePortFree) {
    TestPort<> port(&m_log);
    PF_EventExtra extra{};
    extra.contextH = &m_contextPtr;
    extra.e_type = PF_Event_IDLE;
    bool cleanedUp = false;
    const auto failingPrepare = [] { throw std::runtime_error("tablet error"); };
    EXPECT_THROW(
        DispatchHostEvent(port, &m_in, &m_out, &extra, &m_setup, failingPrepare, [&] { cleanedUp = true; }),
        std::runtime_error);
    EXPECT_TRUE(cleanedUp);
    EXPECT_FALSE(port.IsBusy());
    EXPECT_EQ(Send(port, PF_Event_DO_CLICK, 20, 20), PortDispatch::kDispatched);
}

// NEW_CONTEXT and ACTIVATE make the root active, while CLOSE_CONTEXT and the deactivate kind make
// it inactive; deactivate also answers 1.
TEST_F(PortTest, ActivationAnswersAndReachesTheTree) {
    TestPort<> port(&m_log);
    Send(port, PF_Event_NEW_CONTEXT);
    EXPECT_TRUE(port.Root()->IsActive());
    Send(port, PF_Event_CLOSE_CONTEXT);
    EXPECT_FALSE(port.Root()->IsActive());
    Send(port, PF_Event_ACTIVATE);
    EXPECT_TRUE(port.Root()->IsActive());
    port.EventData().kind = kUIEventDeactivate;
    EXPECT_EQ(port.PortEventReceiver(), 1);
    EXPECT_FALSE(port.Root()->IsActive());
}

// Idle must set eventResult to 1 and both the handled and update-now flags.
TEST_F(PortTest, IdleAsksForAnUpdateNowAndAnswersHandled) {
    TestPort<> port(&m_log);
    Send(port, PF_Event_IDLE);
    EXPECT_EQ(port.EventData().eventResult, 1);
    EXPECT_EQ(m_lastExtra.evt_out_flags, PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);
}

// The point lies inside the box, but the cursor event is still delivered to the root alone.
TEST_F(PortTest, AdjustCursorGoesToTheRoot) {
    TestPort<> port(&m_log);
    Send(port, PF_Event_ADJUST_CURSOR, 20, 20);
    EXPECT_EQ(m_log, (std::vector<std::string>{"root:cursor"}));
}

// The root draws first, then the box under (20, 20) is told it is the draw target; Target() is
// null again once the draw ends.
TEST_F(PortTest, DrawMakesTheElementUnderThePointerTheTargetOnlyDuringTheDraw) {
    TestPort<> port(&m_log);
    port.EventData().kind = kUIEventDraw;
    port.EventData().windowPoint = {20, 20};
    EXPECT_EQ(port.PortEventReceiver(), 1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"root:draw", "box:draw-target"}));
    EXPECT_EQ(port.Target(), nullptr);
}

// With areaChanged set, the effect port resizes root then box before drawing; at (300, 300) no
// element is under the point, so the box gets a plain "draw".
TEST_F(PortTest, EffectPortResizesTheTreeWhenTheAreaChangedBeforeDrawing) {
    TestPort<OXLD_EffectUIPort> port(&m_log);
    port.EventData().kind = kUIEventDraw;
    port.EventData().windowPoint = {300, 300};
    port.EventData().areaChanged = true;
    port.PortEventReceiver();
    EXPECT_EQ(m_log, (std::vector<std::string>{"root:resize", "box:resize", "root:draw", "box:draw"}));
    EXPECT_EQ(port.EventData().eventResult, 1);
}

TEST_F(PortTest, UnknownKindsAnswerNothing) {
    TestPort<> port(&m_log);
    // Each of these kinds must return 0 and reach no element.
    for (int kind : {0, 4, 7, 8, 17, -1}) {
        port.EventData().kind = kind;
        EXPECT_EQ(port.PortEventReceiver(), 0) << kind;
    }
    EXPECT_TRUE(m_log.empty());
}

// A port whose receiver counts its calls.
class CountingPort : public TestPort<> {
  public:
    using TestPort<>::TestPort;
    // Counts every call before forwarding, so a test can tell whether the dispatcher reached the
    // receiver at all.
    int PortEventReceiver() override {
        ++received;
        return TestPort<>::PortEventReceiver();
    }
    int received = 0;
};

// MOUSE_EXITED still returns kDispatched, but neither the prepare callback nor the receiver runs;
// IDLE runs both, once.
TEST_F(PortTest, AnEventOutsideTheHostsRangeIsNeitherPreparedNorReceived) {
    CountingPort port(&m_log);
    PF_EventExtra extra{};
    extra.contextH = &m_contextPtr;
    extra.e_type = PF_Event_MOUSE_EXITED;
    bool prepared = false;
    EXPECT_EQ(DispatchHostEvent(port, &m_in, &m_out, &extra, &m_setup, [&] { prepared = true; }, {}),
              PortDispatch::kDispatched);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(port.received, 0);
    extra.e_type = PF_Event_IDLE;
    DispatchHostEvent(port, &m_in, &m_out, &extra, &m_setup, [&] { prepared = true; }, {});
    EXPECT_TRUE(prepared);
    EXPECT_EQ(port.received, 1) << "an event in range is";
}

// Each round, four threads race TryEnter on a free port; exactly one must win, and the port stays
// busy until Leave resets it for the next round.
TEST_F(PortTest, OfManyConcurrentEntriesExactlyOneWins) {
    TestPort<> port(&m_log);
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                if (port.TryEnter()) ++winners;
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_TRUE(port.IsBusy());
        port.Leave();
    }
}

}  // namespace

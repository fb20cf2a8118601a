// What the server does with each desktop event, its retainer counts and its keep-alive rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TabletEventRules.h"
#include "TabletServer.h"

namespace {

using macos::Event;
using macos::EventSubtype;
using macos::EventType;

// The .25 makes the time fractional yet exactly representable, so the tables compare times with
// plain equality.
constexpr PenTime kNow = 1000.25L;

// Every event carries the same tablet-like values, so a row can tell whether position, pressure
// and tilt were copied (x becomes 1200) or left alone (x stays 5 from Before()).
Event MakeEvent(EventType type, EventSubtype subtype = EventSubtype::kMouse) {
    Event event;
    event.type = type;
    event.subtype = subtype;
    event.absoluteX = 1200;
    event.absoluteY = -340;
    event.pressure = 0.75f;
    event.tiltX = -0.5f;
    event.tiltY = 0.25f;
    return event;
}

// A pointer of the given type entering proximity; hasProximity marks its proximity data as
// readable.
Event Proximity(macos::PointingDeviceType pointer) {
    Event event = MakeEvent(EventType::kTabletProximity, EventSubtype::kTabletProximity);
    event.hasProximity = true;
    event.proximity.pointerType = pointer;
    event.proximity.enteringProximity = true;
    return event;
}

// The state before each case: a previous tablet point published, no button times.
OXLD_TabletServerData Before() {
    OXLD_TabletServerData record;
    record.inUse = 1;
    record.x = 5;
    record.y = 6;
    record.pressure = 0.1f;
    return record;
}

// One row of the event table: the event, the eraser flag remembered before it, and the record
// fields expected after ApplyTabletEvent.
struct EventCase {
    const char* name;
    Event event;
    bool eraserBefore;
    int inUse;     // expected
    float x;       // expected
    int eraser;    // expected
    PenTime down;  // expected
    PenTime up;    // expected
};

TEST(TabletEventRules, EventTable) {
    // As the rows show, only left presses and releases stamp kNow into the down or up time; a
    // kTabletPoint type or subtype makes an event a tablet one, which sets inUse to 1 and copies
    // its values, while the other mouse events set inUse to 0 and keep x at 5.
    const std::vector<EventCase> cases = {
        {"plain mouse press", MakeEvent(EventType::kLeftMouseDown), false, 0, 5, 0, kNow, 0},
        {"plain mouse release", MakeEvent(EventType::kLeftMouseUp), false, 0, 5, 0, 0, kNow},
        {"plain right press keeps the times", MakeEvent(EventType::kRightMouseDown), false, 0, 5, 0, 0, 0},
        {"plain mouse move", MakeEvent(EventType::kMouseMoved), false, 0, 5, 0, 0, 0},
        {"other button drag", MakeEvent(EventType::kOtherMouseDragged), false, 0, 5, 0, 0, 0},
        {"tablet point", MakeEvent(EventType::kTabletPoint), false, 1, 1200, 0, 0, 0},
        {"tablet point with eraser in proximity", MakeEvent(EventType::kTabletPoint), true, 1, 1200, 1, 0, 0},
        {"tablet-subtype press", MakeEvent(EventType::kLeftMouseDown, EventSubtype::kTabletPoint), false, 1,
         1200, 0, kNow, 0},
        {"tablet-subtype release", MakeEvent(EventType::kLeftMouseUp, EventSubtype::kTabletPoint), true, 1,
         1200, 1, 0, kNow},
        {"tablet-subtype drag", MakeEvent(EventType::kLeftMouseDragged, EventSubtype::kTabletPoint), false, 1,
         1200, 0, 0, 0},
        {"proximity subtype on a mouse event is not a tablet event",
         MakeEvent(EventType::kMouseMoved, EventSubtype::kTabletProximity), false, 0, 5, 0, 0, 0},
        {"proximity changes nothing else", Proximity(macos::PointingDeviceType::kEraser), false, 1, 5, 0, 0,
         0},
    };
    // Each row starts from a fresh Before() record and its own copy of the eraser flag, so no row
    // depends on the one before it.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        OXLD_TabletServerData record = Before();
        bool eraser = c.eraserBefore;
        // Every event in the table is of a monitored type, so the call returns true for each row.
        EXPECT_TRUE(ApplyTabletEvent(c.event, kNow, eraser, record));
        EXPECT_EQ(record.inUse, c.inUse);
        EXPECT_EQ(record.x, c.x);
        EXPECT_EQ(record.eraser, c.eraser);
        EXPECT_EQ(record.lastDownTime, c.down);
        EXPECT_EQ(record.lastUpTime, c.up);
        // Only rows where tablet data was copied (inUse 1, x 1200) check the other copied fields;
        // the proximity row keeps x at 5 and skips them.
        if (c.inUse == 1 && c.x == 1200) {
            EXPECT_EQ(record.y, -340);
            EXPECT_EQ(record.pressure, 0.75f);
            EXPECT_EQ(record.tiltX, -0.5f);
            EXPECT_EQ(record.tiltY, 0.25f);
        }
    }
}

// Proximity events only set the remembered flag and the next tablet point publishes it: eraser
// then a point gives 1, a pen proximity leaves the published 1, and the point after it gives 0.
TEST(TabletEventRules, EraserFollowsTheLastProximity) {
    OXLD_TabletServerData record;
    bool eraser = false;
    ApplyTabletEvent(Proximity(macos::PointingDeviceType::kEraser), kNow, eraser, record);
    ApplyTabletEvent(MakeEvent(EventType::kTabletPoint), kNow, eraser, record);
    EXPECT_EQ(record.eraser, 1);
    ApplyTabletEvent(Proximity(macos::PointingDeviceType::kPen), kNow, eraser, record);
    EXPECT_EQ(record.eraser, 1) << "a proximity event alone publishes nothing";
    ApplyTabletEvent(MakeEvent(EventType::kTabletPoint), kNow, eraser, record);
    EXPECT_EQ(record.eraser, 0);
}

// A proximity event without a readable record leaves the remembered device as it was.
TEST(TabletEventRules, UnreadableProximityKeepsTheEraser) {
    OXLD_TabletServerData record;
    bool eraser = true;
    Event event = Proximity(macos::PointingDeviceType::kPen);
    // The event keeps its proximity type but its proximity data is marked unreadable.
    event.hasProximity = false;
    ApplyTabletEvent(event, kNow, eraser, record);
    EXPECT_TRUE(eraser);
}

TEST(TabletEventRules, UnmonitoredTypesChangeNothing) {
    Event event = MakeEvent(EventType::kLeftMouseDown);
    // ApplyTabletEvent returns false for this type, and the record keeps inUse 1 from Before().
    event.type = static_cast<EventType>(10);  // a key event
    OXLD_TabletServerData record = Before();
    bool eraser = false;
    EXPECT_FALSE(ApplyTabletEvent(event, kNow, eraser, record));
    EXPECT_EQ(record.inUse, 1);
}

// Members are initialised in declaration order, so `shared` and `now` exist before `writer` and
// `server` use them; tests move the server's clock by changing `now`.
class ServerFixture : public ::testing::Test {
  protected:
    PenTime now = 5000.0L;
    TabletSharedRecord shared{};
    TabletRecordWriter writer{shared};
    OXLD_TabletServer server{writer, [this] { return now; }};
};

// Constructing the server already publishes a cleared record and counts one retainer, the
// launcher.
TEST_F(ServerFixture, InitClearsThePublishedStateAndCountsTheLauncher) {
    EXPECT_EQ(server.NumRetainers(), 1);
    OXLD_TabletServerData read;
    ASSERT_TRUE(ReadTabletRecord(shared, read));
    EXPECT_EQ(read.inUse, 0);
    EXPECT_EQ(read.lastDownTime, 0);
    EXPECT_EQ(read.lastUpTime, 0);
    EXPECT_FALSE(server.ShouldTerminate());
}

struct KeepAliveCase {
    const char* name;
    int removals;       // RemoveRetainer calls at t = 5000
    int additions;      // AddRetainer calls at t = 5000, before the removals
    double eventAfter;  // seconds after 5000 at which the keep-alive test runs
    bool terminates;
};

// With no retainers the server ends only once more than one second has passed since the last
// removal (0.9 and 1.0 keep it, 2.0 ends it); with retainers it ends after more than 3600 seconds
// without a ping.
TEST_F(ServerFixture, KeepAliveTable) {
    const std::vector<KeepAliveCase> cases = {
        {"last retainer gone, event in the same second", 1, 0, 0.9, false},
        {"last retainer gone, event one whole second later", 1, 0, 1.0, false},
        {"last retainer gone, event two seconds later", 1, 0, 2.0, true},
        {"one retainer left", 1, 1, 2.0, false},
        {"retainers, pinged an hour ago", 0, 0, 3600.0, false},
        {"retainers, no ping for 3601 seconds", 0, 0, 3601.0, true},
    };
    for (const KeepAliveCase& c : cases) {
        SCOPED_TRACE(c.name);
        now = 5000.0L;
        // A server made at t = 5000 for each row, so its counts and times come from that row
        // alone; every row shares the fixture's writer.
        OXLD_TabletServer fresh(writer, [this] { return now; });
        for (int i = 0; i < c.additions; ++i) fresh.AddRetainer();
        for (int i = 0; i < c.removals; ++i) fresh.RemoveRetainer();
        now = 5000.0L + c.eventAfter;
        EXPECT_EQ(fresh.ShouldTerminate(), c.terminates);
    }
}

// Ping at 8000 restarts the hour: at 11000 (3000 later) the server stays, at 11601 (3601 later) it
// ends.
TEST_F(ServerFixture, PingPostponesTheHourlyEnd) {
    now += 3000;
    server.Ping();
    now += 3000;
    EXPECT_FALSE(server.ShouldTerminate());
    now += 601;
    EXPECT_TRUE(server.ShouldTerminate());
}

// Guards a count driven negative by a stray RemoveRetainer: a client that retains afterwards must
// count, so the server does not end under it.
TEST_F(ServerFixture, RetainerCountNeverGoesBelowZero) {
    // Two removals from a count of one: the second would take it to -1, but the count stops at 0.
    server.RemoveRetainer();
    server.RemoveRetainer();
    EXPECT_EQ(server.NumRetainers(), 0);
    server.AddRetainer();
    EXPECT_EQ(server.NumRetainers(), 1);
    now += 10;
    // With one retainer again, ten seconds without a ping is far short of the hour, so the server
    // stays.
    EXPECT_FALSE(server.ShouldTerminate());
}

TEST_F(ServerFixture, RemoteCallsByName) {
    // Calls are dispatched by name; the server starts with the launcher's retainer, so adding one
    // makes 2.
    EXPECT_EQ(server.HandleRemoteCall("AddRetainer"), 0);
    EXPECT_EQ(server.NumRetainers(), 2);
    EXPECT_EQ(server.HandleRemoteCall("RemoveRetainer"), 0);
    EXPECT_EQ(server.NumRetainers(), 1);
    now += 4000;
    // Ping at t = 9000 restarts the hour, so the server does not end here.
    EXPECT_EQ(server.HandleRemoteCall("Ping"), 0);
    EXPECT_FALSE(server.ShouldTerminate());
    // GetDataPointer answers with the shared record's address as an integer.
    EXPECT_EQ(server.HandleRemoteCall("GetDataPointer"), reinterpret_cast<int64_t>(&shared));
    // Shutdown yields no value, so HandleRemoteCall returns std::nullopt.
    EXPECT_EQ(server.HandleRemoteCall("Shutdown"), std::nullopt);
}

}  // namespace

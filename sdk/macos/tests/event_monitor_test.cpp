// The global event monitor: events in order, the mask, and what the wire refuses.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "../posix/UnixSocket.h"
#include "SessionForTest.h"
#include "macos/EventMonitor.h"

namespace {

using macos::Event;
using macos::EventType;

// Builds an event whose absoluteX carries `n`, so the tests can tell events apart and check their
// order after delivery; every other field keeps Event's defaults.
Event Numbered(EventType type, int n) {
    Event event;
    event.type = type;
    event.absoluteX = n;
    return event;
}

// Each field gets a value unlikely to be a default: a negative x, a large y, and fractions that a
// float holds exactly, so the float comparisons below are exact and a field dropped or swapped on
// the wire shows as a mismatch.
TEST(Events, WireRoundTripKeepsEveryField) {
    Event event;
    event.type = EventType::kTabletProximity;
    event.subtype = macos::EventSubtype::kTabletProximity;
    event.absoluteX = -7;
    event.absoluteY = 123456;
    event.pressure = 0.125f;
    event.tiltX = -0.5f;
    event.tiltY = 0.75f;
    event.hasProximity = true;
    // The unique id has a different value in every byte, so a byte lost or reordered in encoding
    // changes it.
    event.proximity = {42, 0x1122334455667788ull, macos::PointingDeviceType::kEraser, true};
    std::array<std::byte, macos::kEventWireSize> wire;
    macos::EncodeEvent(event, wire);
    const auto decoded = macos::DecodeEvent(wire);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->type, event.type);
    EXPECT_EQ(decoded->subtype, event.subtype);
    EXPECT_EQ(decoded->absoluteX, -7);
    EXPECT_EQ(decoded->absoluteY, 123456);
    EXPECT_EQ(decoded->pressure, 0.125f);
    EXPECT_EQ(decoded->tiltX, -0.5f);
    EXPECT_EQ(decoded->tiltY, 0.75f);
    macos::TabletProximityRecord proximity;
    ASSERT_TRUE(macos::GetTabletProximityRecord(*decoded, proximity));
    EXPECT_EQ(proximity.deviceId, 42);
    EXPECT_EQ(proximity.uniqueId, 0x1122334455667788ull);
    EXPECT_EQ(proximity.pointerType, macos::PointingDeviceType::kEraser);
    EXPECT_TRUE(proximity.enteringProximity);
    // A buffer one byte short of kEventWireSize must decode to no event at all, not to a partial
    // one.
    EXPECT_FALSE(macos::DecodeEvent(std::span(wire).first(macos::kEventWireSize - 1)).has_value());
}

// The hasProximity flag alone is not enough: a tablet point with the flag set still yields no
// record, so the event type decides.
TEST(Events, OnlyProximityEventsCarryAProximityRecord) {
    Event event;
    event.type = EventType::kTabletPoint;
    event.hasProximity = true;
    macos::TabletProximityRecord proximity;
    EXPECT_FALSE(macos::GetTabletProximityRecord(event, proximity));
}

// The mask selects left-mouse-down and tablet-point only, so mouse moves must be filtered out.
TEST(GlobalEventMonitor, DeliversMaskedEventsInOrder) {
    SessionForTest session;
    std::vector<Event> seen;
    macos::GlobalEventMonitor monitor(
        macos::EventMaskBit(EventType::kLeftMouseDown) | macos::EventMaskBit(EventType::kTabletPoint),
        [&](const Event& event) { seen.push_back(event); });
    std::vector<Event> events;
    for (int n = 0; n < 200; ++n) {
        // Every third event (n = 0, 3, …, 198: 67 of them) is a mouse move. The other 133 are
        // tablet points, and with the final mouse-down 134 events should arrive.
        events.push_back(Numbered(n % 3 == 0 ? EventType::kMouseMoved : EventType::kTabletPoint, n));
    }
    events.push_back(Numbered(EventType::kLeftMouseDown, 999));
    // The returned count is 1 with this one monitor in the session, and 0 with none (see
    // NoMonitorNoDelivery).
    EXPECT_EQ(macos::PostGlobalEvents(events), 1u);
    // Delivery happens only inside DispatchPending, on the calling thread, so `seen` is filled by
    // the time it returns.
    monitor.DispatchPending();
    std::vector<int> expected;
    for (const Event& event : events) {
        // The expected list is derived from the posted one by the same mask rule, keeping order,
        // so any reordering or loss fails the comparison.
        if (event.type != EventType::kMouseMoved) expected.push_back(event.absoluteX);
    }
    std::vector<int> got;
    for (const Event& event : seen) got.push_back(event.absoluteX);
    EXPECT_EQ(got, expected);
}

// Guards the mask test against event types that have no bit: a type from the wire was used as a shift
// count, which for 64 and above wrapped onto a monitored bit (and is undefined).
TEST(GlobalEventMonitor, TypesOutsideEveryMaskAreNeverDelivered) {
    SessionForTest session;
    std::vector<Event> seen;
    // An all-ones mask: if out-of-range types were delivered, no bit test would have stopped them.
    macos::GlobalEventMonitor monitor(~uint64_t{0}, [&](const Event& event) { seen.push_back(event); });
    std::vector<Event> events;
    // 64 + 23 taken modulo 64 lands on bit 23. Each event's absoluteX records the type it was
    // given.
    for (int type : {-1, 64, 65, 64 + 23, 1 << 20})
        events.push_back(Numbered(static_cast<EventType>(type), type));
    events.push_back(Numbered(EventType::kTabletPoint, 23));
    EXPECT_EQ(macos::PostGlobalEvents(events), 1u);
    monitor.DispatchPending();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::kTabletPoint);
    // EventMaskBit yields 0 for a type outside 0..63, so no mask, not even all ones, can select
    // it.
    EXPECT_EQ(macos::EventMaskBit(static_cast<EventType>(64)), 0u);
    EXPECT_EQ(macos::EventMaskBit(static_cast<EventType>(-1)), 0u);
}

TEST(GlobalEventMonitor, NoMonitorNoDelivery) {
    SessionForTest session;
    const Event event;
    // With no monitor in the session the post reaches nobody and reports 0.
    EXPECT_EQ(macos::PostGlobalEvents(std::span(&event, 1)), 0u);
}

TEST(GlobalEventMonitor, RemovedMonitorNoLongerReceives) {
    SessionForTest session;
    {
        // Created and destroyed at once; the post below counts 1, so the destroyed monitor is no
        // longer a receiver.
        macos::GlobalEventMonitor gone(~0ull, [](const Event&) {});
    }
    int seen = 0;
    macos::GlobalEventMonitor monitor(~0ull, [&](const Event&) { ++seen; });
    const Event event;
    EXPECT_EQ(macos::PostGlobalEvents(std::span(&event, 1)), 1u);
    monitor.DispatchPending();
    EXPECT_EQ(seen, 1);
}

// Nothing waits in a monitor's queue once the waiting post returns with its events taken: the monitor,
// which starts draining only later, has read them all.
TEST(GlobalEventMonitor, WaitingPostReturnsOnceTheMonitorHasTakenTheEvents) {
    SessionForTest session;
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    macos::GlobalEventMonitor monitor(~0ull, [&](const Event&) { ++seen; });
    std::thread drainer([&] {
        // The first dispatch comes 30 ms after the post starts waiting, so the wait must outlast a
        // queue that is still full.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        while (!stop) {
            monitor.DispatchPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::vector<Event> events(100, Numbered(EventType::kTabletPoint, 1));
    bool taken = false;
    // The 20-second limit is far above what a draining monitor needs; `taken` reports whether the
    // monitor took every event before the limit.
    EXPECT_EQ(macos::PostGlobalEventsAndWait(events, std::chrono::seconds(20), &taken), 1u);
    EXPECT_TRUE(taken);
    std::byte peek;
    // A non-blocking peek that fails with EAGAIN shows that no datagram is left on the monitor's
    // socket.
    EXPECT_EQ(recv(monitor.FileDescriptor(), &peek, 1, MSG_PEEK | MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    stop = true;
    drainer.join();
    EXPECT_EQ(seen, 100);
}

// A monitor that never drains bounds the wait: the events stay in its queue for a later dispatch.
TEST(GlobalEventMonitor, WaitingPostGivesUpOnAMonitorThatDoesNotDrain) {
    SessionForTest session;
    int seen = 0;
    macos::GlobalEventMonitor monitor(~0ull, [&](const Event&) { ++seen; });
    const Event event;
    // `taken` starts true, so the test sees the call clear it.
    bool taken = true;
    EXPECT_EQ(macos::PostGlobalEventsAndWait(std::span(&event, 1), std::chrono::milliseconds(20), &taken),
              1u);
    EXPECT_FALSE(taken);
    // The event stayed queued through the failed wait and is still delivered by a later dispatch.
    EXPECT_EQ(monitor.DispatchPending(), 1u);
    EXPECT_EQ(seen, 1);
}

// Guards reads past a datagram: a count larger than the events present delivers only those present,
// and a runt carries nothing.
TEST(GlobalEventMonitor, DatagramShorterThanItsCountDeliversWhatItHolds) {
    SessionForTest session;
    int seen = 0;
    macos::GlobalEventMonitor monitor(~0ull, [&](const Event&) { ++seen; });
    // The layout is a 4-byte count, then kEventWireSize bytes per event. Here the count claims 50
    // events while one follows, written in host byte order.
    std::vector<std::byte> datagram(4 + macos::kEventWireSize);
    const uint32_t claimed = 50;
    std::memcpy(datagram.data(), &claimed, sizeof(claimed));
    macos::EncodeEvent(Numbered(EventType::kMouseMoved, 1), std::span<std::byte, macos::kEventWireSize>(
                                                                datagram.data() + 4, macos::kEventWireSize));
    // The datagrams go straight to every monitor socket in the session's event-monitors folder,
    // bypassing PostGlobalEvents.
    int sender = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    for (const auto& entry :
         std::filesystem::directory_iterator(macos::posix::SessionFolder("event-monitors"))) {
        const sockaddr_un address = macos::posix::SocketAddress(entry.path());
        // Each socket gets the whole datagram, then a 2-byte runt shorter than the count field
        // itself.
        for (size_t size : {datagram.size(), size_t{2}}) {
            ASSERT_GT(sendto(sender, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&address),
                             sizeof(address)),
                      0);
        }
    }
    close(sender);
    // Only the single encoded event arrives: none of the 49 claimed but absent, and nothing from
    // the runt.
    EXPECT_EQ(monitor.DispatchPending(), 1u);
    EXPECT_EQ(seen, 1);
}

}  // namespace

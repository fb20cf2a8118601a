/*
 * Tests the supervisors that watch a keyframe stream on idle calls and invalidate its cache when
 * keys change. FakeStream serves editable key records, counts reads and invalidations, and
 * advances the fixture's clock by readCost on each read, so reading eats into the supervisor's
 * time budget for a check. The supervisor reads the time through a lambda returning m_now, and
 * every test moves m_now forward itself because checks are rate-limited.
 */
#include "ui/KeyframeSupervisor.h"

#include <gtest/gtest.h>

#include <vector>

#include "ParamPositions.h"

namespace {

// A stream of keys the test edits; counts reads and invalidations. Each read advances the clock.
class FakeStream : public KeyframeSource {
  public:
    std::int32_t KeyCount() override { return static_cast<std::int32_t>(keys.size()); }
    // Each read costs readCost seconds of fake clock; at() throws on an index past the end.
    KeyframeRecord GetKeyData(std::int32_t index) override {
        ++reads;
        *clock += readCost;
        return keys.at(static_cast<std::size_t>(index));
    }
    void InvalidateCache() override { ++invalidations; }

    std::vector<KeyframeRecord> keys;
    int reads = 0;
    int invalidations = 0;
    OX_ClockSeconds* clock = nullptr;
    OX_ClockSeconds readCost = 0;
};

class SupervisorTest : public ::testing::Test {
  protected:
    // The lambda captures this, so the supervisor always sees the current m_now, and the stream's
    // clock points at the same value so reads advance it.
    SupervisorTest() : m_supervisor([this] { return m_now; }) { m_stream.clock = &m_now; }

    void SetKeys(int count) {
        m_stream.keys.clear();
        // Keys get distinct first fields, 0, 10, 20 and so on, and identical remaining fields.
        for (int i = 0; i < count; ++i) m_stream.keys.push_back({i * 10, 24, 1, 1});
    }
    // One idle call, far enough after the previous one.
    void Idle(bool suppress = false) {
        // Half a second is far beyond the tenth-of-a-second spacing, so every Idle call runs a
        // check.
        m_now += 0.5;
        m_supervisor.LaunchCheck(m_stream, suppress);
    }

    OX_ClockSeconds m_now = 1000;
    FakeStream m_stream;
    PaintKeysSupervisor m_supervisor;
};

TEST_F(SupervisorTest, WatchesItsOwnStream) {
    EXPECT_EQ(m_supervisor.ParamIndex(), tavrin::kParamPaintKeyframes);
    EXPECT_EQ(FillKeysSupervisor().ParamIndex(), tavrin::kParamFillKeyframes);
}

// The first check of a non-empty stream counts as a change: it invalidates once and fills the
// cache, and unchanged checks after it stay quiet.
TEST_F(SupervisorTest, FirstCheckOfAStreamWithKeysInvalidatesOnceThenNothingChanges) {
    SetKeys(3);
    Idle();
    EXPECT_EQ(m_stream.invalidations, 1);
    EXPECT_EQ(m_supervisor.CachedKeyCount(), 3u);
    for (int i = 0; i < 5; ++i) Idle();
    EXPECT_EQ(m_stream.invalidations, 1);
}

TEST_F(SupervisorTest, AnEmptyStreamNeverInvalidates) {
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_EQ(m_stream.invalidations, 0);
}

TEST_F(SupervisorTest, OutsideChangesAreSeenButAValueChangeIsNot) {
    struct Change {
        const char* name;
        void (*apply)(std::vector<KeyframeRecord>&);
        bool seen;
    };
    // Each row edits a fresh four-key stream after a fresh supervisor has cached it; only the last
    // row changes nothing, so a same-time value paste is not seen.
    const Change changes[] = {
        {"key moved in time", [](auto& k) { k[1].timeValue += 5; }, true},
        {"time scale changed", [](auto& k) { k[2].timeScale = 30; }, true},
        {"in interpolation changed", [](auto& k) { k[0].inInterpolation = 2; }, true},
        {"out interpolation changed", [](auto& k) { k[3].outInterpolation = 3; }, true},
        {"key deleted", [](auto& k) { k.pop_back(); }, true},
        {"key added",
         [](auto& k) {
             k.push_back({999, 24, 1, 1});
         },
         true},
        {"nothing (a pasted value at the same time)", [](auto&) {}, false},
    };
    for (const Change& change : changes) {
        SetKeys(4);
        // A new supervisor for each row, so one row's cache cannot carry into the next.
        PaintKeysSupervisor supervisor([this] { return m_now; });
        m_now += 1;
        supervisor.LaunchCheck(m_stream, false);  // fills the cache
        // The filling check itself invalidated; resetting leaves only the change counted.
        m_stream.invalidations = 0;
        change.apply(m_stream.keys);
        m_now += 1;
        supervisor.LaunchCheck(m_stream, false);
        EXPECT_EQ(m_stream.invalidations, change.seen ? 1 : 0) << change.name;
        // The refilled cache matches: the next check is quiet.
        m_now += 1;
        supervisor.LaunchCheck(m_stream, false);
        EXPECT_EQ(m_stream.invalidations, change.seen ? 1 : 0) << change.name;
    }
}

// A suppressed check refills the cache without invalidating, so the next normal check finds a
// matching cache.
TEST_F(SupervisorTest, SuppressedCheckRefillsWithoutInvalidating) {
    SetKeys(2);
    Idle(true);
    EXPECT_EQ(m_stream.invalidations, 0);
    EXPECT_EQ(m_supervisor.CachedKeyCount(), 2u);
    Idle();
    EXPECT_EQ(m_stream.invalidations, 0);
}

// Idle invalidates for the new key count (1) without moving the check time, so the call 0.01 later
// still checks and finds nothing. The edit is tried 0.05 after that check, too early, and seen at
// 0.11 after it (2).
TEST_F(SupervisorTest, ChecksRunAtMostEveryTenthOfASecond) {
    SetKeys(2);
    Idle();  // a new key count: the check time stays, so the next idle call checks at once
    m_now += 0.01;
    m_supervisor.LaunchCheck(m_stream, false);
    m_stream.keys[0].timeValue = 77;
    m_now += 0.05;
    m_supervisor.LaunchCheck(m_stream, false);
    EXPECT_EQ(m_stream.invalidations, 1);  // too early: not looked at
    m_now += 0.06;
    m_supervisor.LaunchCheck(m_stream, false);
    EXPECT_EQ(m_stream.invalidations, 2);
}

// At 1 ms a read, one check compares 10 to 30 of the 100 keys and leaves Cursor at the number
// read. A change at key 90 takes several more checks to reach, and Cursor is 0 after the refilling
// check.
TEST_F(SupervisorTest, ALongStreamIsComparedInRotationWithinTheBudget) {
    SetKeys(100);
    Idle();  // cache filled
    m_stream.reads = 0;
    // Reads were free while the cache filled, so the cost affects only the comparing checks.
    m_stream.readCost = 0.001;  // 1 ms a key: about 20 keys fit a check
    Idle();
    const int firstReads = m_stream.reads;
    EXPECT_GT(firstReads, 10);
    EXPECT_LT(firstReads, 30);
    EXPECT_EQ(m_supervisor.Cursor(), firstReads);
    // A change beyond the first check's keys is found by a later check.
    m_stream.keys[90].timeValue = -1;
    int checks = 0;
    // Bounded at 20 checks so a missed change fails the test instead of looping forever.
    while (m_stream.invalidations == 1 && checks < 20) {
        Idle();
        ++checks;
    }
    EXPECT_EQ(m_stream.invalidations, 2);
    EXPECT_GT(checks, 1);
    EXPECT_EQ(m_supervisor.Cursor(), 0);
}

// With free reads a check of five keys reads each key exactly once, five reads a check.
TEST_F(SupervisorTest, AQuickCheckComparesEveryKeyOnce) {
    SetKeys(5);
    Idle();
    m_stream.reads = 0;
    Idle();
    EXPECT_EQ(m_stream.reads, 5);
    Idle();
    EXPECT_EQ(m_stream.reads, 10);
}

}  // namespace

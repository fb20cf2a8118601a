// The pointer sampler: its loop pass by pass over an injected pointer, pen and clock, then its thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ElementTreeClickCheck.h"
#include "OX_PointerGrabLoop.h"
#include "OX_PointerSampleInfo.h"
#include "TabletRecordMapping.h"

namespace {

using namespace std::chrono_literals;
using Point = OX_PointTemplate<float>;

constexpr OX_ClockSeconds kStart = 1800000000.0L;
constexpr OX_ClockSeconds kPoll = 0.001L;

// A pen whose state and server times the test sets; it can be told to fail.
class FakePen : public PointerPenSource {
  public:
    bool Connected() override { return connected; }
    bool CurrentState(GraphicPenStateData& out) override {
        if (failAfterReads >= 0 && reads.fetch_add(1) >= failAfterReads) {
            throw TabletRecordError("the tablet record went away");
        }
        out = state;
        return state.inUse;
    }
    OX_ClockSeconds LastDownTime() override { return downTime; }
    OX_ClockSeconds LastUpTime() override { return upTime; }

    bool connected = true;
    GraphicPenStateData state;
    OX_ClockSeconds downTime = 0;
    OX_ClockSeconds upTime = 0;
    int failAfterReads = -1;  // -1: never fails
    std::atomic<int> reads{0};
};

// A sampler with a judge the test chooses; it records the points it was asked about.
class JudgedSampler : public OX_PointerSampleInfo {
  public:
    ~JudgedSampler() { KillGrabThread(); }
    int CheckClickLegitimacy(Point point) override {
        asked.push_back(point);
        return judge ? judge(point) : kClickLegitimate;
    }
    std::function<int(Point)> judge;
    std::vector<Point> asked;
};

// Runs passes of one loop by hand; the clock moves one millisecond before every pass.
class SamplerLoopTest : public ::testing::Test {
  protected:
    SamplerLoopTest() {
        sampler.SetSources(
            pointer, [this] { return now; }, &pen);
        loop = std::make_unique<PointerGrabLoop>(sampler);
    }

    // `step` 0 polls again within the same millisecond of the clock.
    bool Pass(float x, bool primaryDown, OX_ClockSeconds step = kPoll) {
        pointer.SetLocation({x, 2 * x});
        pointer.SetPressedMouseButtons(primaryDown ? macos::kPrimaryButtonBit : 0);
        now += step;
        return loop->RunPass();
    }
    void Passes(int n, bool primaryDown, float firstX = 0) {
        for (int i = 0; i < n; ++i) Pass(firstX + i, primaryDown);
    }
    std::vector<bool> Buttons() {
        std::vector<bool> buttons;
        for (int i = 0; i < sampler.GetSampleCount(); ++i) buttons.push_back(sampler.Samples()[i].buttonDown);
        return buttons;
    }
    std::vector<float> Xs() {
        std::vector<float> xs;
        for (int i = 0; i < sampler.GetSampleCount(); ++i) xs.push_back(sampler.Samples()[i].x);
        return xs;
    }

    OX_ClockSeconds now = kStart;
    macos::PointerStandIn pointer;
    FakePen pen;
    JudgedSampler sampler;
    std::unique_ptr<PointerGrabLoop> loop;
};

TEST_F(SamplerLoopTest, PressDragAndReleaseAreRecordedThenNothing) {
    Passes(3, false);
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    Pass(10, true);
    const OX_ClockSeconds pressTime = now;
    Passes(2, true, 11);
    Pass(20, false);
    const OX_ClockSeconds releaseTime = now;
    Passes(3, false, 21);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(Xs(), (std::vector<float>{10, 11, 12, 20}));
    EXPECT_EQ(sampler.Samples()[1].y, 22.0f);
    EXPECT_EQ(sampler.Samples()[0].time, pressTime);
    EXPECT_EQ(sampler.asked.size(), 1u) << "the judge is asked once per press";
    EXPECT_EQ(sampler.asked[0].x, 10.0f);
    EXPECT_FALSE(sampler.ButtonDown());
    EXPECT_EQ(sampler.LastButtonDownTime(), pressTime);
    EXPECT_EQ(sampler.LastButtonUpTime(), releaseTime);
}

// Only the primary button alone is a stroke button.
TEST_F(SamplerLoopTest, ChordedButtonsAreNotAPress) {
    pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit | macos::kSecondaryButtonBit);
    now += kPoll;
    loop->RunPass();
    pointer.SetPressedMouseButtons(macos::kSecondaryButtonBit);
    now += kPoll;
    loop->RunPass();
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    EXPECT_FALSE(sampler.ButtonDown());
}

TEST_F(SamplerLoopTest, RefusedPressLeavesNoSampleNotEvenItsRelease) {
    sampler.judge = [](Point) { return kClickRefused; };
    Passes(5, true);
    Passes(2, false);
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    sampler.judge = nullptr;
    Passes(2, true, 50);
    EXPECT_EQ(Xs(), (std::vector<float>{50, 51})) << "the next press is judged afresh";
}

TEST_F(SamplerLoopTest, UndecidedPressIsDeliveredLateInOrderWhenTheJudgeSaysYes) {
    int answer = kClickUndecided;
    sampler.judge = [&](Point) { return answer; };
    Passes(300, true);  // 0.3 s of undecided press: held
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    EXPECT_EQ(loop->HeldCount(), 300);
    answer = kClickLegitimate;
    Pass(300, true);  // accepted: the current sample follows the held ones
    ASSERT_EQ(sampler.GetSampleCount(), 301);
    for (int i = 0; i < 301; ++i) {
        EXPECT_EQ(sampler.Samples()[i].x, float(i));
        if (i > 0) {
            EXPECT_LT(sampler.Samples()[i - 1].time, sampler.Samples()[i].time);
        }
    }
    for (const Point& point : sampler.asked) EXPECT_EQ(point.x, 0.0f) << "always about the press point";
    Pass(301, false);
    EXPECT_EQ(sampler.GetSampleCount(), 302);
    EXPECT_FALSE(sampler.Samples()[301].buttonDown);
}

TEST_F(SamplerLoopTest, UndecidedPressExpiresAfterHalfASecondAndTheRestOfItIsIgnored) {
    sampler.judge = [](Point) { return kClickUndecided; };
    Passes(600, true);
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    EXPECT_EQ(loop->HeldCount(), 0) << "held samples are dropped at 0.5 s";
    sampler.judge = nullptr;
    Passes(10, true);
    Pass(0, false);
    EXPECT_EQ(sampler.GetSampleCount(), 0) << "no sample of the expired press, its release included";
    Passes(1, true, 7);
    EXPECT_EQ(Xs(), (std::vector<float>{7}));
}

// 4990 waiting and 20 held: only 10 fit, no current sample is added, and the press is then ignored.
TEST_F(SamplerLoopTest, AcceptedHeldSamplesBeyondTheBufferAreDropped) {
    Passes(4994, true);
    Pass(0, false);
    sampler.ResumeGrab(5);
    ASSERT_EQ(sampler.GetSampleCount(), 4990);
    int answer = kClickUndecided;
    sampler.judge = [&](Point) { return answer; };
    Passes(20, true, 1000);
    ASSERT_EQ(loop->HeldCount(), 20);
    answer = kClickLegitimate;
    Pass(2000, true);
    ASSERT_EQ(sampler.GetSampleCount(), kPointerSampleCapacity);
    EXPECT_EQ(sampler.Samples()[4990].x, 1000.0f);
    EXPECT_EQ(sampler.Samples()[4999].x, 1009.0f);
    sampler.ResumeGrab(100);
    Passes(3, true, 3000);
    Pass(0, false);
    EXPECT_EQ(sampler.GetSampleCount(), kPointerSampleCapacity - 100) << "the rest of that press is ignored";
}

// A full buffer stops sampling, the button bookkeeping included, until the consumer takes samples.
TEST_F(SamplerLoopTest, FullBufferStopsPollingUntilDrained) {
    Passes(kPointerSampleCapacity, true);
    EXPECT_FALSE(Pass(0, false));
    EXPECT_EQ(sampler.GetSampleCount(), kPointerSampleCapacity);
    EXPECT_TRUE(sampler.ButtonDown()) << "the release was not polled";
    sampler.ResumeGrab(kPointerSampleCapacity);
    EXPECT_TRUE(Pass(42, false));
    EXPECT_EQ(Xs(), (std::vector<float>{42}));
    EXPECT_FALSE(sampler.Samples()[0].buttonDown);
}

TEST_F(SamplerLoopTest, ResumeGrabRemovesTheFirstSamplesInOrder) {
    struct Case {
        const char* name;
        int n;
        std::vector<float> left;
    };
    const std::vector<Case> cases = {
        {"none", 0, {0, 1, 2, 3, 4}},      {"two", 2, {2, 3, 4}}, {"all", 5, {}}, {"more than held", 9, {}},
        {"negative", -1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Pass(0, false);
        sampler.ResumeGrab(sampler.GetSampleCount());
        Passes(5, true);
        sampler.ResumeGrab(c.n);
        EXPECT_EQ(Xs(), c.left) << c.name;
    }
}

// A click shorter than one poll is seen only through the server's press and release times.
TEST_F(SamplerLoopTest, ShortClickBetweenPollsGivesOnePressAndARelease) {
    Passes(3, false);
    pen.downTime = now + 0.0002L;  // pressed and released between two polls
    pen.upTime = now + 0.0004L;
    Passes(4, false, 10);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Xs(), (std::vector<float>{10, 11}));
    EXPECT_GT(sampler.LastButtonDownTime(), 0.0L);
}

// Under load the server may publish a press several polls after it stamped it: the click still counts,
// once, and a press the polls saw held down is never replayed after its release.
TEST_F(SamplerLoopTest, ShortClickPublishedLateIsStillSeenOnce) {
    Passes(2, false);
    const OX_ClockSeconds stamped = now + 0.0002L;
    Passes(3, false, 10);  // the server has not published the click yet
    pen.downTime = stamped;
    pen.upTime = stamped + 0.0002L;
    Passes(4, false, 20);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Xs(), (std::vector<float>{20, 21}));

    Passes(3, true, 30);  // a real press; its server time arrives while the button is down
    pen.downTime = now - 0.0015L;
    Pass(33, true);
    pen.upTime = now;
    Passes(3, false, 40);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, true, true, true, true, false}));
}

// Polls within the millisecond of a press the poll never saw keep the button down only while the server
// has no later release; a press older than the previous poll is not synthesized again.
TEST_F(SamplerLoopTest, ServerPressLastsOnlyWhileTheServerHasNoRelease) {
    Pass(0, false);
    pen.downTime = now;
    Pass(1, false, 0);
    Pass(2, false, 0);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true}));
    pen.upTime = now;
    Pass(3, false, 0);
    Passes(3, false, 4);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false}));
}

// No server (or an unreadable time, which reads as 0) synthesizes nothing.
TEST_F(SamplerLoopTest, NoClickWithoutAServerTime) {
    struct Case {
        const char* name;
        bool connected;
        OX_ClockSeconds down;
    };
    for (const Case& c : {Case{"not connected", false, kStart + 1}, Case{"unreadable", true, 0}}) {
        pen.connected = c.connected;
        pen.downTime = c.down;
        Passes(3, false);
        EXPECT_EQ(sampler.GetSampleCount(), 0) << c.name;
    }
}

TEST_F(SamplerLoopTest, PenStateIsCopiedOnlyWhenInUse) {
    Pass(0, true);
    pen.state = {true, 0, 0, 0.75f, 0.25f, -0.5f, true, true};
    Pass(1, true);
    const OX_PointerSampleData& mouse = sampler.Samples()[0];
    EXPECT_FALSE(mouse.penValid);
    EXPECT_FALSE(mouse.eraser);
    const OX_PointerSampleData& eraser = sampler.Samples()[1];
    EXPECT_TRUE(eraser.penValid);
    EXPECT_TRUE(eraser.eraser);
    EXPECT_EQ(eraser.pressure, 0.75f);
    EXPECT_EQ(eraser.tiltX, 0.25f);
    EXPECT_EQ(eraser.tiltY, -0.5f);
    EXPECT_TRUE(eraser.penFlag);
    EXPECT_FALSE(eraser.tangentsSet);
}

// Pausing ends a held press with one sample whose button is up, then samples nothing.
TEST_F(SamplerLoopTest, PauseEndsThePressWithAReleaseSample) {
    Passes(2, true);
    sampler.pause = true;
    Passes(3, true, 10);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Xs(), (std::vector<float>{0, 1, 10}));
}

// A pointer that counts how many threads read it at once.
class CountingPointer : public macos::PointerStandIn {
  public:
    macos::PointerLocation Location() const override {
        const int inside = ++m_inside;
        int seen = maxInside.load();
        while (inside > seen && !maxInside.compare_exchange_weak(seen, inside)) {
        }
        std::this_thread::sleep_for(50us);
        ++polls;
        --m_inside;
        return PointerStandIn::Location();
    }
    mutable std::atomic<int> maxInside{0};
    mutable std::atomic<int> polls{0};

  private:
    mutable std::atomic<int> m_inside{0};
};

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SamplerThread, LaunchingTwiceLeavesOneThreadAndAnEmptyBuffer) {
    CountingPointer pointer;
    FakePen pen;
    JudgedSampler sampler;
    sampler.SetSources(pointer, OX_GetSystemTimeAsSecondsWithMiliseconds, &pen);
    pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() > 0; }));
    pointer.SetPressedMouseButtons(0);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    EXPECT_EQ(sampler.GetSampleCount(), 0);
    const int pollsBefore = pointer.polls.load();
    ASSERT_TRUE(WaitFor([&] { return pointer.polls.load() > pollsBefore + 20; }));
    sampler.KillGrabThread();
    EXPECT_EQ(pointer.maxInside.load(), 1) << "two threads polled at once";
    EXPECT_EQ(sampler.GetSampleCount(), 0) << "the button stayed up after the relaunch";
    const int pollsAfterKill = pointer.polls.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pointer.polls.load(), pollsAfterKill) << "a killed sampler polls no more";
}

// Bounded and time-ordered while a consumer drains it at its own pace, as the rasterization thread does.
TEST(SamplerThread, BufferStaysBoundedAndTimeOrderedUnderAConsumer) {
    macos::PointerStandIn pointer;
    FakePen pen;
    JudgedSampler sampler;
    sampler.intervalMs = 0;  // fill fast: the test is about order and bounds, not pace
    sampler.SetSources(pointer, OX_GetSystemTimeAsSecondsWithMiliseconds, &pen);
    pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    std::vector<OX_ClockSeconds> times;
    int maxCount = 0;
    while (times.size() < 20000) {
        const int count = sampler.GetSampleCount();
        maxCount = std::max(maxCount, count);
        const int take = count / 2 + (count % 2);  // take part, leave part: both ends of the buffer move
        for (int i = 0; i < take; ++i) times.push_back(sampler.Samples()[i].time);
        sampler.ResumeGrab(take);
        if (take == 0) std::this_thread::yield();
    }
    // Left alone, it fills to the bound and stops there.
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() == kPointerSampleCapacity; }));
    sampler.KillGrabThread();
    EXPECT_LE(maxCount, kPointerSampleCapacity);
    EXPECT_EQ(sampler.GetSampleCount(), kPointerSampleCapacity);
    for (size_t i = 1; i < times.size(); ++i) ASSERT_LE(times[i - 1], times[i]) << "sample " << i;
    for (int i = 1; i < kPointerSampleCapacity; ++i)
        ASSERT_LE(sampler.Samples()[i - 1].time, sampler.Samples()[i].time);
}

// A pen read that fails ends the thread cleanly: the error is reported, the samples taken before stay,
// the lock is free, and a new launch starts afresh.
TEST(SamplerThread, TabletErrorEndsTheThreadAndIsReported) {
    macos::PointerStandIn pointer;
    FakePen pen;
    pen.failAfterReads = 5;
    JudgedSampler sampler;
    sampler.SetSources(pointer, OX_GetSystemTimeAsSecondsWithMiliseconds, &pen);
    pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    ASSERT_TRUE(WaitFor([&] { return sampler.GrabFailed(); }));
    EXPECT_EQ(sampler.GrabError(), "the tablet record went away");
    EXPECT_EQ(sampler.GetSampleCount(), 5) << "the failed sample is not counted";
    sampler.ResumeGrab(5);
    sampler.KillGrabThread();

    pen.failAfterReads = -1;
    ASSERT_TRUE(sampler.LaunchGrabThread());
    EXPECT_FALSE(sampler.GrabFailed());
    EXPECT_EQ(sampler.GrabError(), "");
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() > 0; })) << "the relaunched thread samples";
    sampler.KillGrabThread();
    EXPECT_FALSE(sampler.GrabFailed());
}

// A stand-in for the composition-window root: its answer is a field the UI thread changes.
class FakeRoot : public ClickLegitimacyJudge {
  public:
    int CheckClickLegitimacy(Point point) override {
        return point.x < toolboxLeft ? kClickLegitimate : kClickRefused;
    }
    float toolboxLeft = 100;  // guarded by the tree lock
};

TEST(ElementTreeClickCheck, AsksTheRootUnderTheTreeLockAndNeverWaitsForIt) {
    std::mutex treeLock;
    ElementTreeClickCheck check(treeLock);
    EXPECT_EQ(check.Ask({1, 1}), kClickRefused) << "no root";
    FakeRoot root;
    check.Attach(&root);
    EXPECT_EQ(check.Ask({1, 1}), kClickLegitimate);
    EXPECT_EQ(check.Ask({150, 1}), kClickRefused);
    {
        std::lock_guard busy(treeLock);
        EXPECT_EQ(check.Ask({1, 1}), kClickUndecided) << "a busy tree leaves the press undecided";
    }
    check.Attach(nullptr);
    EXPECT_EQ(check.Ask({1, 1}), kClickRefused);
}

// The sampler's judge goes through the tree check while the UI thread changes the tree and, at times,
// holds its lock through a press: the press is held, then delivered whole.
class TreeCheckedSampler : public OX_PointerSampleInfo {
  public:
    explicit TreeCheckedSampler(ElementTreeClickCheck& check) : m_check(check) {}
    ~TreeCheckedSampler() { KillGrabThread(); }
    int CheckClickLegitimacy(Point point) override { return m_check.Ask(point); }

  private:
    ElementTreeClickCheck& m_check;
};

TEST(ElementTreeClickCheck, PressDuringABusyTreeIsHeldThenDelivered) {
    std::mutex treeLock;
    ElementTreeClickCheck check(treeLock);
    FakeRoot root;
    check.Attach(&root);
    macos::PointerStandIn pointer;
    FakePen pen;
    TreeCheckedSampler sampler(check);
    // A clock that moves a microsecond a read: the half-second hold cannot run out however slowly a
    // loaded machine runs this test.
    std::atomic<int64_t> reads{0};
    sampler.SetSources(
        pointer, [&] { return kStart + OX_ClockSeconds(++reads) * 1e-6L; }, &pen);
    ASSERT_TRUE(sampler.LaunchGrabThread());
    for (int i = 0; i < 200; ++i) {  // the UI thread changes the tree while the sampler idles
        std::lock_guard lock(treeLock);
        root.toolboxLeft = 100 + i % 3;
    }
    {
        std::unique_lock busy(treeLock);
        pointer.SetPressedMouseButtons(macos::kPrimaryButtonBit);
        std::this_thread::sleep_for(20ms);  // the press lands while the tree is busy
        EXPECT_EQ(sampler.GetSampleCount(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() >= 3; }));
    pointer.SetPressedMouseButtons(0);
    ASSERT_TRUE(WaitFor([&] {
        const int count = sampler.GetSampleCount();
        return !sampler.Samples()[count - 1].buttonDown;
    }));
    sampler.KillGrabThread();
    for (int i = 1; i < sampler.GetSampleCount(); ++i)
        EXPECT_LE(sampler.Samples()[i - 1].time, sampler.Samples()[i].time);
    EXPECT_TRUE(sampler.Samples()[0].buttonDown);
}

}  // namespace

// The pointer sampler's Windows loop under wine: the desktop's cursor and button (moved and pressed
// with SetCursorPos and SendInput) and the pen from WinTab (the stand-in driver) become the samples of a
// stroke; then pass by pass over a cursor the test sets.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "FakeWintab.h"
#include "OX_PointerGrabLoop.h"
#include "OX_PointerSampleInfo.h"
#include "ui/UIeventData.h"

namespace {

using namespace std::chrono_literals;

void SendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// Waits (pumping the pen window's messages) until `done` holds; false after a generous limit.
bool WaitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        PumpMessages();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WinPointerSamplerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fake.Present()) << "run with WINEDLLOVERRIDES=wintab32=n beside Wintab32.dll";
        const FakeWintabDevice device = FakeWintab::Tablet(1023);
        fake.configure(&device);
        ASSERT_NE(OXLD_TabletInit(pen), nullptr);
    }
    void TearDown() override {
        sampler.KillGrabThread();
        SendButton(MOUSEEVENTF_LEFTUP);
        OXLD_TabletCleanup(pen);
    }

    // The pen touches at (x, y) with `pressure` of 1023; the cursor goes there too.
    void PenAt(LONG x, LONG y, UINT pressure, UINT cursor = 1) {
        const WintabPenPacket packet{cursor, 1, x, y, pressure, 0, 0, 0};
        fake.push(&packet);
        PumpMessages();
        ASSERT_TRUE(SetCursorPos(x, y));
    }
    const OX_PointerSampleData& Last() { return sampler.Samples()[sampler.GetSampleCount() - 1]; }
    bool LastIsAt(float x, float y) { return sampler.GetSampleCount() > 0 && Last().x == x && Last().y == y; }

    FakeWintab fake;
    GraphicPenApiData pen;
    OX_PointerSampleInfo sampler;
};

TEST_F(WinPointerSamplerTest, CursorButtonAndWintabPenBecomeTheStrokesSamples) {
    PenAt(200, 150, 256);
    sampler.penApi = pen;
    ASSERT_TRUE(sampler.LaunchGrabThread());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sampler.GetSampleCount(), 0) << "no sample while the button is up";

    SendButton(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() > 0; }));
    PenAt(260, 170, 768);
    ASSERT_TRUE(WaitFor([&] { return LastIsAt(260, 170); }));
    SendButton(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(WaitFor([&] { return !Last().buttonDown; }));
    const int count = sampler.GetSampleCount();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sampler.GetSampleCount(), count) << "nothing after the release";
    sampler.KillGrabThread();

    const OX_PointerSampleData* samples = sampler.Samples();
    EXPECT_EQ(samples[0].x, 200.f);
    EXPECT_EQ(samples[0].y, 150.f);
    EXPECT_TRUE(samples[0].buttonDown);
    EXPECT_TRUE(samples[0].penValid);
    EXPECT_TRUE(samples[0].penFlag);
    EXPECT_FALSE(samples[0].eraser);
    EXPECT_FLOAT_EQ(samples[0].pressure, 256.f / 1023.f);
    bool sawSecondPressure = false;
    for (int i = 1; i < count; ++i) {
        EXPECT_GE(samples[i].time, samples[i - 1].time);
        if (samples[i].x == 260.f) sawSecondPressure |= samples[i].pressure == 768.f / 1023.f;
        EXPECT_EQ(samples[i].buttonDown, i < count - 1) << i;
    }
    EXPECT_TRUE(sawSecondPressure);
}

TEST_F(WinPointerSamplerTest, TheErasersPressesPaintWithTheEraserEnd) {
    PenAt(40, 60, 1023, 2);
    sampler.penApi = pen;
    ASSERT_TRUE(sampler.LaunchGrabThread());
    SendButton(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(WaitFor([&] { return sampler.GetSampleCount() > 0; }));
    sampler.KillGrabThread();
    EXPECT_TRUE(sampler.Samples()[0].penValid);
    EXPECT_TRUE(sampler.Samples()[0].eraser);
}

// A cursor the test sets, which can be made unreadable.
class ScriptedCursor : public WinCursorSource {
  public:
    bool Position(POINT& out) const override {
        if (!readable) return false;
        out = position;
        return true;
    }
    int EffectButton() const override { return button; }
    POINT position{};
    int button = 0;
    bool readable = true;
};

// A cursor at rest that counts its reads.
class CountingCursor : public WinCursorSource {
  public:
    bool Position(POINT& out) const override {
        ++reads;
        out = POINT{5, 5};
        return true;
    }
    int EffectButton() const override { return 0; }
    mutable std::atomic<int> reads{0};
};

class WinSamplerLoopTest : public ::testing::Test {
  protected:
    WinSamplerLoopTest() {
        sampler.SetSources(cursor, OX_GetSystemTimeAsSecondsWithMiliseconds, nullptr);
        loop = std::make_unique<PointerGrabLoop>(sampler);
    }
    void Pass(LONG x, int button, bool readable = true) {
        cursor.position = {x, 7};
        cursor.button = button;
        cursor.readable = readable;
        loop->RunPass();
    }

    ScriptedCursor cursor;
    OX_PointerSampleInfo sampler;  // its pen (not connected) is not in use
    std::unique_ptr<PointerGrabLoop> loop;
};

TEST_F(WinSamplerLoopTest, OnlyTheLeftButtonAloneMakesAStroke) {
    struct Case {
        const char* what;
        int button;
        int samples;
    };
    const Case cases[] = {
        {"left", kUIMouseLeft, 3},
        {"right", kUIMouseRight, 0},
        {"middle", kUIMouseMiddle, 0},
    };
    for (const Case& c : cases) {
        sampler.ResumeGrab(sampler.GetSampleCount());
        loop = std::make_unique<PointerGrabLoop>(sampler);
        Pass(1, c.button);
        Pass(2, c.button);
        Pass(3, 0);
        Pass(4, 0);
        EXPECT_EQ(sampler.GetSampleCount(), c.samples) << c.what;
        if (c.samples == 0) continue;
        EXPECT_FALSE(sampler.Samples()[2].buttonDown) << c.what;
        EXPECT_FALSE(sampler.Samples()[0].penValid) << c.what;
    }
}

// The sampling thread reads the cursor once an interval, not more: a faster loop fills the buffer with
// copies of one position while a press is held. A loaded machine only makes it read less often, so the
// reads are counted over however long the thread takes to make a few hundred of them.
TEST_F(WinSamplerLoopTest, TheThreadReadsTheCursorOnceAnInterval) {
    constexpr int kReads = 200;
    // Only a thread that never reads meets this.
    constexpr auto kReadsLimit = 60s;
    CountingCursor counting;
    sampler.SetSources(counting, OX_GetSystemTimeAsSecondsWithMiliseconds, nullptr);
    ASSERT_EQ(sampler.intervalMs, 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sampler.LaunchGrabThread());
    while (counting.reads.load() < kReads && std::chrono::steady_clock::now() - start < kReadsLimit)
        std::this_thread::sleep_for(1ms);
    sampler.KillGrabThread();
    const double intervals =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(counting.reads.load(), kReads) << "the thread read the cursor";
    EXPECT_LE(counting.reads.load(), 1.5 * intervals + 2) << "over " << intervals << " intervals";
}

TEST_F(WinSamplerLoopTest, AnUnreadableCursorStaysWhereItWasLastRead) {
    Pass(10, kUIMouseLeft);
    Pass(20, kUIMouseLeft, false);
    Pass(30, kUIMouseLeft);
    ASSERT_EQ(sampler.GetSampleCount(), 3);
    EXPECT_EQ(sampler.Samples()[1].x, 10.f);
    EXPECT_EQ(sampler.Samples()[1].y, 7.f);
    EXPECT_EQ(sampler.Samples()[2].x, 30.f);
}

}  // namespace

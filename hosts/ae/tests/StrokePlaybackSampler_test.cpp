// The stroke player's waits for the effect's pointer sampler: a sampler that hangs fails the play, one that
// ended or never started costs no wait. The desktop tells which from the threads that read its pointer,
// natively and on Windows alike.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StrokePlaybackTesting.h"
#include "aehost/SessionTimeline.h"

namespace aehost {
namespace {

using namespace aehost::testing;

/// A pointer sampler that reads the location every millisecond. One that ends stops once it has read the
/// button down a few times; one that hangs stays there without reading from the moment the test tells it
/// to (Hang) until the test lets it go. Either is reading by the time it is made: the desktop knows it as
/// a running sampler before any play starts, however late a loaded machine runs its thread.
class StoppingPoller {
  public:
    enum class Stop { kEnds, kHangs };
    static constexpr int kDownReadsToEnd = 3;
    explicit StoppingPoller(Stop stop) : m_stop(stop), m_thread([this] { Poll(); }) {
        std::unique_lock lock(m_mutex);
        // Only a hang reaches the limit.
        m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_reading; });
    }
    /// How often the sampler has read the button down.
    int DownReads() const { return m_downReads.load(); }
    /// A sampler that hangs reads no more from here on.
    void Hang() {
        std::lock_guard lock(m_mutex);
        m_hung = true;
    }
    ~StoppingPoller() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

  private:
    void Poll() {
        if (m_stop == Stop::kEnds) return ReadUntilTheButtonWasDownAFewTimes();
        ReadUntilHung();
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_released; });
    }
    bool Hung() {
        std::lock_guard lock(m_mutex);
        return m_hung;
    }
    bool Released() {
        std::lock_guard lock(m_mutex);
        return m_released;
    }
    void Read(const macos::PointerSource& system, macos::PointerLocation& at) {
        at = system.Location();
        if (system.PressedMouseButtons() != 0) ++m_downReads;
        {
            std::lock_guard lock(m_mutex);
            m_reading = true;
        }
        m_wake.notify_all();
    }
    // A play that never let it see the button down lets it go when the test ends.
    void ReadUntilTheButtonWasDownAFewTimes() {
        const macos::PointerSource& system = macos::SystemPointer();
        macos::PointerLocation at;
        while (m_downReads.load() < kDownReadsToEnd && !Released()) {
            Read(system, at);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void ReadUntilHung() {
        const macos::PointerSource& system = macos::SystemPointer();
        macos::PointerLocation at;
        while (!Hung()) {
            Read(system, at);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Stop m_stop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_reading = false;
    bool m_hung = false;
    std::atomic<int> m_downReads{0};
    std::thread m_thread;
};

PlayedStroke ShortPress() {
    PlayedStroke stroke;
    stroke.samples = {Sample(10, 20, 0), Sample(12, 21, 4), Sample(14, 22, 8), Sample(16, 23, 12, 0)};
    return stroke;
}

// The effect's press event hangs the sampler and shortens the player's limit, so that the waits before it
// keep the generous one however long a loaded machine starves the sampler there.
class HangingAtThePress : public RecordingTarget {
  public:
    HangingAtThePress(StoppingPoller& sampler, StrokePlayback*& player)
        : m_sampler(sampler), m_player(player) {}
    PF_Err Press(PF_Point point, PF_Modifiers modifiers, bool& wantsDrags) override {
        m_sampler.Hang();
        m_player->LimitPollWaitTo(kLimit);
        return RecordingTarget::Press(point, modifiers, wantsDrags);
    }
    static constexpr std::chrono::milliseconds kLimit{300};

  private:
    StoppingPoller& m_sampler;
    StrokePlayback*& m_player;
};

// A sampler that is still there but reads nothing more has hung: the play fails at the limit, naming the
// wait, rather than moving the pointer past a sampler that never sees it.
TEST_F(StrokePlaybackTest, ASamplerThatHangsWithTheButtonDownFailsThePlay) {
    StoppingPoller sampler(StoppingPoller::Stop::kHangs);
    StrokePlayback* playing = nullptr;
    HangingAtThePress target(sampler, playing);
    StrokePlayback player(target);
    playing = &player;
    player.FollowSampler();
    try {
        player.Play(ShortPress());
        FAIL() << "the play went on past a sampler that reads nothing";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("pointer sampler did not read the pointer within 300 ms"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(target.PointerKinds(), (std::vector<Kind>{Kind::kPress})) << "stopped at the press";
}

// A sampler the effect stopped, and a press that starts none, leave nothing to wait for: the play ends
// without an error and without the long wait a silent poller would meet (5 s where the system cannot tell
// whether one is there), however long a loaded machine takes over the play.
TEST_F(StrokePlaybackTest, ASamplerThatEndsAndAPressWithoutOneAreNotWaitedFor) {
    struct Case {
        const char* name;
        std::optional<StoppingPoller::Stop> sampler;
        bool onTimeline;
    };
    for (const Case& c :
         {Case{"the sampler ends", StoppingPoller::Stop::kEnds, false},
          Case{"no sampler", std::nullopt, false}, Case{"no sampler, timeline", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<StoppingPoller> sampler;
        if (c.sampler) sampler.emplace(*c.sampler);
        std::optional<SessionTimeline> timeline;
        RecordingTarget target;
        StrokePlayback player(target);
        player.FollowSampler();
        if (c.onTimeline) player.FollowTimeline(timeline.emplace());
        player.LimitPollWaitTo(std::chrono::milliseconds(60000));
        ASSERT_EQ(player.Play(ShortPress()), PF_Err_NONE);
        EXPECT_EQ(player.UnsureSilencesWaitedOut(), 0);
        EXPECT_EQ(target.PointerKinds(),
                  (std::vector<Kind>{Kind::kPress, Kind::kDrag, Kind::kDrag, Kind::kRelease}));
        // The player waited for the running sampler while the button was down, and it ended there.
        if (sampler) {
            EXPECT_GE(sampler->DownReads(), StoppingPoller::kDownReadsToEnd);
        }
    }
}

}  // namespace
}  // namespace aehost

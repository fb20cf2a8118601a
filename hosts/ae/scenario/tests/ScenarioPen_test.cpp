// End to end with the pen: a scenario stroke's pressure and tilt go through the tablet server that the real
// effect starts from its plug-in folder, into the brush's pointer samples and so into the paint. The same
// stroke played light and played hard paints differently where the brush follows pressure, and played with
// the pen upright and laid flat where it follows the tilt; each run's server ends after the run, and an
// effect without the server beside it paints mouse strokes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FramePaintCheck.h"
#include "PenHelperTestKit.h"
#include "ScenarioRun.h"
#include "ScenarioTestFiles.h"
#include "TabletClient.h"
#include "aehost/DesktopSession.h"
#include "macos/EventMonitor.h"
#include "macos/Workspace.h"

namespace {

namespace fs = std::filesystem;
using aehost::testing::WriteFootage;
using aehost::testing::WriteText;
using namespace aehost::framepaint;

constexpr char kServerBundleName[] = "Vendrel_graphic_pen_helper.app";
constexpr double kLightPressure = 0.1;
constexpr double kHardPressure = 0.3;
// Past the effect's wait for a tablet server it launched.
constexpr std::chrono::milliseconds kBeyondTheEffectsWait{
    static_cast<long long>(kTabletServerStartLimitSeconds * 1000) + 1000};
// The server ends within a few seconds of its last client leaving; this only bounds a failure.
constexpr auto kServerEndBound = std::chrono::seconds(30);

std::string PluginFile(const char* name) {
    return (fs::path(DAUBRIX_PLUGIN_DIR) / name).string();
}

// What one run painted: how many pixels, and how much paint in all.
struct Painted {
    std::size_t pixels = 0;
    double amount = 0;
};

Painted Measure(const std::vector<Sample>& samples) {
    Painted painted;
    for (const Sample& s : samples) {
        const double amount = s.paint * s.colour.alpha;
        if (amount <= 0) continue;
        ++painted.pixels;
        painted.amount += amount;
    }
    return painted;
}

class ScenarioPenTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFootage(m_folder.File("plate.png"), FootageImage(false)); }

    // One run in a desktop session of its own; the run's tablet server is gone before it returns.
    aehost::ScenarioRunResult Run(const std::string& name, const std::string& scenario,
                                  const std::string& effectPath) {
        aehost::DesktopSession session;
        auto result = RunInSession(name, scenario, effectPath, aehost::kPenWaitLimitMs);
        EXPECT_TRUE(result.leaks.empty()) << result.leaks.front();
        ExpectServerEnds();
        return result;
    }

    aehost::ScenarioRunResult RunInSession(const std::string& name, const std::string& scenario,
                                           const std::string& effectPath, int penWaitLimitMs) {
        WriteText(m_folder.File(name + ".json"), scenario);
        aehost::ScenarioRunOptions options;
        options.outDir = m_folder.File(name);
        options.effectPath = effectPath;
        options.monitorPath = PluginFile("Daubrix_monitor.so");
        options.penWaitLimitMs = penWaitLimitMs;
        return aehost::RunScenario(aehost::ReadScenario(m_folder.File(name + ".json")), options);
    }

    // The tablet servers of the current session (the query sees no other session's).
    static std::vector<pid_t> RunningServers() {
        const auto bundle = macos::BundleWithPath(PluginFile(kServerBundleName));
        EXPECT_TRUE(bundle.has_value()) << "the tablet server bundle is built beside the plug-ins";
        return bundle ? macos::RunningApplicationsWithBundleIdentifier(bundle->identifier)
                      : std::vector<pid_t>{};
    }

    // The server leaves 1 s after its last client; one that outlives the bound is stopped and reported.
    static void ExpectServerEnds() { ExpectGone(RunningServers, "its last client"); }

    // Servers of a session that has ended, known by their process ids taken while it lasted: once it has
    // ended no query finds them by their session any more.
    static void ExpectServersEnd(const std::vector<pid_t>& servers, const char* what) {
        ExpectGone(
            [&] {
                std::vector<pid_t> left;
                std::copy_if(servers.begin(), servers.end(), std::back_inserter(left),
                             [](pid_t pid) { return !macos::ApplicationTerminated(pid); });
                return left;
            },
            what);
    }

    // Waits until `running` finds no server, up to a bound only a hang reaches.
    static void ExpectGone(const std::function<std::vector<pid_t>()>& running, const char* outlived) {
        const auto deadline = std::chrono::steady_clock::now() + kServerEndBound;
        while (!running().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const pid_t pid : running()) {
            ADD_FAILURE() << "the tablet server " << pid << " outlived " << outlived;
            kill(pid, SIGKILL);
        }
    }

    Painted Paint(const std::string& name, double pressure, const std::string& brush,
                  const std::string& effectPath = PluginFile("Daubrix.so"), double tiltX = 0) {
        const auto result = Run(name, PenLineScenario(pressure, brush, tiltX), effectPath);
        EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), aehost::kMouseStrokesNote), 0)
            << "the run's tablet server took the pen events";
        if (result.paintKeyframes.size() != 1) {
            ADD_FAILURE() << name << ": " << result.paintKeyframes.size() << " paint keyframes";
            return {};
        }
        const std::string file =
            (fs::path(result.dataFolder) / (std::to_string(result.paintKeyframes[0].identifier) + ".tqf"))
                .string();
        EXPECT_TRUE(fs::exists(file)) << file;
        return fs::exists(file) ? Measure(DecodeFramePaintFile(file)) : Painted{};
    }

    aehost::testing::Scratch m_folder;
};

// Each row: brush dynamics that follow pressure. The light stroke lays less paint; where the size
// follows pressure it also covers fewer pixels. Both pressures keep the stroke inside the layer, so
// neither result is clipped to the same whole layer.
TEST_F(ScenarioPenTest, ALightStrokePaintsLessThanAHardOneWhereTheBrushFollowsPressure) {
    struct Row {
        const char* name;
        const char* brush;
        bool fewerPixels;
    };
    const std::vector<Row> rows{
        {"size",
         R"("Size": 20, "Size Control": "Pen Pressure", "Minimum Size": 0, "Opacity Control": "None")", true},
        {"opacity",
         R"("Size": 4, "Size Control": "None", "Opacity Control": "Pen Pressure", "Minimum Opacity": 0)",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Painted light = Paint(std::string(row.name) + "-light", kLightPressure, row.brush);
        const Painted hard = Paint(std::string(row.name) + "-hard", kHardPressure, row.brush);
        ASSERT_GT(light.pixels, 0u);
        EXPECT_LT(hard.pixels, std::size_t(kWidth * kHeight));
        EXPECT_LT(light.amount, hard.amount * 0.75) << light.amount << " against " << hard.amount;
        if (row.fewerPixels) {
            EXPECT_LT(light.pixels, hard.pixels);
        }
    }
}

// The server reports the tilt from -1 to 1 per axis; a pen laid flat halves the brush where the size follows
// the tilt, as it does on Windows, and an upright one paints at the full size.
TEST_F(ScenarioPenTest, ATiltedPenPaintsNarrowerWhereTheSizeFollowsTheTilt) {
    const std::string brush =
        R"("Size": 8, "Size Control": "Pen Tilt", "Minimum Size": 0, "Opacity Control": "None")";
    const Painted upright = Paint("upright", 1.0, brush);
    const Painted flat = Paint("flat", 1.0, brush, PluginFile("Daubrix.so"), 1.0);
    ASSERT_GT(flat.pixels, 0u);
    EXPECT_LT(flat.pixels, upright.pixels * 3 / 4) << flat.pixels << " against " << upright.pixels;
}

// Without the server beside the effect no pen reaches it: the stroke still paints, as a mouse stroke, and
// the run says so.
TEST_F(ScenarioPenTest, AnEffectWithoutTheServerBesideItPaintsMouseStrokesAndSaysSo) {
    const fs::path lonely = fs::path(m_folder.Path()) / "lonely";
    fs::create_directories(lonely);
    fs::copy_file(PluginFile("Daubrix.so"), lonely / "Daubrix.so");
    const auto result = Run("lonely", PenLineScenario(kLightPressure, R"("Size Control": "Pen Pressure")"),
                            (lonely / "Daubrix.so").string());
    EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), aehost::kMouseStrokesNote), 1)
        << ::testing::PrintToString(result.notes);
    ASSERT_EQ(result.paintKeyframes.size(), 1u);
}

// A loaded machine may start the tablet server after the effect has stopped waiting for it at its setup:
// the run waits for the server before the stroke's first pen event, and the stroke paints with its pen,
// as it does with the server at hand.
TEST_F(ScenarioPenTest, AServerStartedPastTheEffectsWaitStillGivesTheFirstStrokeItsPen) {
    const fs::path late = fs::path(m_folder.Path()) / "late";
    fs::create_directories(late);
    fs::copy_file(PluginFile("Daubrix.so"), late / "Daubrix.so");
    const auto server = macos::BundleWithPath(PluginFile(kServerBundleName));
    ASSERT_TRUE(server.has_value()) << "the tablet server bundle is built beside the plug-ins";
    pentest::MakeLateStartingBundle(late / kServerBundleName, server->identifier, server->executablePath,
                                    kBeyondTheEffectsWait);
    const std::string brush =
        R"("Size": 20, "Size Control": "Pen Pressure", "Minimum Size": 0, "Opacity Control": "None")";
    const Painted atHand = Paint("at-hand", kLightPressure, brush);
    const Painted startedLate = Paint("started-late", kLightPressure, brush, (late / "Daubrix.so").string());
    ASSERT_GT(atHand.pixels, 0u);
    EXPECT_EQ(startedLate.pixels, atHand.pixels);
    EXPECT_NEAR(startedLate.amount, atHand.amount, atHand.amount * 1e-6);
}

// A tablet server that never takes the host's pen events fails the run, naming the wait: going on would
// paint the stroke without its pen and call the run a success.
TEST_F(ScenarioPenTest, ATabletServerThatNeverTakesThePenEventsFailsTheRun) {
    std::vector<pid_t> servers;
    {
        aehost::DesktopSession session;
        macos::GlobalEventMonitor hung(~uint64_t{0}, [](const macos::Event&) {});  // never dispatched
        try {
            RunInSession("hung", PenLineScenario(kLightPressure, R"("Size Control": "Pen Pressure")"),
                         PluginFile("Daubrix.so"), 300);
            FAIL() << "the run went on past pen events nobody took";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("tablet server did not take a pen event within 300 ms"),
                      std::string::npos)
                << error.what();
        }
        // The failed run may leave its client holding the server: it goes with the run's session.
        servers = RunningServers();
    }
    ExpectServersEnd(servers, "the session of the failed run");
}

}  // namespace

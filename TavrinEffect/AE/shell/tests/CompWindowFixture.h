// A composition window of the headless host over the layer of the stroke fixture, with a desktop of the
// test's own: presses are played as the host and the desktop deliver them (the system pointer at pace,
// the modifier keys held), the layer's footage is what the composition renders, and the monitor's idle
// call serves the composition-buffer grabs. Shared by the native and the Windows trees.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "StrokeHostFixture.h"
#include "StrokePaintProbe.h"
#include "aehost/DesktopSession.h"
#include "aehost/ImageFiles.h"
#include "aehost/ParamChanges.h"
#include "aehost/SessionTimeline.h"
#include "aehost/UiWindows.h"
#include "macos/Pointer.h"

inline constexpr double kFullRender = 2;
inline constexpr double kFastPreview = 1;
// The layer is shown away from the toolbox in the window's top left corner.
inline constexpr PF_Point kLayerOrigin{80, 60};
// The window shows the composition at 1/5; the layer is scaled 5 times in it, so that a window pixel is a
// layer pixel.
inline constexpr double kCompPerWindow = 5;
// The host calls of the walk over a stream's keyframes that finds the keyframe governing a time.
inline constexpr const char* kKeyframeWalkCalls[] = {"AEGP_GetStreamNumKFs", "AEGP_GetKeyframeTime",
                                                     "AEGP_GetKeyframeInterpolation"};
// The error of a host call that fails.
inline constexpr PF_Err kHostError = 513;

class CompWindowTest : public StrokeHostTest {
  public:
    void SetUp() override {
        StrokeHostTest::SetUp();
        if (HasFatalFailure()) return;
        // The instance's data folder, as the user chooses it (without one a press only asks for it).
        TavrinRenderData& renderData = *RenderDataOf(m_key);
        std::snprintf(renderData.cachePath, sizeof renderData.cachePath, "%s", m_folder.c_str());
        m_window = &OpenLayerWindow(m_ui, kLayerOrigin, kCompPerWindow);
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    }
    void TearDown() override {
        m_timeline.reset();
        macos::SetSystemPressedMouseButtons(0);
        macos::SetSystemModifierFlags(0);
        if (m_window != nullptr) {
            EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
        }
        StrokeHostTest::TearDown();
    }
    void SetParam(PF_ParamIndex index, double value) {
        ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
    }
    PF_Err Deliver(PF_EventExtra& extra, PF_Point point) {
        m_window->mouse = point;
        return m_ui.Deliver(*m_effect, m_instance, *m_window, extra);
    }
    // A press along the points as the host plays it (PlayIn); `modifiers` are the desktop's modifier flags.
    void Stroke(const std::vector<PF_Point>& points, uint64_t modifiers = 0) {
        ASSERT_EQ(Play(points, modifiers), PF_Err_NONE);
    }
    PF_Err Play(const std::vector<PF_Point>& points, uint64_t modifiers = 0) {
        return PlayIn(m_ui, *m_window, PressAlong(points, modifiers), m_timeline ? &*m_timeline : nullptr);
    }
    // From here on the presses play on a timeline: the session's clock stands still between them.
    void PlayOnTimeline() { m_timeline.emplace(); }
    // Idle events for `ms` of the timeline: the clock moves on with each, and the effect's polling
    // threads catch up with it before the next.
    void RestOnTimeline(double ms) {
        ASSERT_TRUE(m_timeline) << "a rest plays on the timeline";
        aehost::WindowStrokeTarget target(m_ui, *m_effect, m_instance, *m_window);
        aehost::StrokePlayback player(target);
        player.FollowTimeline(*m_timeline);
        ASSERT_EQ(player.IdleFor(ms), PF_Err_NONE);
    }
    // A stroke across the layer at layer row y, from x 8 to 40.
    void Line(A_long y, uint64_t modifiers = 0) {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 40; x += 8) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + y});
        Stroke(points, modifiers);
    }
    // A stroke down layer column 30 with a tip opaque on its left half only: at each of the rows the paint
    // covers two points left of the stroke and none right of it.
    void ExpectAStrokeDownPaintsLeftOfItOnly(std::initializer_list<A_long> rows) {
        std::vector<PF_Point> down;
        for (A_long y = 4; y <= 28; y += 6) down.push_back({kLayerOrigin.h + 30, kLayerOrigin.v + y});
        Stroke(down);
        const uint64_t entity = EntityAt(kStrokeFrame5);
        ASSERT_NE(entity, 0u);
        for (A_long y : rows) {
            SCOPED_TRACE(y);
            for (A_long x : {24, 27})
                EXPECT_GT(ProbeFramePaint(m_key, entity, x, y).coverageAtPoint, 0.5f) << "left of the stroke";
            for (A_long x : {33, 36})
                EXPECT_EQ(ProbeFramePaint(m_key, entity, x, y).coverageAtPoint, 0.0f)
                    << "right of the stroke";
        }
    }
    void Idle() {
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_IDLE), PF_Err_NONE);
    }
    // The layer's footage: opaque red left of layer column 24, opaque blue from there on. The layer lies in
    // the composition where the window shows it.
    void AttachPlate() {
        AttachFootage([](A_long x, A_long) {
            return x < kPlateSplit ? PF_Pixel{255, 255, 0, 0} : PF_Pixel{255, 0, 0, 255};
        });
    }
    // The same with footage of the given pixels.
    void AttachFootage(PF_Pixel (*pixelAt)(A_long x, A_long y)) {
        aehost::Worlds& worlds = m_host.GetWorlds();
        PF_EffectWorld* world = worlds.NewHostWorld(AEGP_WorldType_8, kWidth, kHeight, true);
        for (A_long y = 0; y < kHeight; ++y)
            for (A_long x = 0; x < kWidth; ++x)
                reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] =
                    pixelAt(x, y);
        PlaceFootage(*world, AEGP_WorldType_8, "plate.png");
    }
    // Float footage of one colour, which may lie outside 0..1.
    void AttachFloatFootage(PF_PixelFloat colour) {
        aehost::Worlds& worlds = m_host.GetWorlds();
        PF_EffectWorld* world = worlds.NewHostWorld(AEGP_WorldType_32, kWidth, kHeight, true);
        for (A_long y = 0; y < kHeight; ++y)
            for (A_long x = 0; x < kWidth; ++x)
                reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] =
                    colour;
        PlaceFootage(*world, AEGP_WorldType_32, "plate.exr");
    }
    // The world as the layer's footage file, the layer placed where the window shows it; frees the world.
    void PlaceFootage(PF_EffectWorld& world, AEGP_WorldType type, const char* name) {
        const std::string path = m_folder + "/" + name;
        ASSERT_EQ(aehost::WriteImageFile(path, world, type), "");
        m_host.GetWorlds().ReleaseWorld(&world);
        m_host.Render().AttachFootage(*m_layer->source, path);
        m_layer->toWorld.mat[0][0] = m_layer->toWorld.mat[1][1] = kCompPerWindow;
        m_layer->toWorld.mat[3][0] = kCompPerWindow * kLayerOrigin.h;
        m_layer->toWorld.mat[3][1] = kCompPerWindow * kLayerOrigin.v;
    }
    /// The layer shows its footage under the paint, so that the composition the grabs render shows it.
    void ShowFootageUnderPaint() { SetParam(tavrin::kParamPaintOnTransparent, 0); }
    /// The monitor's idle call: it serves the composition-buffer grabs the presses asked for.
    void MonitorIdle() { m_host.General().Idle(); }
    const PF_Pixel& BrushColour() { return m_instance->params[tavrin::kParamColor].def.u.cd.value; }
    double ParamNow(PF_ParamIndex index) const { return m_instance->params[index].value; }
    // Script text run in the host's script engine, where the monitor runs the panels' callbacks.
    std::string Script(const std::string& script) {
        const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
        EXPECT_TRUE(result.ok) << script << ": " << result.error;
        return result.value;
    }

    static constexpr A_long kPlateSplit = 24;

    aehost::DesktopSession m_session;  // a system pointer of this test's own
    aehost::UiHost m_ui{m_host};
    aehost::UiWindow* m_window = nullptr;
    std::optional<aehost::SessionTimeline> m_timeline;
};

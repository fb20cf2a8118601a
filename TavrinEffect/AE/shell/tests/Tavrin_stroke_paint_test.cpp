// A pen stroke at frame 5 through the stroke lifecycle, the rasterization handler and the effect side of
// the grab, in the headless host with the real Daubrix.so and the monitor: one undo step "Daubrix Stroke",
// a paint keyframe at frame 5 naming a new entity, and its data file holding the samples.
#include <atomic>

#include "GlimmetGrab.h"
#include "StrokeHostFixture.h"
#include "StrokePaintProbe.h"
#include "Tavrin_UIStrokeData.h"
#include "shell/TavrinGlimmetGrab.h"
#include "shell/TavrinStrokeGrab.h"

namespace {

using tavrin::StrokeTime;

// The effect's side of a stroke's life, as the brush element wires it.
class EffectStrokeHost : public tavrin::StrokeLifecycleHost {
  public:
    EffectStrokeHost(KeyInfo& key, StrokeRasterizationHandler& handler) : m_key(key), m_handler(handler) {}
    StrokeTime CurrentTime() override { return {m_key.in_data->current_time, m_key.in_data->time_scale}; }
    // Now and LastButtonUpTime both return the test-driven clock, so the last button release
    // always reads as happening at the current time.
    double Now() override { return now; }
    // With a merge time of zero no later stroke can join this one, so MouseUp closes it, which the
    // test asserts right after the release.
    double MergeTimeSeconds() override { return 0; }  // "Full Render"
    bool PointerInsideWindow() override { return true; }
    double LastButtonUpTime() override { return now; }
    StrokeRasterizeBrushParams ReadBrushParams() override { return m_handler.Params(); }
    // The test expects, after the stroke, exactly one new undo group named "Daubrix Stroke" and a
    // nonzero identity read back through GetCureUID.
    std::uint64_t MarkStrokeUndoStep() override {
        return tavrin::BrushStrokeSetCureUID(m_key.in_data, m_key.effect);
    }
    std::uint64_t CurrentStrokeIdentity() override { return GetCureUID(m_key.in_data, m_key.effect); }
    void StrokeInProgress(bool) override {}
    void UndoDetection(bool) override {}
    void StoreStrokeValues() override {}
    bool InsideRender() override { return false; }
    void StrokeCutShort(StrokeIntakeFailure) override {}
    // Delegates to HandleFinalGrab with the shared values and expects no error and a final flag
    // equal to the caller's; only final results are kept in last, whose keyframesWritten and
    // frameEntity the test checks.
    int ConvertStroke(StrokeRasterizationHandler& handler, TavrinStrokeRenderData& record,
                      bool final) override {
        const tavrin::StrokeGrabResult result = tavrin::HandleFinalGrab(m_key, handler, &record, values);
        EXPECT_EQ(result.err, PF_Err_NONE);
        EXPECT_EQ(result.final, final);
        if (result.final) last = result;
        return result.err;
    }

    // Test-driven clock in seconds, also handed to the handler through SetClock; it stays 0 while
    // samples are appended and is set to 1.0 before rasterizing.
    double now = 0;
    // Kept across every ConvertStroke call and passed to each HandleFinalGrab.
    tavrin::StrokeGrabValues values;
    tavrin::StrokeGrabResult last;

  private:
    KeyInfo& m_key;
    StrokeRasterizationHandler& m_handler;
};

// Every sample is a valid pen sample at full pressure; only position, time and button state vary.
OX_PointerSampleData PenSample(float x, float y, double time, bool down) {
    OX_PointerSampleData s{};
    s.x = x, s.y = y, s.time = time, s.buttonDown = down;
    s.penValid = s.penFlag = true;
    s.pressure = 1.0f;
    return s;
}

TEST_F(StrokeHostTest, StrokeAtFrame5BecomesOneUndoStepAndAPaintKeyframe) {
    TextureInfo raster(kWidth, kHeight);
    StrokeRasterizationHandler handler(1);
    StrokeRasterizeBrushParams brush;
    // A radius of 3 gives the stroke its width of 6 pixels.
    brush.radius = brush.hardnessRadius = 3;
    brush.hardness = 1;
    brush.spacing = 10;
    brush.colorR = 1;
    handler.SetBrushParameters(brush);
    handler.SetBuffers(&raster);
    EffectStrokeHost host(m_key, handler);
    // The handler and the lifecycle host read the same clock, so advancing host.now moves both.
    handler.SetClock([&host] { return host.now; });
    tavrin::Tavrin_UIStrokeData stroke(host, handler);

    // Counted first so that only undo groups added by this stroke are examined below.
    const std::size_t groupsBefore = m_host.ProjectApi().UndoGroups().size();
    stroke.MouseDown(tavrin::StrokeSnapshot{6, 100, {1, 0, 0, 1}, 1, 1});
    ASSERT_TRUE(stroke.Open());
    // Eight pressed samples at x = 8, 12, …, 36 on row 16, times 0 to 0.07 s, then a release at x
    // = 40 at 0.09 s: the stroke spans 32 pixels.
    for (int k = 0; k < 8; ++k)
        ASSERT_TRUE(handler.Grabber().Append(PenSample(8.0f + 4 * k, 16, 0.01 * k, true)));
    ASSERT_TRUE(handler.Grabber().Append(PenSample(40, 16, 0.09, false)));
    host.now = 1.0;
    handler.Rasterize();
    stroke.MouseUp();
    ASSERT_FALSE(stroke.Open()) << "Full Render ends the stroke at the release";

    int strokeGroups = 0;
    const auto groups = m_host.ProjectApi().UndoGroups();
    for (std::size_t i = groupsBefore; i < groups.size(); ++i)
        strokeGroups += groups[i].name == "Daubrix Stroke";
    EXPECT_EQ(strokeGroups, 1);
    EXPECT_NE(GetCureUID(&m_in, m_key.effect), 0u) << "the stroke's identity is the stream's name";

    ASSERT_TRUE(host.last.keyframesWritten);
    const uint64_t uid = EntityAt(kStrokeFrame5);
    EXPECT_NE(uid, 0u);
    EXPECT_EQ(uid, host.last.frameEntity);
    // Frames 4 and 6 lie on either side of frame 5 and must show the same entity.
    EXPECT_EQ(EntityAt(A_Time{4, 24}), uid) << "before the only keyframe its value holds";
    EXPECT_EQ(EntityAt(A_Time{6, 24}), uid) << "and after it";

    // Looks up the entity's paint and decodes its data file, so the stored samples can be compared
    // with the painted ones.
    const FramePaintProbe probe = ProbeFramePaint(m_key, uid);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.sampleCount, 30) << "a stroke 32 pixels long and 6 wide";
    EXPECT_FLOAT_EQ(probe.firstRed, 1.0f);
    ASSERT_TRUE(probe.fileDecodes);
    EXPECT_EQ(probe.fileSampleCount, probe.sampleCount);
    EXPECT_TRUE(probe.fileSamplesMatch);
}

// A grab's pass world whose pixel (0, 0) does not lie at the layer's: each layer pixel reads the pass
// pixel under it, and the layer outside the pass reads none.
TEST(GrabPassView, APassWorldOffTheLayersCornerIsReadWhereItLies) {
    std::vector<PF_PixelFloat> pixels(4 * 3);
    PF_LayerDef world{};
    world.data = pixels.data();
    world.width = 4, world.height = 3;
    world.rowbytes = A_long(4 * sizeof(PF_PixelFloat));
    // Pass pixel (0, 0) lies at layer (8, -2), so layer (x, y) reads pass (x - 8, y + 2): layer
    // (11, -2) is pass (3, 0), index 3; layer (12, 0) is column 4 and layer (8, 1) is row 3, both
    // just past the 4 × 3 pass.
    world.origin_x = 8, world.origin_y = -2;
    const tavrin::GlimmetPassView view = tavrin::PassViewOf(&world);
    EXPECT_EQ(view.At(8, 0, 1, 1), &pixels[2 * 4]) << "layer (8, 0) lies on pass row 2";
    EXPECT_EQ(view.At(11, -2, 1, 1), &pixels[3]);
    EXPECT_EQ(view.At(0, 0, 1, 1), nullptr) << "left of the pass";
    EXPECT_EQ(view.At(12, 0, 1, 1), nullptr) << "right of it";
    EXPECT_EQ(view.At(8, 1, 1, 1), nullptr) << "below it";
}

}  // namespace

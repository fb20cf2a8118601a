/*
 * Tests the UiHost's windows as an effect sees them. A logging effect module records each UI event
 * it is handed, and the fixture reads that log back through two functions the module exports.
 * Tests open windows and deliver clicks, contexts and cursor queries, then compare the recorded
 * event types and fields, the window's pixels, and the counters UiHost keeps for application
 * calls. Others reach the custom-UI, Drawbot and app suites through AEGP_SuiteHandler, and check
 * the event callbacks' coordinate conversions against a flat view and a 3D render.
 */
#include "aehost/UiWindows.h"

#include <cmath>
#include <filesystem>

#include "AeHostTest.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OX_Matrix.h"

namespace aehost {
namespace {

// Returned by value through the module's UiEventAt, so its fields and their order have to agree
// with the record that function hands back.
struct UiEventRecord {
    PF_EventType type;
    PF_Point point;
    PF_Boolean lastTime;
    PF_WindowType window;
};

class UiWindowsTest : public AeHostTest {
  protected:
    // Binds the module's two exports and notes how many events it already holds, so Log leaves out
    // anything logged before this call.
    EffectModule& LoadLogger() {
        EffectModule& module = m_host.LoadEffect(TestModulePath("aehost_ui_event_module"));
        m_count = module.Module().Function<std::size_t (*)()>("UiEventCount");
        m_at = module.Module().Function<UiEventRecord (*)(std::size_t)>("UiEventAt");
        m_first = m_count();
        return module;
    }
    // Reads the range from m_first up to the current count afresh on each call, so calling it
    // again after more deliveries picks up the new events.
    std::vector<UiEventRecord> Log() const {
        std::vector<UiEventRecord> out;
        for (std::size_t i = m_first; i < m_count(); ++i) out.push_back(m_at(i));
        return out;
    }
    std::vector<PF_EventType> Types() const {
        std::vector<PF_EventType> out;
        for (const UiEventRecord& r : Log()) out.push_back(r.type);
        return out;
    }

    // Built from the base fixture's m_host, which exists by the time members of this class are
    // initialised.
    UiHost m_ui{m_host};
    // Null until LoadLogger runs; Log and Types call through both pointers, so a test that reads
    // the log must call LoadLogger first.
    std::size_t (*m_count)() = nullptr;
    UiEventRecord (*m_at)(std::size_t) = nullptr;
    std::size_t m_first = 0;
};

TEST_F(UiWindowsTest, ClickIsFollowedByDragsWhileTheEffectAsksAndTheLastIsMarked) {
    EffectModule& effect = LoadLogger();
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 64, 48);
    // Three points: the first is delivered as the click, and each later one as a drag.
    ASSERT_EQ(m_ui.DeliverClick(effect, nullptr, window, {{5, 5}, {6, 7}, {8, 9}}), PF_Err_NONE);
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(Types(), (std::vector<PF_EventType>{PF_Event_DO_CLICK, PF_Event_DRAG, PF_Event_DRAG}));
    // Only the final drag carries lastTime, so an effect can tell when the gesture ends.
    EXPECT_FALSE(log[1].lastTime);
    EXPECT_TRUE(log[2].lastTime);
    // 8 is the h of the third point {8, 9}: the last drag reports the last point given.
    EXPECT_EQ(log[2].point.h, 8);
    EXPECT_EQ(log[2].window, PF_Window_COMP);
}

TEST_F(UiWindowsTest, ContextOrderAndDrawingLandOnTheWindow) {
    EffectModule& effect = LoadLogger();
    UiWindow& window = m_ui.OpenWindow(PF_Window_EFFECT, 32, 32);
    // Black everywhere first, so any byte that turns nonzero below was written by the module's
    // drawing.
    window.Clear(0, 0, 0);
    ASSERT_EQ(m_ui.OpenContext(effect, nullptr, window), PF_Err_NONE);
    ASSERT_EQ(m_ui.CloseContext(effect, nullptr, window), PF_Err_NONE);
    // Opening yields NEW_CONTEXT, ACTIVATE and DRAW in that order, and closing yields DEACTIVATE
    // then CLOSE_CONTEXT.
    EXPECT_EQ(Types(), (std::vector<PF_EventType>{PF_Event_NEW_CONTEXT, PF_Event_ACTIVATE, PF_Event_DRAW,
                                                  PF_Event_DEACTIVATE, PF_Event_CLOSE_CONTEXT}));
    const auto rgba = window.Rgba();
    // Rows are 32 pixels of 4 bytes with no padding, matching the window's width.
    const auto at = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 32 + x) * 4]; };
    // (12, 12) turns to 255 in byte 0 while (20, 20) keeps the clear 0, so the drawing lands on
    // part of the window only.
    EXPECT_EQ(at(12, 12)[0], 255);
    EXPECT_EQ(at(12, 12)[1], 0);
    EXPECT_EQ(at(20, 20)[0], 0);
    // No UI object handed out during the context is still alive once it is closed.
    EXPECT_EQ(m_ui.LiveObjects(), 0);
}

TEST_F(UiWindowsTest, DrawingReferenceOnlyForTheWindowBeingDrawn) {
    UiWindow& drawn = m_ui.OpenWindow(PF_Window_COMP, 8, 8);
    UiWindow& other = m_ui.OpenWindow(PF_Window_LAYER, 8, 8);
    AEGP_SuiteHandler suites(m_host.Basic());
    const auto& customUi = suites.Get<PF_EffectCustomUISuite1>();
    DRAWBOT_DrawRef ref = nullptr;
    // No window is being drawn yet, so the reference is refused.
    EXPECT_NE(customUi.PF_GetDrawingReference(drawn.Context(), &ref), PF_Err_NONE);
    m_ui.BeginDraw(&drawn);
    EXPECT_EQ(customUi.PF_GetDrawingReference(drawn.Context(), &ref), PF_Err_NONE);
    EXPECT_NE(ref, nullptr);
    // While drawn is the window being drawn, another window's context is refused and ref is reset
    // to null.
    EXPECT_NE(customUi.PF_GetDrawingReference(other.Context(), &ref), PF_Err_NONE);
    EXPECT_EQ(ref, nullptr);
    // Ends the draw so the host leaves this test with no window marked as drawn.
    m_ui.BeginDraw(nullptr);
}

TEST_F(UiWindowsTest, ConversionsFollowTheViewAndInvertEachOther) {
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 8, 8);
    window.zoom = 2;
    window.origin = {10, 20};
    // The layer-to-comp matrix takes row vectors with translation in row 2, so mat[2][0] is an x
    // shift.
    window.layerToComp.mat[2][0] = 3;  // layer shifted right by 3
    const PF_EventExtra extra = m_ui.MakeEvent(window, PF_Event_IDLE);
    const PF_EventCallbacks& cb = *extra.cb;
    PF_FixedPoint p{5 << 16, 5 << 16};
    // In 16.16 fixed point, with zoom 2 and origin (10, 20): x 5 → 5·2 + 10 = 20, y 5 → 5·2 + 20 =
    // 30.
    cb.source_to_frame(cb.refcon, extra.contextH, &p);
    EXPECT_EQ(p.x, 20 << 16);
    EXPECT_EQ(p.y, 30 << 16);
    cb.frame_to_source(cb.refcon, extra.contextH, &p);
    EXPECT_EQ(p.x, 5 << 16);
    // Adds the matrix's x shift of 3: 5 → 8; comp_to_layer then takes it back to 5.
    cb.layer_to_comp(cb.refcon, extra.contextH, 0, 1, &p);
    EXPECT_EQ(p.x, 8 << 16);
    cb.comp_to_layer(cb.refcon, extra.contextH, 0, 1, &p);
    EXPECT_EQ(p.x, 5 << 16);
    PF_FloatMatrix m{};
    // Hands back the same matrix the window holds, shift included.
    cb.get_layer2comp_xform(cb.refcon, extra.contextH, 0, 1, &m);
    EXPECT_EQ(m.mat[2][0], 3);
}

// A 40 × 30 layer whose every pixel has its own colour, 3D, turned 30° about y and 8° about z, three
// times larger in a 240 × 180 composition seen through a camera layer 300 in front of it (itself turned
// 5° about z and off the centre): wherever the window puts a layer pixel, the composition's render
// shows that pixel, and the window's conversion goes back to where it came from.
TEST_F(UiWindowsTest, AThreeDLayersPixelsLieInTheWindowWhereTheRenderDrawsThem) {
    constexpr A_long kW = 40, kH = 30;
    Project& project = m_host.GetProject();
    Comp& comp = project.AddComp("comp");
    comp.width = 240, comp.height = 180;
    Item& footage = project.AddFootage("plate");
    PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_8, kW, kH, true);
    // Red 40 + 5x runs 40..235 and green 40 + 6y runs 40..214, each within a byte and distinct per
    // column and row, so a rendered colour names the layer pixel it came from.
    for (A_long y = 0; y < kH; ++y)
        for (A_long x = 0; x < kW; ++x)
            reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] =
                PF_Pixel{255, A_u_char(40 + x * 5), A_u_char(40 + y * 6), 200};
    // The run's random seed makes the file name differ between runs; the file is removed right
    // after AttachFootage, before the render below.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("aehost_3d_plate_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png"))
            .string();
    ASSERT_EQ(WriteImageFile(path, *world, AEGP_WorldType_8), "");
    m_host.GetWorlds().ReleaseWorld(world);
    m_host.Render().AttachFootage(footage, path);
    std::filesystem::remove(path);
    Layer& layer = project.AddLayer(comp, &footage);
    layer.threeD = true;
    layer.toWorld = TransformMatrix4x4(kW / 2.0, kH / 2.0, 0, 60, 45, 0, 3, 3, 3, 0, 30, 8);
    Layer& camera = project.AddLayer(comp, nullptr);
    camera.objectType = kCameraLayerObjectType;
    camera.toWorld = TransformMatrix4x4(0, 0, 0, 130, 80, -300, 1, 1, 1, 0, 0, 5);
    camera.cameraZoom = 300;
    std::swap(comp.layers.front(), comp.layers.back());  // the camera on top

    const HostImage frame = RenderComposition(comp, {0, 1});
    ASSERT_EQ(frame.width, comp.width);
    const auto rendered = [&](A_long x, A_long y) {
        // The rendered frame's pixels are read as unpadded rows of frame.width 8-bit pixels.
        return reinterpret_cast<const PF_Pixel*>(frame.pixels.data())[y * frame.width + x];
    };
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 240, 180);
    window.layer = &layer;
    const PF_EventExtra extra = m_ui.MakeEvent(window, PF_Event_IDLE);
    const PF_EventCallbacks& cb = *extra.cb;
    std::vector<double> xs;
    for (A_long v = 0; v < kH; v += 3) {
        for (A_long u = 0; u < kW; u += 3) {
            // (u·2 + 1) << 15 is (u + 0.5)·65536, the centre of layer pixel u in 16.16 fixed
            // point; u = 3 gives 7 << 15 = 229376, which is 3.5.
            PF_FixedPoint p{PF_Fixed((u * 2 + 1) << 15), PF_Fixed((v * 2 + 1) << 15)};
            ASSERT_EQ(cb.layer_to_comp(cb.refcon, extra.contextH, 0, 1, &p), PF_Err_NONE);
            // Rounds the comp position to the nearest whole comp pixel, the one whose rendered
            // colour is compared.
            const A_long x = std::lround(p.x / 65536.0), y = std::lround(p.y / 65536.0);
            ASSERT_TRUE(x >= 0 && y >= 0 && x < comp.width && y < comp.height) << u << "," << v;
            // Row 0's comp x positions, kept for the perspective check after the loops.
            if (v == 0) xs.push_back(p.x / 65536.0);
            const PF_Pixel shown = rendered(x, y);
            EXPECT_EQ(shown.red, 40 + u * 5) << "layer pixel " << u << "," << v;
            EXPECT_EQ(shown.green, 40 + v * 6) << "layer pixel " << u << "," << v;
            // Going back must land within 1/256 of the pixel centre, so the two conversions invert
            // each other through the perspective.
            ASSERT_EQ(cb.comp_to_layer(cb.refcon, extra.contextH, 0, 1, &p), PF_Err_NONE);
            EXPECT_NEAR(p.x / 65536.0, u + 0.5, 1.0 / 256);
            EXPECT_NEAR(p.y / 65536.0, v + 0.5, 1.0 / 256);
        }
    }
    // Under an affine map every 3-pixel step along row 0 would cover the same comp distance; the
    // first and last steps differing by more than 0.2 shows the perspective divide.
    EXPECT_GT(std::fabs((xs[1] - xs[0]) - (xs.back() - xs[xs.size() - 2])), 0.2)
        << "equal layer steps look unequal in perspective";
    // Three pixels left of the layer's edge at mid-height, where the render has nothing.
    PF_FixedPoint outside{-3 << 16, 15 << 16};
    ASSERT_EQ(cb.layer_to_comp(cb.refcon, extra.contextH, 0, 1, &outside), PF_Err_NONE);
    EXPECT_EQ(rendered(std::lround(outside.x / 65536.0), std::lround(outside.y / 65536.0)).alpha, 0)
        << "left of the layer the composition is empty";
    A_long exists = 0;
    PF_FloatMatrix compToLayer{};
    EXPECT_EQ(cb.get_comp2layer_xform(cb.refcon, extra.contextH, 0, 1, &exists, &compToLayer), PF_Err_NONE);
    EXPECT_EQ(exists, 1);
    // In the row-vector matrix, column 2 holds the projective terms; nonzero there means the
    // comp-to-layer map is a homography and not affine.
    EXPECT_NE(compToLayer.mat[0][2], 0) << "the matrix carries the perspective";
}

TEST_F(UiWindowsTest, StraightImagesArePremultipliedWhenDrawn) {
    UiWindow& window = m_ui.OpenWindow(PF_Window_EFFECT, 2, 1);
    window.Clear(0, 0, 0);
    AEGP_SuiteHandler suites(m_host.Basic());
    m_ui.BeginDraw(&window);
    DRAWBOT_DrawRef ref = nullptr;
    suites.Get<PF_EffectCustomUISuite1>().PF_GetDrawingReference(window.Context(), &ref);
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    suites.Get<DRAWBOT_DrawbotSuite1>().GetSupplier(ref, &supplier);
    suites.Get<DRAWBOT_DrawbotSuite1>().GetSurface(ref, &surface);
    // Blue, green, red, alpha: a half-transparent red, straight and premultiplied.
    const unsigned char straight[8] = {0, 0, 255, 128, 0, 0, 128, 128};
    const auto& supply = suites.Get<DRAWBOT_SupplierSuite1>();
    DRAWBOT_ImageRef straightImage = nullptr, premulImage = nullptr;
    ASSERT_EQ(supply.NewImageFromBuffer(supplier, 1, 1, 4, kDRAWBOT_PixelLayout_32BGR_Straight, straight,
                                        &straightImage),
              PF_Err_NONE);
    ASSERT_EQ(supply.NewImageFromBuffer(supplier, 1, 1, 4, kDRAWBOT_PixelLayout_32BGR_Premul, straight + 4,
                                        &premulImage),
              PF_Err_NONE);
    const DRAWBOT_PointF32 left{0, 0}, right{1, 0};
    suites.Get<DRAWBOT_SurfaceSuite1>().DrawImage(surface, straightImage, &left, 1);
    suites.Get<DRAWBOT_SurfaceSuite1>().DrawImage(surface, premulImage, &right, 1);
    supply.ReleaseObject(straightImage);
    supply.ReleaseObject(premulImage);
    m_ui.BeginDraw(nullptr);
    const auto rgba = window.Rgba();
    // Both pixels over black come out near 128 red, so the straight image was premultiplied before
    // blending.
    EXPECT_NEAR(rgba[0], 128, 1);  // half red over black
    EXPECT_NEAR(rgba[4], 128, 1);
}

TEST_F(UiWindowsTest, ApplicationCallsAreRecorded) {
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 8, 8);
    AEGP_SuiteHandler suites(m_host.Basic());
    const auto& app = suites.Get<PF_AppSuite4>();
    const PF_Rect rect{1, 2, 3, 4};
    EXPECT_EQ(app.PF_InvalidateRect(window.Context(), &rect), PF_Err_NONE);
    // A null rectangle counts as one whole-window invalidation and is not added to
    // invalidatedRects.
    EXPECT_EQ(app.PF_InvalidateRect(window.Context(), nullptr), PF_Err_NONE);
    EXPECT_EQ(app.PF_SetCursor(PF_Cursor_EYEDROPPER), PF_Err_NONE);
    const auto& adv = suites.Get<PF_AdvAppSuite2>();
    adv.PF_SetProjectDirty();
    adv.PF_RefreshAllWindows();
    adv.PF_UpdateParamUI(nullptr, 12, nullptr);
    ASSERT_EQ(window.invalidatedRects.size(), 1u);
    // PF_Rect's fields are left, top, right, bottom, so {1, 2, 3, 4} has top 2.
    EXPECT_EQ(window.invalidatedRects[0].top, 2);
    EXPECT_EQ(window.wholeInvalidations, 1);
    EXPECT_EQ(m_ui.cursors, (std::vector<PF_CursorType>{PF_Cursor_EYEDROPPER}));
    EXPECT_EQ(m_ui.projectDirtied, 1);
    EXPECT_EQ(m_ui.allWindowsRefreshed, 1);
    EXPECT_EQ(m_ui.paramUiUpdates, (std::vector<PF_ParamIndex>{12}));
}

TEST_F(UiWindowsTest, AdjustCursorAnswerIsRecordedAndPngIsWritten) {
    EffectModule& effect = LoadLogger();
    UiWindow& window = m_ui.OpenWindow(PF_Window_COMP, 16, 16);
    ASSERT_EQ(m_ui.DeliverAdjustCursor(effect, nullptr, window, {3, 4}), PF_Err_NONE);
    // The cursor the module sets in answer to the query is the one UiHost records.
    EXPECT_EQ(m_ui.cursors, (std::vector<PF_CursorType>{PF_Cursor_CROSSHAIRS}));
    // Two levels up from a path in the test modules' folder, so the picture outlives the test for
    // a person to look at.
    const std::string path =
        (std::filesystem::path(TestModulePath("any")).parent_path().parent_path() / "aehost_ui_window.png")
            .string();
    ASSERT_EQ(window.WritePng(path), "");
    // Only checks that something was written, not what the picture shows.
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

}  // namespace
}  // namespace aehost

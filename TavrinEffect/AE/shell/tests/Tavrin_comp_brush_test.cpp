// Strokes painted in a composition window of the headless host, through the real Daubrix.so with the
// monitor: the pointer is the system pointer the brush's sampler polls, the events are the host's. Each
// stroke is one undo step "Daubrix Stroke" and lands as a paint keyframe at its start frame; the merge
// window keeps a stroke open across presses until a rule closes it; a host undo drops an open stroke.
#include <lodepng.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CompWindowFixture.h"
#include "FailingHeap.h"
#include "GroupingLocale.h"
#include "StrokePaintProbe.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "ae/AE_UtilitySuite.h"
#include "aehost/CameraProjection.h"
#include "aehost/DesktopSession.h"
#include "aehost/ImageFiles.h"
#include "aehost/ParamChanges.h"
#include "aehost/SmartRender.h"
#include "aehost/StrokePlayback.h"
#include "aehost/UiWindows.h"
#include "brush/CloneSource.h"
#include "brush/OX_PointerSampleData.h"
#include "brush/PenRest.h"
#include "foundation/OX_Matrix.h"
#include "macos/Cursor.h"
#include "macos/Keys.h"
#include "macos/Pointer.h"
#include "shell/TavrinBucketFill.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinGlimmetGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/TavrinStrokeGrab.h"
#include "shell/Tavrin_dispatch.h"
#include "shell/Tavrin_global_access.h"
#include "ui/OXLD_Images.h"

namespace {

using namespace std::chrono_literals;
using namespace tavrin;

constexpr A_Time kFrame6{6, 24};
// How long draws are repeated until they show what the stroke's threads make: only a hung thread takes
// this long, however loaded the machine.
constexpr auto kDrawsLimit = 30s;

// Whether the limit set at the start of a run of draws is still ahead.
bool Within(std::chrono::steady_clock::time_point limit) {
    return std::chrono::steady_clock::now() < limit;
}

class CompBrushTest : public CompWindowTest {
  public:
    struct Frame {
        PF_Err err = PF_Err_NONE;
        A_long width = 0;
        std::vector<PF_PixelFloat> pixels;
        const PF_PixelFloat& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    };
    // A float render of the layer at frame 5 (or at the time).
    Frame RenderFrame5(const A_Time& time = kStrokeFrame5) {
        aehost::SmartRenderSession::Settings settings;
        settings.depth = AEGP_WorldType_32;
        settings.time = time;
        aehost::SmartRenderSession session(m_host, *m_instance, settings);
        aehost::EffectCall call;
        const PF_InData in = session.InData(*m_effect);
        Frame frame;
        frame.err = m_host.CallWithInData(*m_effect, PF_Cmd_SMART_PRE_RENDER, call, m_instance,
                                          session.PreRenderExtra(), in);
        if (frame.err == PF_Err_NONE)
            frame.err = m_host.CallWithInData(*m_effect, PF_Cmd_SMART_RENDER, call, m_instance,
                                              session.RenderExtra(), in);
        if (const PF_EffectWorld* out = session.Output()) {
            frame.width = out->width;
            for (A_long y = 0; y < out->height; ++y) {
                const auto* row = reinterpret_cast<const PF_PixelFloat*>(static_cast<const char*>(out->data) +
                                                                         out->rowbytes * y);
                frame.pixels.insert(frame.pixels.end(), row, row + out->width);
            }
        }
        return frame;
    }
    // A press at the first point and drags along the rest, each point with its own desktop modifiers.
    void Drag(const std::vector<std::pair<PF_Point, uint64_t>>& points) {
        aehost::PlayedStroke stroke;
        double timeMs = 0;
        for (const auto& [p, modifiers] : points) {
            stroke.samples.push_back({float(p.h), float(p.v), timeMs, macos::kPrimaryButtonBit, modifiers});
            timeMs += 10;
        }
        const auto& [last, modifiers] = points.back();
        stroke.samples.push_back({float(last.h), float(last.v), timeMs + 2, 0, modifiers});
        ASSERT_EQ(PlayIn(m_ui, *m_window, stroke), PF_Err_NONE);
    }
    // The brush cursor after the pointer rests at the layer point, as the effect's cursor handler made it
    // (the plug-in's window server is its own).
    macos::CursorRef HoverCursor(A_long x, A_long y) {
        EXPECT_EQ(m_ui.DeliverAdjustCursor(*m_effect, m_instance, *m_window,
                                           {kLayerOrigin.h + x, kLayerOrigin.v + y}),
                  PF_Err_NONE);
        LockedGlobalData global(&m_in);
        if (global.Get() == nullptr || !global.Get()->cursorHandler) return nullptr;
        return global.Get()->cursorHandler->Cursor();
    }

    // Lets the pen rest on the timeline past the time the open stroke's rasterization thread holds its
    // last samples back for a curve still to come; each idle waits until the effect's threads have caught
    // up with its time, so by the end the thread has stamped the whole stroke. Then one draw: it shows
    // all of it. The layer rows that draw converted.
    uint64_t DrawOnceThePenRests() {
        RestOnTimeline(kPenIdleSeconds * 1000 + 2 * aehost::kIdleIntervalMs);
        return ClearAndDraw();
    }
    // An open stroke's merge window of `seconds`, and the presses from here on on the timeline: the window
    // counts the timeline's time, so that the draws and renders a loaded machine draws out never close it.
    void MergeOnTheTimeline(double seconds) {
        PlayOnTimeline();
        SetParam(kParamStrokeMergeTime, seconds);
    }
    // Draws the window cleared first; the layer rows the draw converted of the stroke memory.
    uint64_t ClearAndDraw() {
        tavrin::StrokeConversionData& conversion = *RenderDataOf(m_key)->strokeConversion;
        const uint64_t before = PreviewRowsConverted(conversion);
        m_window->Clear(0, 0, 0);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        return PreviewRowsConverted(conversion) - before;
    }
    // Draws until a conversion has left the stroke memory the render's preview needs (a render before it
    // asks to be run again, 517): the rasterization thread may not have stamped anything yet.
    void DrawUntilTheStrokeMemoryIsHeld(std::chrono::steady_clock::time_point limit) {
        tavrin::StrokeConversionData& conversion = *RenderDataOf(m_key)->strokeConversion;
        while (Within(limit) && !StrokeMemoryHeld(conversion)) {
            EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
            std::this_thread::sleep_for(10ms);
        }
    }
    // Draws and renders frame 5 until the stroke's preview at (24, 16) is more opaque than `alpha`, or the
    // limit: the window's draws convert the stamps the rasterization thread has made by then.
    Frame RenderUntilThePreviewShows(std::chrono::steady_clock::time_point limit, float alpha) {
        DrawUntilTheStrokeMemoryIsHeld(limit);
        Frame previewed;
        while (Within(limit)) {
            EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
            previewed = RenderFrame5();
            EXPECT_EQ(previewed.err, PF_Err_NONE) << "not asked to render again";
            EXPECT_EQ(previewed.width, kWidth);
            if (previewed.err != PF_Err_NONE || previewed.width != kWidth) break;
            if (previewed.At(24, 16).alpha > alpha) break;
            std::this_thread::sleep_for(10ms);
        }
        return previewed;
    }
    // The window's picture as it is, against the one made whole: `pan` moves the view 3 pixels (a new view
    // composes the whole area) and back; the bytes that differ.
    std::size_t BytesDifferingFromThePictureMadeWhole(const std::function<void(A_short)>& pan) {
        const std::vector<uint8_t> grown = m_window->Rgba();
        const auto drawAt = [&](A_short panX) {
            pan(panX);
            m_window->Clear(0, 0, 0);
            EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        };
        drawAt(3);
        EXPECT_NE(m_window->Rgba(), grown) << "the picture follows the view";
        drawAt(0);
        const std::vector<uint8_t> whole = m_window->Rgba();
        EXPECT_EQ(whole.size(), grown.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < std::min(grown.size(), whole.size()); ++i)
            differing += whole[i] != grown[i];
        return differing;
    }
    // The layer in 3D, turned 35° about y and 25° about x, seen through a camera 600 in front of it: its
    // corners at window (88, 64), (106, 53), (103, 93) and (123, 89).
    void ShowLayerThroughCamera() {
        m_layer->threeD = true;
        m_layer->toWorld = TransformMatrix4x4(kWidth / 2.0, kHeight / 2.0, 0, 520 - kWidth / 2.0,
                                              380 - kHeight / 2.0, 0, 5, 5, 5, 25, 35, 0);
        aehost::Layer& camera = m_host.GetProject().AddLayer(*m_layer->comp, nullptr);
        camera.objectType = aehost::kCameraLayerObjectType;
        camera.toWorld = TransformMatrix4x4(0, 0, 0, 960, 540, -600, 1, 1, 1, 0, 0, 0);
        camera.cameraZoom = 600;
    }
    // A UV pass of the layer's size seeing a surface everywhere, as the effect's glimmet pass.
    void AddUvPassEverywhere() {
        PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_32, kWidth, kHeight, true);
        for (A_long y = 0; y < kHeight; ++y)
            for (A_long x = 0; x < kWidth; ++x)
                reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] =
                    PF_PixelFloat{1.0f, (x + 0.5f) / kWidth, (y + 0.5f) / kHeight, 0.5f};
        const std::string path = m_folder + "/uv.exr";
        ASSERT_EQ(aehost::WriteImageFile(path, *world, AEGP_WorldType_32), "");
        m_host.GetWorlds().ReleaseWorld(world);
        aehost::Item& item = m_host.Render().ImportFootage(m_host.GetProject(), path);
        const aehost::Layer& uv = m_host.GetProject().AddLayer(*m_layer->comp, &item);
        SetParam(kParamGlimmetPass, uv.id);
    }
    // The samples of the instance's glimmet paint.
    int32_t GlimmetSamples() {
        const TavrinSampleArrayRepository* glimmet = RenderDataOf(m_key)->sampleRepository.get();
        return glimmet != nullptr ? glimmet->SampleCount() : 0;
    }
    // The red and green channels of the window's pixel.
    int WindowRed(A_long x, A_long y) const { return WindowChannel(x, y, 0); }
    int WindowGreen(A_long x, A_long y) const { return WindowChannel(x, y, 1); }
    int WindowChannel(A_long x, A_long y, std::size_t channel) const {
        return int(m_window->Rgba()[(std::size_t(y) * std::size_t(m_window->Width()) + std::size_t(x)) * 4 +
                                    channel]);
    }
    // A stroke along layer row y left open in a merge window on the timeline and stamped whole; the merge
    // time is then 0, so that the next idle call closes it with its final conversion.
    void OpenStroke(A_long y) {
        SetParam(kParamPaintMode, kFastPreview);
        MergeOnTheTimeline(5);
        Line(y);
        ASSERT_TRUE(Painting()) << "open in the merge window";
        DrawOnceThePenRests();
        SetParam(kParamStrokeMergeTime, 0);
    }
    // The idle call that closes the open stroke; the host's result.
    PF_Err CloseStroke() { return m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_IDLE); }
    // The closed stroke is kept for the next press: nothing keyed at its frame (which still names
    // `entityBefore`), the user told `message`, the stroke memory still holding it.
    void ExpectKept(uint64_t entityBefore, std::size_t messagesBefore, const char* message) {
        EXPECT_EQ(EntityAt(kStrokeFrame5), entityBefore) << "nothing keyed at the stroke's frame";
        ASSERT_GT(m_ui.returnMessages.size(), messagesBefore);
        EXPECT_EQ(m_ui.returnMessages.back(), message);
        EXPECT_TRUE(StrokeMemoryHeld(*RenderDataOf(m_key)->strokeConversion)) << "the stroke is kept";
    }
    // The next press stores the kept stroke along row `kept` before it paints its own along `next`.
    void ExpectTheNextPressStoresIt(A_long kept, A_long next) {
        Line(next);
        const uint64_t entity = EntityAt(kStrokeFrame5);
        ASSERT_NE(entity, 0u);
        EXPECT_GT(ProbeFramePaint(m_key, entity, 24, int16_t(kept)).coverageAtPoint, 0.0f)
            << "the kept stroke";
        EXPECT_GT(ProbeFramePaint(m_key, entity, 24, int16_t(next)).coverageAtPoint, 0.0f) << "the new one";
    }
};

TEST_F(CompBrushTest, AStrokePressIsOneUndoStepAndAPaintKeyframeWithSamples) {
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    EXPECT_FALSE(Painting()) << "Full Render ends the stroke at the release";
    EXPECT_EQ(StrokeSteps(), 1);
    const uint64_t uid = EntityAt(kStrokeFrame5);
    ASSERT_NE(uid, 0u) << "a paint keyframe at the stroke's start frame";
    const FramePaintProbe probe = ProbeFramePaint(m_key, uid);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.sampleCount, 20) << "a stroke 32 pixels long";
    ASSERT_TRUE(probe.fileDecodes) << "its data file";
    EXPECT_EQ(probe.fileSampleCount, probe.sampleCount);
}

// A second stroke whose bounds hold the first one, without touching it, leaves the first one's paint as
// it was: the closed stroke's converted samples are not merged again with the next stroke. The second
// stroke runs round three sides in small steps, so that a sample a loaded machine's sampler skips cuts a
// corner by little and never crosses the probed point.
TEST_F(CompBrushTest, TheNextStrokeDoesNotMergeTheLastOneAgain) {
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 6);
    SetParam(kParamOpacity, 40);
    Line(16);
    const FramePaintProbe first = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(first.found);
    ASSERT_GT(first.coverageAtPoint, 0);
    std::vector<PF_Point> round;
    for (A_long x = 4; x <= 44; x += 4) round.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 6});
    for (A_long y = 9; y <= 27; y += 3) round.push_back({kLayerOrigin.h + 44, kLayerOrigin.v + y});
    for (A_long x = 40; x >= 4; x -= 4) round.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 27});
    Stroke(round);
    const FramePaintProbe both = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(both.found);
    EXPECT_GT(both.coverageSum, first.coverageSum) << "the second stroke painted";
    EXPECT_FLOAT_EQ(both.coverageAtPoint, first.coverageAtPoint);
    EXPECT_EQ(StrokeSteps(), 2);
}

// A texture brush's tip comes from the brush store, which keeps only that brush afterwards; the stroke
// paints with it.
TEST_F(CompBrushTest, ATextureBrushStrokeKeepsOnlyItsBrushInTheStore) {
    SetParam(kParamPaintMode, kFullRender);
    Line(8);  // the block's first event selects the gallery's brush
    TavrinBrushStore* store = BrushStore();
    ASSERT_NE(store, nullptr) << "the monitor's brush store";
    TavrinBrushData* other = StoreTextureBrush(4);
    TavrinBrushData* used = StoreTextureBrush(9);
    ASSERT_EQ(store->Entities().size(), 2u);
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    renderData.brushKind = 2;
    renderData.activeBrushUID = used->identifier;
    const int before = StrokeSteps();
    Line(16);
    EXPECT_EQ(store->Entities(), std::vector<TavrinEntityData*>{used}) << "the other brush went";
    (void)other;
    EXPECT_EQ(StrokeSteps() - before, 1);
    const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.coverageAtPoint, 0) << "the stroke painted";
}

// A texture brush paints its own tip, which the brush store holds in a world of the host (padded rows):
// a tip opaque on its left half paints left of a vertical stroke and nothing right of it.
TEST_F(CompBrushTest, ATextureBrushPaintsTheShapeOfItsTip) {
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 16);
    SetParam(kParamHardness, 100);
    Line(8);  // the block's first event selects the gallery's brush
    TavrinBrushData* brush = StoreTextureBrush(10, 5);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(brush->texture.World(), nullptr) << "the stored tip is a world of the host";
    ASSERT_GT(brush->texture.RowPixels(), brush->texture.Width()) << "whose rows are padded";
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    renderData.brushKind = kBrushKindTexture;
    renderData.activeBrushUID = brush->identifier;
    ExpectAStrokeDownPaintsLeftOfItOnly({22, 26});  // below the first stroke's reach (rows 0 to 16)
}

// The brush's textures (the stroke raster, the stamp, the texture brush's tip, the cursor's picture) are
// worlds of the host: a texture brush holds one more world than the round brush, a brush change gives it
// back, drawing the cursor keeps none, and closing the window gives back every one the brush made. The
// brush store's own tip is a world too, which stays with the store.
TEST_F(CompBrushTest, TheBrushsTexturesAreHostWorldsAllGivenBack) {
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamShowBrushInCursor, 1);
    SetParam(kParamSize, 100);
    aehost::Worlds& worlds = m_host.GetWorlds();
    const long unpainted = worlds.OutstandingWorlds();
    Line(8);
    const long strokeWorlds = worlds.OutstandingWorlds();
    EXPECT_GE(strokeWorlds, unpainted + 2) << "the raster and the stamp";
    TavrinBrushData* brush = StoreTextureBrush(9);
    ASSERT_NE(brush, nullptr);
    const long roundBrush = worlds.OutstandingWorlds();
    EXPECT_EQ(roundBrush, strokeWorlds + 1) << "the stored tip";
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    renderData.brushKind = kBrushKindTexture;
    renderData.activeBrushUID = brush->identifier;
    Line(16);
    EXPECT_EQ(worlds.OutstandingWorlds(), roundBrush + 1) << "the texture brush's tip";

    const long asked = worlds.PluginWorldsAsked();
    ASSERT_NE(HoverCursor(20, 20), nullptr);
    EXPECT_GE(worlds.PluginWorldsAsked() - asked, 2) << "the cursor's picture and stamp";
    EXPECT_EQ(worlds.OutstandingWorlds(), roundBrush + 1) << "the cursor keeps none";

    renderData.brushKind = kBrushKindDefault;
    Line(20);
    EXPECT_EQ(worlds.OutstandingWorlds(), roundBrush) << "the tip went with the brush change";

    EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    m_window = nullptr;
    EXPECT_EQ(worlds.OutstandingWorlds(), unpainted + 1) << "nothing of the brush is left but the stored tip";
}

// The brush gallery of the effect controls renders its previews into worlds of the host, and gives them
// back when its window closes.
TEST_F(CompBrushTest, TheBrushGallerysPreviewsAreHostWorldsGivenBackWithItsWindow) {
    aehost::Worlds& worlds = m_host.GetWorlds();
    const long before = worlds.OutstandingWorlds();
    aehost::UiWindow& gallery = m_ui.OpenWindow(PF_Window_EFFECT, 220, 80);
    gallery.effectParam = kParamBrushes;
    gallery.effectArea = PF_EA_CONTROL;
    ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, gallery), PF_Err_NONE);
    EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_GT(worlds.OutstandingWorlds(), before) << "the colour entry's preview";
    EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, gallery), PF_Err_NONE);
    EXPECT_EQ(worlds.OutstandingWorlds(), before);
}

// A Frame-mode stroke on a frame with a fill keys a new fill entity, a copy of that fill, beside its new
// frame paint; on a frame without a fill the fill stream gets an empty keyframe there.
TEST_F(CompBrushTest, AFrameStrokeCopiesTheFrameFillOrKeysAnEmptyOne) {
    SetParam(kParamPaintMode, kFullRender);
    const auto fillKeyAt = [&](const A_Time& time) {
        for (const aehost::Keyframe& key : m_instance->params[kParamFillKeyframes].keyframes)
            if (aehost::CompareTimes(key.time, time) == 0) return true;
        return false;
    };
    ASSERT_FALSE(fillKeyAt(kStrokeFrame5));
    Line(16);
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u);
    EXPECT_TRUE(fillKeyAt(kStrokeFrame5)) << "an empty fill keyframe at the stroke's frame";
    EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u);

    TavrinEntityData* fill = CreateNewFrameWithOldFrameData(m_key, kFrame6, kParamFillKeyframes);
    ASSERT_NE(fill, nullptr);
    const uint64_t oldFill = fill->identifier;
    ASSERT_EQ(EntityAt(kFrame6, kParamFillKeyframes), oldFill);
    m_window->currentTime = kFrame6;
    Line(16);
    EXPECT_NE(EntityAt(kFrame6), 0u) << "the new frame paint";
    EXPECT_NE(EntityAt(kFrame6), EntityAt(kStrokeFrame5));
    const uint64_t newFill = EntityAt(kFrame6, kParamFillKeyframes);
    EXPECT_NE(newFill, 0u);
    EXPECT_NE(newFill, oldFill) << "a new fill entity, copied from the old one";
    TavrinEntityStore& fills = *RenderDataOf(m_key)->fillInfo->store;
    EXPECT_NE(fills.FindInStoreByUID(newFill), nullptr);
    EXPECT_NE(fills.FindInStoreByUID(oldFill), nullptr) << "the old fill stays for undo";
    m_window->currentTime = kStrokeFrame5;
}

// The footage of the fill tests: transparent but for an opaque green square ring, two pixels wide, round
// layer pixels (8, 4) to (27, 23).
PF_Pixel RingFootage(A_long x, A_long y) {
    const bool inOuter = x >= 8 && x <= 27 && y >= 4 && y <= 23;
    const bool inInner = x >= 10 && x <= 25 && y >= 6 && y <= 21;
    return inOuter && !inInner ? PF_Pixel{255, 0, 255, 0} : PF_Pixel{0, 0, 0, 0};
}

// A fill on an adjustment layer, or with "Paint on Transparent" off, tests the layer's own image under the
// paint: the idle call asks the host to render, a press before that render fills nothing, a press after it
// fills the hole the footage's ring closes and leaves the outside. On the paint alone the same press,
// with no paint on the layer, floods the whole layer.
TEST_F(CompBrushTest, AFillOnTheLayersOwnImageStopsAtItsOpaquePixels) {
    struct Case {
        const char* what;
        bool adjustment;
        double paintOnTransparent;
        A_Time time;
        bool needsLayerImage;
    };
    const Case cases[] = {
        {"\"Paint on Transparent\" off", false, 0, kStrokeFrame5, true},
        {"an adjustment layer", true, 1, kFrame6, true},
        {"the paint alone", false, 1, {7, 24}, false},
    };
    AttachFootage(RingFootage);
    m_instance->params[kParamColor].def.u.cd.value = {255, 0, 0, 255};
    SetParam(kParamFillTolerance, 50);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    const PF_Point inside{kLayerOrigin.h + 17, kLayerOrigin.v + 14};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_layer->adjustment = c.adjustment;
        SetParam(kParamPaintOnTransparent, c.paintOnTransparent);
        m_window->currentTime = c.time;
        const uint64_t fillBefore = EntityAt(c.time, kParamFillKeyframes);
        const int asked = m_ui.rerenderRequests;
        Idle();
        if (c.needsLayerImage) {
            EXPECT_GT(m_ui.rerenderRequests, asked) << "the idle call asks for a render";
            Stroke({inside});
            EXPECT_EQ(EntityAt(c.time, kParamFillKeyframes), fillBefore) << "no image of the layer yet";
            ASSERT_EQ(RenderFrame5(c.time).err, PF_Err_NONE);  // the render the host was asked for
        }
        Stroke({inside});
        const uint64_t fill = EntityAt(c.time, kParamFillKeyframes);
        EXPECT_NE(fill, 0u);
        ASSERT_NE(fill, fillBefore) << "a new fill keyframe";
        const Frame frame = RenderFrame5(c.time);
        ASSERT_EQ(frame.err, PF_Err_NONE);
        ASSERT_EQ(frame.width, kWidth);
        EXPECT_GT(frame.At(17, 14).blue, 0.9f) << "the hole is blue";
        EXPECT_GT(frame.At(11, 7).blue, 0.9f) << "up to the ring";
        EXPECT_EQ(frame.At(40, 28).blue > 0.9f, !c.needsLayerImage) << "outside the ring";
        if (c.needsLayerImage) {
            EXPECT_GT(frame.At(8, 14).green, 0.9f) << "the ring stays";
            EXPECT_LT(frame.At(8, 14).blue, 0.1f);
        }
    }
    m_layer->adjustment = false;
    m_window->currentTime = kStrokeFrame5;
}

// A fill clears the unpaint and restore coverage of the frame paint under the region it fills, in a copy
// keyed with the fill: a 4 x 4 block of a stroke's samples, faint enough for the fill to take it (the
// stroke's opaque paint around it stops the fill), with keep 0.3 and restore 0.2 loses both in the frame's
// new paint; the stored paint, which an undo brings back, is another entity.
TEST_F(CompBrushTest, AFillClearsTheKeepAndRestoreOfThePaintUnderIt) {
    SetParam(kParamPaintOnTransparent, 1);
    SetParam(kParamStrokeMergeTime, 0);
    Line(16);
    const uint64_t painted = EntityAt(kStrokeFrame5);
    ASSERT_NE(painted, 0u);
    constexpr int16_t kBlockX = 20, kBlockY = 14, kSide = 4;
    const auto inBlock = [](const tavrin::TavrinFrameSampleData& s) {
        return s.x >= kBlockX && s.x < kBlockX + kSide && s.y >= kBlockY && s.y < kBlockY + kSide;
    };
    {
        auto* entity = static_cast<TavrinFramePaintData*>(
            RenderDataOf(m_key)->framePaintInfo->store->FindInStoreByUID(painted));
        ASSERT_NE(entity, nullptr);
        entity->WaitForStorage();
        int marked = 0;
        for (int32_t i = 0; i < entity->sampleCount; ++i)
            if (tavrin::TavrinFrameSampleData& sample = entity->samples[i]; inBlock(sample)) {
                sample.coverage = 0.1f;
                sample.paintWeight = 0.5f, sample.keepWeight = 0.3f, sample.restoreWeight = 0.2f;
                ++marked;
            }
        ASSERT_EQ(marked, kSide * kSide) << "the stroke covers the block";
    }
    SetParam(kParamFillTolerance, 50);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    Stroke({{kLayerOrigin.h + kBlockX + 1, kLayerOrigin.v + kBlockY + 1}});
    ASSERT_NE(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u) << "filled";
    const uint64_t copy = EntityAt(kStrokeFrame5);
    ASSERT_NE(copy, painted) << "the frame's paint is a copy keyed with the fill";
    for (int16_t y = kBlockY; y < kBlockY + kSide; ++y)
        for (int16_t x = kBlockX; x < kBlockX + kSide; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const FramePaintProbe now = ProbeFramePaint(m_key, copy, x, y);
            EXPECT_GT(now.coverageAtPoint, 0.0f);
            EXPECT_EQ(now.keepAtPoint, 0.0f);
            EXPECT_EQ(now.restoreAtPoint, 0.0f);
        }
}

// A fill whose grids cannot be had keys nothing, leaves no undo step and says why; with memory again the
// same click fills. The layer is large (1200 x 1200): its grids of a pointer per place (11.5 MB each) are
// refused by the host's memory and by the heap it falls back to, while the free memory every event asks
// for first (10 MB) and the layer's 8-bit images are still given.
TEST_F(CompBrushTest, AFillWhoseGridsCannotBeHadKeysNothingAndSaysWhy) {
    if (!testheap::HeapCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
    m_window->layerWidth = m_window->layerHeight = 1200;
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    Idle();
    const PF_Point inside{kLayerOrigin.h + 17, kLayerOrigin.v + 14};
    const std::size_t undoSteps = m_host.ProjectApi().UndoGroups().size();
    const std::size_t messages = m_ui.returnMessages.size();
    const long refused = testheap::RefusedBlocks();
    constexpr std::size_t kRefusedFrom = std::size_t(kEventProbeBytes) + 1;
    m_host.Memory().FailSizesAtOrAbove(kRefusedFrom);
    {
        const testheap::FailingHeapOnThisThread heap(kRefusedFrom);
        Stroke({inside});
    }
    m_host.Memory().FailSizesAtOrAbove(0);
    EXPECT_GT(testheap::RefusedBlocks(), refused) << "the grid was refused";
    EXPECT_TRUE(m_instance->params[kParamFillKeyframes].keyframes.empty()) << "no fill keyed";
    EXPECT_TRUE(m_instance->params[kParamPaintKeyframes].keyframes.empty()) << "no paint keyed";
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), undoSteps) << "no undo step";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(m_ui.returnMessages.back(), kFillOutOfMemoryMessage);
    Stroke({inside});
    EXPECT_NE(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u) << "filled with memory again";
}

// A fill over a frame whose keyframes cannot be read (a host call of the read fails) never takes that for
// a frame without paint: nothing is keyed, the frame's paint stays named, and the user is told why.
TEST_F(CompBrushTest, AFillOverAFrameWhoseKeyframesCannotBeReadIsRefused) {
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    const uint64_t painted = EntityAt(kStrokeFrame5);
    ASSERT_NE(painted, 0u);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    Idle();
    for (const char* function : kKeyframeWalkCalls) {
        SCOPED_TRACE(function);
        const std::size_t messages = m_ui.returnMessages.size();
        m_host.ProjectApi().FailFunction(function, kHostError);
        const PF_Err clicked = Play({{kLayerOrigin.h + 17, kLayerOrigin.v + 14}});
        m_host.ProjectApi().ClearFailures();
        EXPECT_EQ(clicked, PF_Err_NONE);
        EXPECT_EQ(EntityAt(kStrokeFrame5), painted) << "the paint keyframe still names the paint";
        EXPECT_TRUE(m_instance->params[kParamFillKeyframes].keyframes.empty() ||
                    EntityAt(kStrokeFrame5, kParamFillKeyframes) == 0)
            << "no fill keyed";
        ASSERT_GT(m_ui.returnMessages.size(), messages);
        EXPECT_EQ(m_ui.returnMessages.back(), kFillKeyframesUnreadableMessage);
    }
}

// A fill over a frame whose paint or fill keyframe names what cannot be read is refused and says which:
// filling would wipe it. The keyframe keeps what it names and nothing is keyed.
TEST_F(CompBrushTest, AFillOverPaintThatCannotBeReadIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        A_Time time;
        A_long unreadable, other;  // the keyframe stream naming what cannot be read, and the other one
        const char* message;
    };
    const Case cases[] = {
        {"frame paint", kStrokeFrame5, kParamPaintKeyframes, kParamFillKeyframes,
         kFillOverUnreadablePaintMessage},
        {"fill", kFrame6, kParamFillKeyframes, kParamPaintKeyframes, kFillOverUnreadableFillMessage},
    };
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    constexpr uint64_t kLostPaint = 424242;  // named by the keyframe, in no store and no file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_window->currentTime = c.time;
        Idle();
        ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, c.time, kLostPaint, 0, c.unreadable), PF_Err_NONE);
        const std::size_t messages = m_ui.returnMessages.size();
        Stroke({{kLayerOrigin.h + 17, kLayerOrigin.v + 14}});
        EXPECT_EQ(EntityAt(c.time, c.unreadable), kLostPaint) << "the keyframe still names it";
        for (const aehost::Keyframe& key : m_instance->params[c.other].keyframes)
            EXPECT_NE(aehost::CompareTimes(key.time, c.time), 0) << "nothing keyed";
        ASSERT_GT(m_ui.returnMessages.size(), messages);
        EXPECT_EQ(m_ui.returnMessages.back(), c.message);
    }
    m_window->currentTime = kStrokeFrame5;
}

// A fill whose new samples cannot be stored keys nothing: the frame keeps its old fill, and is told why.
// The second fill covers the layer grown to 700 x 700: its samples (23.6 MB) are refused by the host's
// memory and by the heap it falls back to, while its grids (3.9 MB each) and the free memory every event
// asks for first (10 MB) are given.
TEST_F(CompBrushTest, AFillWhoseSamplesCannotBeStoredKeepsTheOldFill) {
    if (!testheap::HeapCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    Idle();
    Stroke({{kLayerOrigin.h + 17, kLayerOrigin.v + 14}});
    const uint64_t oldFill = EntityAt(kStrokeFrame5, kParamFillKeyframes);
    ASSERT_NE(oldFill, 0u);
    m_window->layerWidth = m_window->layerHeight = 700;
    const std::size_t undoSteps = m_host.ProjectApi().UndoGroups().size();
    const std::size_t messages = m_ui.returnMessages.size();
    constexpr std::size_t kRefusedFrom = std::size_t(kEventProbeBytes) + 1;
    m_host.Memory().FailSizesAtOrAbove(kRefusedFrom);
    {
        const testheap::FailingHeapOnThisThread heap(kRefusedFrom);
        Stroke({{kLayerOrigin.h + 100, kLayerOrigin.v + 80}});  // beside the old fill
    }
    m_host.Memory().FailSizesAtOrAbove(0);
    EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), oldFill) << "the old fill stays";
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), undoSteps) << "no undo step";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(m_ui.returnMessages.back(), kFillOutOfMemoryMessage);
}

// A fill whose region grower cannot have its grid keys nothing and says why. The grower's grid (32 bytes
// a pixel) is refused, while the larger block of samples asked for before it (48 bytes a pixel) is given.
TEST_F(CompBrushTest, AFillWhoseGrowerCannotHaveItsGridKeysNothingAndSaysWhy) {
    if (!testheap::HeapCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    Idle();
    const std::size_t messages = m_ui.returnMessages.size();
    const long refused = testheap::RefusedBlocks();
    constexpr std::size_t kPixels = std::size_t(kWidth) * std::size_t(kHeight);
    {
        const testheap::FailingHeapOnThisThread heap(32 * kPixels, 48 * kPixels);
        Stroke({{kLayerOrigin.h + 17, kLayerOrigin.v + 14}});
    }
    EXPECT_GT(testheap::RefusedBlocks(), refused) << "the grid was refused";
    EXPECT_TRUE(m_instance->params[kParamFillKeyframes].keyframes.empty()) << "no fill keyed";
    EXPECT_TRUE(m_instance->params[kParamPaintKeyframes].keyframes.empty()) << "no paint keyed";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(m_ui.returnMessages.back(), kFillOutOfMemoryMessage);
}

// Where the monitor's glimmet store cannot be had, a glimmet stroke and a glue stroke over frame paint make
// no glimmet paint (none shows) and say why; the glue stroke leaves the frame paint under it.
TEST_F(CompBrushTest, WithoutAGlimmetStoreGlimmetAndGlueStrokesAreRefusedAndTheFramePaintStays) {
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    ASSERT_GT(ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16).coverageAtPoint, 0.0f);
    AddUvPassEverywhere();
    TavrinGlimmetStore* store = nullptr;
    {
        LockedGlobalData global(&m_in);
        store = std::exchange(global.Get()->glimmetStore, nullptr);
    }
    for (const double drawMode : {3.0, 2.0}) {  // Glimmet, Glue
        SCOPED_TRACE(drawMode);
        SetParam(kParamDrawMode, drawMode);
        SetParam(kParamDrawOperation, 1);
        const std::size_t messages = m_ui.returnMessages.size();
        Line(16);
        ASSERT_GT(m_ui.returnMessages.size(), messages);
        EXPECT_EQ(m_ui.returnMessages.back(), kGlimmetNotKeptMessage);
        const TavrinSampleArrayRepository* glimmet = RenderDataOf(m_key)->sampleRepository.get();
        EXPECT_TRUE(glimmet == nullptr || glimmet->SampleCount() == 0) << "no glimmet paint shows";
        EXPECT_GT(ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16).coverageAtPoint, 0.0f)
            << "the frame paint stays";
    }
    LockedGlobalData global(&m_in);
    global.Get()->glimmetStore = store;
}

// A stroke whose intake cannot have the memory to go on (the second block of its sample list refused, on
// whichever thread asks for it) ends where it stopped: what was painted until then is kept as paint, the
// user is told why, the rest of the press paints nothing, and the next stroke paints whole.
TEST_F(CompBrushTest, AStrokeWhoseIntakeRunsOutOfMemoryEndsWithWhatItPaintedAndSaysWhy) {
    if (!testheap::HeapCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 4);
    Line(4);  // the sample list's first block (1001 samples) is had
    const int steps = StrokeSteps();
    const std::size_t messages = m_ui.returnMessages.size();
    // 1001 samples back and forth over rows 10 to 17, then along row 26, which the refused block would hold.
    constexpr int kFirstBlock = 1001;
    aehost::PlayedStroke press;
    const auto at = [&](A_long x, A_long y) {
        const double timeMs = double(press.samples.size());
        press.samples.push_back(
            {float(kLayerOrigin.h + x), float(kLayerOrigin.v + y), timeMs, macos::kPrimaryButtonBit, 0});
    };
    for (int i = 0; i < kFirstBlock; ++i) {
        const A_long pass = i / 40, step = i % 40;
        at(pass % 2 == 0 ? 4 + step : 43 - step, 10 + pass % 8);
    }
    for (A_long x = 4; x <= 44; ++x) at(x, 26);
    press.samples.push_back(press.samples.back());
    press.samples.back().buttons = 0;
    press.samples.back().timeMs += 2;
    {
        const testheap::FailingHeapForSize refused(2 * kFirstBlock * sizeof(OX_PointerSampleData));
        ASSERT_EQ(PlayIn(m_ui, *m_window, press), PF_Err_NONE);
        Idle();
    }
    EXPECT_EQ(StrokeSteps(), steps + 1) << "the stroke was keyed";
    const uint64_t entity = EntityAt(kStrokeFrame5);
    for (A_long x : {8, 24, 40})
        EXPECT_GT(ProbeFramePaint(m_key, entity, int16_t(x), 12).coverageAtPoint, 0.0f) << "painted at " << x;
    for (A_long x : {8, 24, 40})
        EXPECT_EQ(ProbeFramePaint(m_key, entity, int16_t(x), 26).coverageAtPoint, 0.0f) << "after the stop";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(
        m_ui.returnMessages.back(),
        "Daubrix:\nThe stroke was ended early: there is not enough memory to go on painting it. What was "
        "painted until then is kept.");
    Line(20);
    EXPECT_EQ(StrokeSteps(), steps + 2);
    for (A_long x : {16, 24, 32})
        EXPECT_GT(ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), int16_t(x), 20).coverageAtPoint, 0.0f)
            << "the next stroke at " << x;
}

// The keyframes of a stroke are grouped into its undo step through version 11 of the Utility Suite.
TEST_F(CompBrushTest, AStrokesKeyframesAreGroupedThroughTheUtilitySuitesVersionEleven) {
    SetParam(kParamPaintMode, kFullRender);
    const long before = m_host.Suites().CountsOf<AEGP_UtilitySuite11>().acquired;
    Line(16);
    ASSERT_NE(EntityAt(kStrokeFrame5), 0u);
    EXPECT_GT(m_host.Suites().CountsOf<AEGP_UtilitySuite11>().acquired, before);
}

// A stroke over a frame whose paint keyframe names paint that cannot be read is not kept, and says why: it
// would otherwise replace that paint with its own alone.
TEST_F(CompBrushTest, AStrokeOverPaintThatCannotBeReadIsRefusedWithAMessage) {
    SetParam(kParamPaintMode, kFullRender);
    constexpr uint64_t kLostPaint = 424242;  // named by the keyframe, in no store and no file
    ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, kStrokeFrame5, kLostPaint, 0, kParamPaintKeyframes),
              PF_Err_NONE);
    const std::size_t messages = m_ui.returnMessages.size();
    Line(16);
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), kLostPaint) << "the keyframe still names the paint";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(m_ui.returnMessages.back(), kUnreadablePaintMessage);
}

// The panel names a brush file, asked by "Query P2S" or after a tool change in the panel: the reply leaves
// a pending selection of the file's brush in the render data, and the composition window's toolbox takes
// it at its next draw, once, making that brush the gallery's and the active brush.
TEST_F(CompBrushTest, APanelReplyNamingABrushIsTakenByTheToolboxAtItsDraw) {
    Line(16);       // the brush is active
    MonitorIdle();  // scripting is ready
    AEGP_Command palette = 0;
    for (const auto& item : m_host.General().Menu())
        if (item.name == " ") palette = item.command;
    ASSERT_NE(palette, 0);
    struct Source {
        const char* what;
        std::function<void()> ask;
    };
    const Source sources[] = {
        {"Query P2S", [&] { SetParam(kParamQueryP2S, ParamNow(kParamQueryP2S) + 1); }},
        {"a tool change in the panel",
         [&] {
             Script("aa_Daubrix_param_changed_by_tool_change = true;");
             m_host.General().DoCommand(palette);
             Idle();
         }},
    };
    const std::vector<unsigned char> opaqueWhite(16 * 16 * 4, 255);
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        const std::string tip = m_folder + "/" + source.what + ".png";
        ASSERT_EQ(lodepng::encode(tip, opaqueWhite, 16, 16), 0u);
        Script(
            "aa_Daubrix_tool_brush_palette_initialized = true; dbx_data_callback = function() { return "
            "JSON.stringify({Main_Filename: '" +
            tip + "', BrushTipShape_Size: 9}); };");
        source.ask();
        ASSERT_EQ(renderData.pendingBrushSelection, 1);
        const uint64_t brush = renderData.pendingBrushUID;
        ASSERT_NE(brush, 0u);
        ASSERT_EQ(m_key.block->gallery.brushParams.count(brush), 1u);
        EXPECT_EQ(m_key.block->gallery.brushParams.at(brush).name, tip) << "the file's brush";
        ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        EXPECT_EQ(renderData.pendingBrushSelection, 0) << "the toolbox took the request";
        EXPECT_EQ(m_key.block->gallery.selectedBrushUID, brush);
        EXPECT_EQ(renderData.activeBrushUID, brush);
        EXPECT_EQ(renderData.brushKind, 2) << "it paints as a texture brush";
    }
}

// "Effect reset" forces one re-read of the tool palette on the brush's idle call and is unchecked again.
TEST_F(CompBrushTest, EffectResetIsTakenOnTheIdleCallAndUnchecked) {
    Line(16);  // the brush is active
    SetParam(kParamEffectReset, 1);
    ASSERT_EQ(m_instance->params[kParamEffectReset].value, 1);
    Idle();
    EXPECT_EQ(m_instance->params[kParamEffectReset].value, 0);
    EXPECT_FALSE(m_key.block->toolPalette.checkToolPalette) << "the forced re-read has run";
    EXPECT_EQ(m_key.block->toolPalette.toolPaletteIndex, 0u) << "the monitor's palette index";
}

// The brush palette's state changes: the brush's idle call pulls it. Picking a brush (a reply naming a
// file) leaves the fill tool, unless the panel changed because of a tool change; a reply already applied
// is not applied again until "Effect reset".
TEST_F(CompBrushTest, APaletteChangePullsThePanelAndPickingABrushLeavesTheFillTool) {
    Line(16);                 // the brush is active
    m_host.General().Idle();  // the monitor's first idle call: scripting is ready
    AEGP_Command palette = 0;
    for (const auto& item : m_host.General().Menu())
        if (item.name == " ") palette = item.command;
    ASSERT_NE(palette, 0);
    const auto panel = [&](const std::string& script) {
        const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
        ASSERT_TRUE(result.ok) << result.error;
    };
    const auto answer = [&](int size) {
        panel(
            "aa_Daubrix_tool_brush_palette_initialized = true; dbx_data_callback = function() { return "
            "'{\"Main_Filename\": \"/brushes/tip.png\", \"BrushTipShape_Size\": " +
            std::to_string(size) + "}'; };");
    };
    const auto paletteChanged = [&] {
        m_host.General().DoCommand(palette);
        Idle();
    };
    answer(7);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    panel("aa_Daubrix_param_changed_by_tool_change = true;");
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 7);
    EXPECT_EQ(m_instance->params[kParamDrawMode].value, 4) << "a tool change keeps the fill tool";
    answer(8);
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 8);
    EXPECT_EQ(m_instance->params[kParamDrawMode].value, 1) << "a picked brush leaves the fill tool";
    EXPECT_EQ(m_instance->params[kParamDrawOperation].value, 1);
    SetParam(kParamSize, 40);
    paletteChanged();
    EXPECT_EQ(m_instance->params[kParamSize].value, 40) << "the same reply again";
    SetParam(kParamEffectReset, 1);
    Idle();
    EXPECT_EQ(m_instance->params[kParamSize].value, 8) << "after Effect reset";
}

// Each instance remembers the reply it applied itself: a reply that another instance took already still
// reaches this one when its palette changes.
TEST_F(CompBrushTest, AReplyAnotherInstanceTookStillReachesThisOne) {
    Line(16);  // the brush is active
    m_host.General().Idle();
    aehost::Project& project = m_host.GetProject();
    aehost::Layer& otherLayer = project.AddLayer(*m_layer->comp, &project.AddFootage("other"));
    aehost::EffectInstance* other = nullptr;
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, otherLayer, &other), PF_Err_NONE);
    const aehost::ScriptEngine::Result panel = m_host.General().Scripts().Run(
        "aa_Daubrix_tool_brush_palette_initialized = true;"
        "dbx_data_callback = function() { return '{\"BrushTipShape_Size\": 9}'; };");
    ASSERT_TRUE(panel.ok) << panel.error;
    ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *other, kParamQueryP2S, 1), PF_Err_NONE);
    EXPECT_EQ(other->params[kParamSize].value, 9) << "the other instance took the reply";
    AEGP_Command palette = 0;
    for (const auto& item : m_host.General().Menu())
        if (item.name == " ") palette = item.command;
    m_host.General().DoCommand(palette);
    Idle();
    EXPECT_EQ(m_instance->params[kParamSize].value, 9);
}

TEST_F(CompBrushTest, MergeWindowRules) {
    struct Case {
        const char* what;
        double paintMode;
        double mergeTime;
        void (*between)(CompBrushTest&);  // after the first release, before the second press
        int steps;                        // "Daubrix Stroke" groups after the second press
    };
    const Case cases[] = {
        {"Full Render: every release ends", kFullRender, 5, [](CompBrushTest&) {}, 2},
        {"merge time 0: every release ends", kFastPreview, 0, [](CompBrushTest&) {}, 2},
        {"second press inside the merge time continues", kFastPreview, 5, [](CompBrushTest& t) { t.Idle(); },
         1},
        {"time change ends it", kFastPreview, 5,
         [](CompBrushTest& t) {
             t.m_window->currentTime = kFrame6;
             t.Idle();
             t.m_window->currentTime = kStrokeFrame5;
         },
         2},
        {"brush change ends it", kFastPreview, 5,
         [](CompBrushTest& t) {
             t.SetParam(kParamSize, 21);
             t.Idle();
         },
         2},
        {"brush change ends it at the next press", kFastPreview, 5,
         [](CompBrushTest& t) { t.SetParam(kParamSize, 13); }, 2},
    };
    // The merge time runs on the session's clock, which moves only with the strokes: a loaded machine that
    // plays the second press seconds late still plays it inside the merge time.
    PlayOnTimeline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetParam(kParamPaintMode, c.paintMode);
        SetParam(kParamStrokeMergeTime, c.mergeTime);
        const int before = StrokeSteps();
        Line(10);
        c.between(*this);
        Line(20);
        EXPECT_EQ(StrokeSteps() - before, c.steps);
        // Close what is open for the next case.
        SetParam(kParamStrokeMergeTime, 0);
        Idle();
        EXPECT_FALSE(Painting());
    }
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u);
}

TEST_F(CompBrushTest, HostUndoOfAnOpenMergedStrokeDropsItAndTheBrushPaintsOn) {
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(5);
    Line(16);
    ASSERT_TRUE(Painting()) << "open in the merge window";
    ASSERT_EQ(EntityAt(kStrokeFrame5), 0u);
    ASSERT_TRUE(m_host.ProjectApi().Undo()) << "the stroke's undo step";
    Idle();
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "dropped without conversion";
    SetParam(kParamStrokeMergeTime, 0);
    Line(20);
    EXPECT_NE(EntityAt(kStrokeFrame5), 0u) << "a fresh handler paints the next stroke";
}

// The host refuses the name that marks a stroke's undo step (an earlier stroke's name stays): the open
// stroke has no identity of its own to watch, so the idle calls of its merge window keep it, and it is
// stored when it ends.
TEST_F(CompBrushTest, AStrokeWhoseIdentityTheHostRefusedIsKeptAndStored) {
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamStrokeMergeTime, 0);
    Line(8);
    ASSERT_FALSE(Painting());
    const uint64_t earlier = GetCureUID(&m_in, m_key.effect);
    ASSERT_NE(earlier, 0u) << "the closed stroke's identity is the stream's name";
    MergeOnTheTimeline(5);
    m_host.ProjectApi().FailFunction("AEGP_SetStreamName", 513);
    Line(16);
    m_host.ProjectApi().ClearFailures();
    ASSERT_TRUE(Painting()) << "open in the merge window";
    ASSERT_EQ(GetCureUID(&m_in, m_key.effect), earlier) << "the name was refused";
    Idle();
    EXPECT_TRUE(Painting()) << "not taken for undone";
    SetParam(kParamStrokeMergeTime, 0);
    Idle();
    EXPECT_FALSE(Painting());
    const uint64_t entity = EntityAt(kStrokeFrame5);
    ASSERT_NE(entity, 0u);
    EXPECT_GT(ProbeFramePaint(m_key, entity, 24, 16).coverageAtPoint, 0.5f) << "the kept stroke is stored";
}

// The host's events of a window, but for the release of each press, which never reaches the effect (a
// lost event): the desktop's button goes up all the same.
class ReleaseLostTarget : public aehost::WindowStrokeTarget {
  public:
    using WindowStrokeTarget::WindowStrokeTarget;
    PF_Err Drag(PF_Point point, PF_Modifiers modifiers, bool last, bool& wantsDrags) override {
        if (!last) return WindowStrokeTarget::Drag(point, modifiers, last, wantsDrags);
        wantsDrags = false;
        return PF_Err_NONE;
    }
};

// The stroke press's mark goes with its release, even one the brush never saw: a press that follows and
// that the brush does not paint is not sampled into the next stroke.
class RefusedPressTest : public CompBrushTest {
  public:
    // A stroke press whose release is lost; the refused press along window row 48 (layer row 14) from
    // window x `left`, with the brush's opacity at `opacity`; a stroke along layer row 26. The refused
    // press left no paint.
    void ExpectNotPaintedAfterAReleaseTheBrushNeverSaw(A_short left, double opacity) {
        SetParam(kParamSize, 4);
        // The layer twice as large, from under the toolbox: window x 0 to 96, y 20 to 84.
        m_window->layerToComp.mat[0][0] = m_window->layerToComp.mat[1][1] = 2 * kCompPerWindow;
        m_window->layerToComp.mat[2][0] = 0;
        m_window->layerToComp.mat[2][1] = kCompPerWindow * 20;
        const auto windowRow = [](A_short x, A_short y) {
            return std::vector<PF_Point>{{x, y}, {A_short(x + 2), y}, {A_short(x + 4), y}};
        };
        {
            ReleaseLostTarget target(m_ui, *m_effect, m_instance, *m_window);
            aehost::StrokePlayback player(target);
            player.FollowSampler();
            ASSERT_EQ(player.Play(PressAlong(windowRow(60, 26))), PF_Err_NONE);  // layer row 3
        }
        // A change of the brush closes the open stroke: else the first samples of the next press, which
        // the sampler may take before the brush hears of it, would land in it.
        SetParam(kParamSize, 5);
        SetParam(kParamOpacity, opacity);
        // The sampler saw the button go up: the pen's wake-ups no longer make idle calls mere refreshes,
        // and the first one closes the stroke and takes the brush's new values.
        Idle();
        ASSERT_FALSE(Painting()) << "the change of the brush closed the stroke";
        Stroke(windowRow(left, 48));
        SetParam(kParamOpacity, 100);
        Idle();  // the brush takes its values
        Stroke(windowRow(60, 72));
        SetParam(kParamSize, 4);
        Idle();
        const uint64_t entity = EntityAt(kStrokeFrame5);
        ASSERT_NE(entity, 0u);
        EXPECT_GT(ProbeFramePaint(m_key, entity, 31, 26).coverageAtPoint, 0.5f) << "the stroke after it";
        EXPECT_EQ(ProbeFramePaint(m_key, entity, A_short(left / 2 + 1), 14).coverageAtPoint, 0.0f)
            << "the refused press";
    }
};

TEST_F(RefusedPressTest, APressOfABrushWithoutOpacityPaintsNothing) {
    ExpectNotPaintedAfterAReleaseTheBrushNeverSaw(60, 0);
}

TEST_F(RefusedPressTest, APressOnTheToolboxBesideItsButtonsPaintsNothing) {
    ExpectNotPaintedAfterAReleaseTheBrushNeverSaw(1, 100);
}

// The host's activation changes reach no element; closing the window under an open stroke whose threads
// still sample a held button stops them before anything they use goes (run under the sanitizers).
TEST_F(CompBrushTest, ClosingTheWindowDuringAnOpenStrokeFreesNothingInUse) {
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(5);
    Line(16);
    ASSERT_TRUE(Painting());
    EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DEACTIVATE), PF_Err_NONE);
    EXPECT_TRUE(Painting()) << "deactivation leaves the stroke to its merge window";
    macos::SetSystemPointerLocation({float(kLayerOrigin.h + 20), float(kLayerOrigin.v + 20)});
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
    PF_EventExtra press = m_ui.MakeEvent(*m_window, PF_Event_DO_CLICK);
    press.u.do_click.screen_point = {kLayerOrigin.h + 20, kLayerOrigin.v + 20};
    ASSERT_EQ(Deliver(press, press.u.do_click.screen_point), PF_Err_NONE);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
    m_window = nullptr;
    macos::SetSystemPressedMouseButtons(0);
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "an open stroke closes only inside a host call";
}

// While a stroke is open, a render shows it over the last full render: the stroke memory of the
// conversions reaches the render's preview (without it the render asked to be run again, 517).
TEST_F(CompBrushTest, ARenderDuringAnOpenStrokeShowsTheStroke) {
    AttachPlate();
    SetParam(kParamSize, 6);
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(10);
    Line(16);
    ASSERT_TRUE(Painting()) << "the stroke waits in its merge time";
    // The first render keeps the frame the stroke previews over; the next ones preview. The window's draws
    // convert the stamps the rasterization thread has made by then (it may still be stamping).
    const Frame kept = RenderFrame5();
    ASSERT_EQ(kept.err, PF_Err_NONE);
    const auto limit = std::chrono::steady_clock::now() + kDrawsLimit;
    const Frame previewed = RenderUntilThePreviewShows(limit, 0.5f);
    ASSERT_EQ(previewed.width, kWidth);
    EXPECT_EQ(kept.At(24, 16).alpha, 0.0f) << "the stroke is not paint yet";
    EXPECT_GT(previewed.At(24, 16).alpha, 0.5f) << "the white stroke";
    EXPECT_GT(previewed.At(24, 16).green, 0.9f);
    EXPECT_EQ(previewed.At(24, 2).alpha, 0.0f) << "nothing away from it";
    EXPECT_TRUE(Painting());
}

// A render during an open stroke previews it at the stroke's "Opacity", as the stroke lands once it closes.
TEST_F(CompBrushTest, ARenderDuringAnOpenStrokeShowsItAtItsOpacity) {
    AttachPlate();
    SetParam(kParamSize, 6);
    SetParam(kParamOpacity, 30);
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(10);
    Line(16);
    ASSERT_TRUE(Painting());
    ASSERT_EQ(RenderFrame5().err, PF_Err_NONE);  // the frame the stroke previews over
    const auto limit = std::chrono::steady_clock::now() + kDrawsLimit;
    const Frame previewed = RenderUntilThePreviewShows(limit, 0.1f);
    ASSERT_EQ(previewed.width, kWidth);
    EXPECT_NEAR(previewed.At(24, 16).alpha, 0.3f, 0.08f) << "the stroke at Opacity 30";
    EXPECT_TRUE(Painting());
}

// The monitor watches for a host undo while a stroke is open: a closed stroke leaves the watch cleared.
TEST_F(CompBrushTest, AClosedStrokeLeavesTheMonitorsUndoWatchCleared) {
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(10);
    Line(16);
    ASSERT_TRUE(Painting());
    m_host.General().DoCommand(aehost::GeneralPlugins::kUndoCommand);  // seen by the monitor's hook
    const auto undone = [&] {
        bool seen = false;
        WithTavrinSuite(m_in.pica_basicP,
                        [&](const AEGP_TavrinSuite1& suite) { suite.UndoDetectionGet(seen); });
        return seen;
    };
    ASSERT_TRUE(undone());
    SetParam(kParamStrokeMergeTime, 0);
    Idle();
    ASSERT_FALSE(Painting());
    EXPECT_FALSE(undone());
}

// The window shows the open stroke before any render: each draw lays the stroke memory over the window.
TEST_F(CompBrushTest, TheWindowShowsTheOpenStrokeWhileItIsPainted) {
    AttachPlate();  // what the renders paint over
    SetParam(kParamSize, 6);
    MergeOnTheTimeline(10);
    const auto pixel = [&](A_long x, A_long y) {
        const std::vector<uint8_t> rgba = m_window->Rgba();  // a copy: read it while it lives
        const uint8_t* p = &rgba[(std::size_t(y) * std::size_t(m_window->Width()) + std::size_t(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto draw = [&] {
        m_window->Clear(0, 0, 0);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
    };
    const A_long onStroke = kLayerOrigin.h + 24, strokeRow = kLayerOrigin.v + 16;
    struct Case {
        const char* name;
        double paintMode;
        bool shown;
    };
    for (const Case& c :
         {Case{"fast preview", kFastPreview, true}, Case{"full render", kFullRender, false}}) {
        SCOPED_TRACE(c.name);
        SetParam(kParamPaintMode, c.paintMode);
        SetParam(kParamOpacity, 100);
        Line(16);
        ASSERT_EQ(Painting(), c.shown) << "Fast Preview keeps the stroke open in its merge time";
        // An open stroke's stamps reach the window as its thread makes them: draws until it shows. Full
        // Render closed the stroke at the release and converted all of it: one draw shows what any could.
        draw();
        for (const auto limit = std::chrono::steady_clock::now() + kDrawsLimit;
             c.shown && pixel(onStroke, strokeRow)[1] <= 200 && Within(limit);) {
            std::this_thread::sleep_for(10ms);
            draw();
        }
        EXPECT_EQ(pixel(onStroke, strokeRow)[1] > 200, c.shown)
            << "the white stroke along the pointer's path";
        EXPECT_EQ(pixel(onStroke, kLayerOrigin.v + 2)[1], 0) << "nothing away from it";
        EXPECT_EQ(pixel(kLayerOrigin.h - 10, strokeRow)[1], 0) << "nothing left of the layer";
        SetParam(kParamOpacity, 99);  // a brush change closes the open stroke on the idle call
        Idle();
        ASSERT_FALSE(Painting());
        draw();
        EXPECT_EQ(pixel(onStroke, strokeRow)[1] > 200, c.shown) << "the closed stroke waits for its render";
        draw();
        EXPECT_EQ(pixel(onStroke, strokeRow)[1] > 200, c.shown) << "whatever the draws in between";
        const Frame rendered = RenderFrame5();
        ASSERT_EQ(rendered.err, PF_Err_NONE);
        EXPECT_GT(rendered.At(24, 16).alpha, 0.5f) << "the render shows the stroke";
        draw();
        EXPECT_EQ(pixel(onStroke, strokeRow)[1], 0) << "a rendered stroke is the render's to show";
    }
}

// A closed stroke's preview belongs to its frame: at another frame the window does not show it, although
// no render has caught up yet.
TEST_F(CompBrushTest, AClosedStrokesPreviewStaysOnItsOwnFrame) {
    AttachPlate();
    SetParam(kParamSize, 6);
    MergeOnTheTimeline(10);
    SetParam(kParamPaintMode, kFastPreview);
    const auto strokeShown = [&] {
        m_window->Clear(0, 0, 0);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        return WindowGreen(kLayerOrigin.h + 24, kLayerOrigin.v + 16) > 200;
    };
    Line(16);
    bool shown = false;
    for (const auto limit = std::chrono::steady_clock::now() + kDrawsLimit; Within(limit) && !shown;) {
        shown = strokeShown();
        if (!shown) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(shown);
    m_window->currentTime = kFrame6;  // the time change closes the stroke
    EXPECT_FALSE(strokeShown()) << "frame 6 has no stroke";
    ASSERT_FALSE(Painting());
    EXPECT_GT(RenderFrame5().At(24, 16).alpha, 0.5f) << "the stroke landed on its own frame";
}

// A 3D layer turned 35° about y and 25° about x, seen through a camera 600 in front of it: the open
// stroke shows in the window where the composition's render puts its paint once the stroke has closed,
// and the paint lies under the pointer's path.
TEST_F(CompBrushTest, AThreeDLayersOpenStrokeShowsWhereTheRenderPutsItsPaint) {
    AttachPlate();
    ShowLayerThroughCamera();
    SetParam(kParamSize, 6);
    SetParam(kParamStrokeMergeTime, 10);
    SetParam(kParamPaintMode, kFastPreview);
    std::vector<PF_Point> path;
    for (A_long x = 98; x <= 114; x += 4) path.push_back({x, 78 + (x - 98) / 4});  // layer x 8 to 38
    PlayOnTimeline();
    Stroke(path);
    ASSERT_TRUE(Painting());
    const A_long midX = path[path.size() / 2].h, midY = path[path.size() / 2].v;
    DrawOnceThePenRests();
    ASSERT_GT(WindowGreen(midX, midY), 200) << "the open stroke under the pointer";
    const std::vector<unsigned char> window = m_window->Rgba();
    SetParam(kParamOpacity, 99);  // closes the stroke on the idle call
    Idle();
    ASSERT_FALSE(Painting());
    const aehost::HostImage comp = RenderComposition(*m_layer->comp, kStrokeFrame5);
    ASSERT_EQ(comp.width, m_layer->comp->width);
    // Window pixel (x, y) shows composition pixels 5x..5x+4: compare with the middle one.
    const auto rendered = [&](A_long x, A_long y) {
        return reinterpret_cast<const PF_Pixel*>(comp.pixels.data())[(y * 5 + 2) * comp.width + x * 5 + 2];
    };
    int both = 0, previewOnly = 0;
    for (A_long y = 50; y < 110; ++y) {
        for (A_long x = 60; x < 150; ++x) {
            const bool previewed =
                window[(std::size_t(y) * std::size_t(m_window->Width()) + x) * 4 + 1] > 127;
            const bool painted = rendered(x, y).alpha > 127;
            both += previewed && painted, previewOnly += previewed && !painted;
        }
    }
    // Paint only grows: closing the stroke stamps its last sample, and a loaded machine may stamp more
    // after the picture was taken. Where the window showed paint, the render has it.
    EXPECT_GT(both, 30) << "the stroke is about 20 by 5 window pixels";
    EXPECT_LE(previewOnly, both / 10) << "preview only " << previewOnly << ", both " << both;
    EXPECT_GT(rendered(midX, midY).alpha, 127) << "paint under the pointer";
}

// Each draw converts only the layer rows the conversions changed since the last draw: a draw with nothing
// new converts none, and a second press in the merge time converts the stroke's rows, not the layer's.
TEST_F(CompBrushTest, TheOpenStrokesPreviewConvertsOnlyTheRowsThatChanged) {
    SetParam(kParamSize, 6);
    SetParam(kParamStrokeMergeTime, 10);
    SetParam(kParamPaintMode, kFastPreview);
    const auto green = [&](A_long x, A_long y) {
        return WindowGreen(kLayerOrigin.h + x, kLayerOrigin.v + y);
    };
    PlayOnTimeline();
    Line(16);
    ASSERT_TRUE(Painting());
    EXPECT_EQ(DrawOnceThePenRests(), uint64_t(kHeight)) << "the first draw converts the whole layer";
    EXPECT_EQ(ClearAndDraw(), 0u) << "a draw with nothing new converts no row";

    Line(4);
    ASSERT_TRUE(Painting()) << "the second press joins the open stroke";
    const uint64_t second = DrawOnceThePenRests();
    EXPECT_EQ(ClearAndDraw(), 0u);
    EXPECT_GT(green(24, 4), 200) << "the second line";
    EXPECT_GT(green(24, 16), 200) << "the first line";
    EXPECT_EQ(green(24, 26), 0) << "nothing below the stroke";
    // A conversion reprints the open stroke's raster: the rows of both lines within the brush's reach
    // (rows 0 to 21 at most), none of the layer's last ten.
    EXPECT_GT(second, 0u);
    EXPECT_LE(second, 22u);
}

// A draw lays anew only the window part that shows the rows the conversions changed; the picture grown
// that way is the one made whole from the stroke memory (here: at another view, then at this one again).
TEST_F(CompBrushTest, TheOpenStrokesPictureGrownPartByPartIsTheOneMadeWhole) {
    SetParam(kParamSize, 6);
    SetParam(kParamStrokeMergeTime, 10);
    SetParam(kParamPaintMode, kFastPreview);
    PlayOnTimeline();
    Line(16);
    DrawOnceThePenRests();
    ASSERT_GT(WindowGreen(kLayerOrigin.h + 24, kLayerOrigin.v + 16), 200) << "the first press";
    // A second press in the merge time, down and right of the first line's end.
    Stroke({{kLayerOrigin.h + 30, kLayerOrigin.v + 4},
            {kLayerOrigin.h + 37, kLayerOrigin.v + 15},
            {kLayerOrigin.h + 44, kLayerOrigin.v + 26}});
    ASSERT_TRUE(Painting()) << "the second press joins the open stroke";
    DrawOnceThePenRests();
    EXPECT_EQ(BytesDifferingFromThePictureMadeWhole([&](A_short panX) {
                  m_window->layerToComp.mat[2][0] = kCompPerWindow * (kLayerOrigin.h + panX);
              }),
              0u);
    EXPECT_GT(WindowGreen(kLayerOrigin.h + 37, kLayerOrigin.v + 15), 200) << "the second press";
}

// The same through the camera: the window parts laid anew as a 3D layer's stroke grows make the picture
// made whole (a pan makes it whole).
TEST_F(CompBrushTest, AThreeDLayersPictureGrownPartByPartIsTheOneMadeWhole) {
    AttachPlate();  // the layer's size in the composition is its footage's
    ShowLayerThroughCamera();
    SetParam(kParamSize, 10);  // wide enough to cover the checked points where the layer lies far
    SetParam(kParamStrokeMergeTime, 10);
    SetParam(kParamPaintMode, kFastPreview);
    PlayOnTimeline();
    Stroke({{98, 78}, {102, 79}, {106, 80}, {110, 81}, {114, 82}});
    DrawOnceThePenRests();
    ASSERT_GT(WindowGreen(106, 80), 200) << "the first press";
    Stroke({{96, 67}, {102, 66}, {107, 65}});  // nearer the layer's far top edge
    ASSERT_TRUE(Painting()) << "the second press joins the open stroke";
    DrawOnceThePenRests();
    ASSERT_GT(WindowGreen(102, 66), 200) << "the second press";
    // A 3D layer's window map is the camera's; the view pans.
    EXPECT_EQ(BytesDifferingFromThePictureMadeWhole([&](A_short panX) { m_window->origin.h = panX; }), 0u);
}

// The window shows the composition past a pasteboard: the preview reaches as far as the composition does
// in the window, not only up to the window point of the composition's width.
TEST_F(CompBrushTest, TheOpenStrokeShowsAcrossACompositionShownPastAPasteboard) {
    constexpr A_long kPasteboard = 40;
    m_layer->comp->width = 500;  // 100 window pixels: the composition spans window x 40 to 140
    m_window->origin = {kPasteboard, 0};
    m_window->layerToComp.mat[2][0] = kCompPerWindow * (kLayerOrigin.h - kPasteboard);  // the layer stays
    SetParam(kParamSize, 6);
    SetParam(kParamStrokeMergeTime, 10);
    SetParam(kParamPaintMode, kFastPreview);
    PlayOnTimeline();
    Line(16);  // window x 88 to 120
    ASSERT_TRUE(Painting());
    DrawOnceThePenRests();
    EXPECT_GT(WindowGreen(kLayerOrigin.h + 32, kLayerOrigin.v + 16), 200)
        << "the stroke at window x 112, past x 100";
    EXPECT_GT(WindowGreen(kLayerOrigin.h + 12, kLayerOrigin.v + 16), 200);
    EXPECT_EQ(WindowGreen(kLayerOrigin.h + 32, kLayerOrigin.v + 2), 0) << "nothing away from it";
}

// The fill tool shows, under the pointer, the region a click would fill: the paint-free pixels connected
// to the pointer, grown on the layer's own image when paint is not on transparent (a render delivers it)
// or on the paint alone. At a reduced resolution the window says a fill needs full resolution.
TEST_F(CompBrushTest, TheFillToolShowsTheRegionUnderThePointer) {
    // Footage transparent left of column 24, opaque blue from there on.
    AttachFootage([](A_long x, A_long) { return x < kPlateSplit ? PF_Pixel{} : PF_Pixel{255, 0, 0, 255}; });
    SetParam(kParamFillPreviewOpacity, 100);
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    const auto green = [&](A_long x, A_long y) {
        const std::size_t wx = std::size_t(kLayerOrigin.h + x), wy = std::size_t(kLayerOrigin.v + y);
        return int(m_window->Rgba()[(wy * std::size_t(m_window->Width()) + wx) * 4 + 1]);
    };
    const auto hoverAndDraw = [&](A_long x, A_long y) {
        EXPECT_EQ(m_ui.DeliverAdjustCursor(*m_effect, m_instance, *m_window,
                                           {kLayerOrigin.h + x, kLayerOrigin.v + y}),
                  PF_Err_NONE);
        m_window->Clear(0, 0, 0);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
    };
    struct Case {
        const char* name;
        double paintOnTransparent;
        A_long pointerX;
        bool leftFilled, rightFilled;
    };
    for (const Case& c : {Case{"layer image, over its transparent half", 0, 10, true, false},
                          Case{"layer image, over its opaque half", 0, 36, false, false},
                          Case{"paint alone, over the opaque half", 1, 36, true, true},
                          Case{"left of the layer", 1, -10, false, false}}) {
        SCOPED_TRACE(c.name);
        SetParam(kParamPaintOnTransparent, c.paintOnTransparent);
        Idle();  // the fill tool asks for the layer's image when it needs it
        ASSERT_EQ(RenderFrame5().err, PF_Err_NONE);
        Idle();
        hoverAndDraw(c.pointerX, 12);
        EXPECT_EQ(green(4, 4) > 200, c.leftFilled) << "the white fill over the transparent half";
        EXPECT_EQ(green(kPlateSplit - 1, 30) > 200, c.leftFilled);
        EXPECT_EQ(green(kPlateSplit, 30) > 200, c.rightFilled) << "the white fill over the opaque half";
        EXPECT_EQ(green(kWidth - 1, 0) > 200, c.rightFilled);
        EXPECT_EQ(green(-2, 12), 0) << "nothing outside the layer";
        EXPECT_EQ(green(kWidth + 1, 12), 0);
    }

    const auto windowGreen = [&](std::size_t x, std::size_t y) {
        return int(m_window->Rgba()[(y * std::size_t(m_window->Width()) + x) * 4 + 1]);
    };
    m_window->downsample = 2;
    hoverAndDraw(10, 12);
    EXPECT_NEAR(windowGreen(190, 140), 64, 2) << "half-transparent grey over the black window";
    EXPECT_NEAR(windowGreen(195, 10), 64, 2);
    m_window->downsample = 1;

    SetParam(kParamDrawOperation, 1);
    hoverAndDraw(10, 12);
    EXPECT_EQ(green(4, 4), 0) << "another tool shows no fill";
    EXPECT_EQ(windowGreen(190, 140), 0);
}

// The fill preview rests while the space bar is held (the host's hand moves the view) and while the
// toolbox is under the pointer, and shows the region again afterwards.
TEST_F(CompBrushTest, TheFillPreviewRestsWhileTheSpaceBarIsHeldOrTheToolboxIsUnderThePointer) {
    SetParam(kParamFillPreviewOpacity, 100);
    SetParam(kParamPaintOnTransparent, 1);  // grown on the paint alone: the whole empty layer
    SetParam(kParamDrawMode, 4);
    SetParam(kParamDrawOperation, 8);
    // The layer twice as large, from under the toolbox in the window's top left corner: window x 0 to 96,
    // y 20 to 84.
    m_window->layerToComp.mat[0][0] = m_window->layerToComp.mat[1][1] = 2 * kCompPerWindow;
    m_window->layerToComp.mat[2][0] = 0;
    m_window->layerToComp.mat[2][1] = kCompPerWindow * 20;
    constexpr PF_Point kOverLayer{80, 40}, kOverToolbox{22, 40};  // the toolbox's first button
    struct Case {
        const char* name;
        PF_Point pointer;
        bool spaceBar, shown;
    };
    for (const Case& c :
         {Case{"over the layer", kOverLayer, false, true}, Case{"space bar held", kOverLayer, true, false},
          Case{"toolbox under the pointer", kOverToolbox, false, false},
          Case{"space bar let go", kOverLayer, false, true}}) {
        SCOPED_TRACE(c.name);
        macos::KeyMapSet(macos::kVirtualKeySpace, c.spaceBar);
        EXPECT_EQ(m_ui.DeliverAdjustCursor(*m_effect, m_instance, *m_window, c.pointer), PF_Err_NONE);
        m_window->Clear(0, 0, 0);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        EXPECT_EQ(WindowGreen(70, 70) > 200, c.shown) << "the white region, away from the toolbox";
        EXPECT_EQ(WindowGreen(70, 90), 0) << "nothing below the layer";
    }
    macos::KeyMapSet(macos::kVirtualKeySpace, false);
}

// A stroke keeps the opacity it was painted with, although the brush changes while it waits in its merge
// time: the change closes it, and it lands as painted.
TEST_F(CompBrushTest, AStrokeKeepsTheOpacityItWasPaintedWith) {
    SetParam(kParamSize, 6);
    SetParam(kParamPaintMode, kFullRender);
    Line(8);
    const float painted = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 8).coverageAtPoint;
    ASSERT_GT(painted, 0.5f);
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamStrokeMergeTime, 10);
    Line(24);
    ASSERT_TRUE(Painting());
    SetParam(kParamOpacity, 50);
    Idle();
    ASSERT_FALSE(Painting()) << "the brush change closed the stroke";
    const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 24);
    ASSERT_TRUE(probe.found);
    EXPECT_NEAR(probe.coverageAtPoint, painted, 0.2f * painted) << "painted at 100, not at 50";
}

// The colour jitters reach the paint: with "Hue Jitter" the second stroke takes another hue than the
// first stroke's red, and their blend where they overlap leaves many hues.
TEST_F(CompBrushTest, HueJitterPaintsManyHues) {
    m_instance->params[kParamColor].def.u.cd.value = {255, 255, 0, 0};
    SetParam(kParamPaintMode, kFullRender);
    PlayOnTimeline();  // every sample reaches the stroke: the overlap is what makes many hues
    struct Case {
        double hueJitter;
        bool manyHues;
    };
    A_long row = 4;
    for (const Case c : {Case{0, false}, Case{100, true}}) {
        SCOPED_TRACE(c.hueJitter);
        SetParam(kParamHueJitter, c.hueJitter);
        std::vector<PF_Point> points;
        for (A_long x = 4; x <= 44; x += 2) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + row});
        Stroke(points);
        row += 16;
        const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5));
        ASSERT_TRUE(probe.found);
        if (c.manyHues)
            EXPECT_GT(probe.distinctColours, 2);
        else
            EXPECT_EQ(probe.distinctColours, 1) << "one red";
    }
}

// A stroke's jittered colour comes from the instance's own source: identifiers another plug-in draws from
// rand() meanwhile (the monitor stamps its panel state at moments the machine's timing picks) leave it.
TEST_F(CompBrushTest, JitteredColoursDoNotDependOnOtherDrawsOfRand) {
    m_instance->params[kParamColor].def.u.cd.value = {255, 255, 0, 0};
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamHueJitter, 100);
    std::array<FramePaintProbe, 2> strokes;
    for (int s = 0; s < 2; ++s) {
        tavrin::SeedColourJitter(*RenderDataOf(m_key)->strokeConversion, 7);
        for (int draw = 0; draw < 3 * s; ++draw) std::rand();
        const A_long row = 4 + 16 * s;
        Stroke({{kLayerOrigin.h + 4, kLayerOrigin.v + row}, {kLayerOrigin.h + 5, kLayerOrigin.v + row}});
        strokes[s] = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 4, int16_t(row));
        ASSERT_GT(strokes[s].coverageAtPoint, 0.0f);
    }
    EXPECT_FLOAT_EQ(strokes[1].redAtPoint, strokes[0].redAtPoint);
    EXPECT_FLOAT_EQ(strokes[1].greenAtPoint, strokes[0].greenAtPoint);
    EXPECT_FLOAT_EQ(strokes[1].blueAtPoint, strokes[0].blueAtPoint);
}

// The capture's region: the texture placed at minus the layer's origin, cut to the layer.
TEST(CaptureRegionTest, IsTheTextureCutToTheLayer) {
    struct Case {
        int32_t originX, originY;
        StrokeGrabRect expected;
    };
    const Case cases[] = {
        {0, 0, {0, 48, 0, 32}},    // the layer at the composition's corner
        {90, 50, {0, 10, 0, 10}},  // only 10 columns and rows of the composition lie past the origin
        {-5, -7, {5, 48, 7, 32}},  // the layer reaches left of and above the composition
        {100, 20, {0, 0, 0, 32}},  // the origin right of the composition: nothing
        {10, 60, {0, 48, 0, 0}},   // the origin below it: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.originX << "," << c.originY);
        const StrokeGrabRect r = CaptureRegion(48, 32, 100, 60, c.originX, c.originY);
        EXPECT_EQ(r.x0, c.expected.x0);
        EXPECT_EQ(r.x1, c.expected.x1);
        EXPECT_EQ(r.y0, c.expected.y0);
        EXPECT_EQ(r.y1, c.expected.y1);
    }
}

// Float compositions may hold values outside 0..1: the brush's PNG bytes are clamped, not wrapped.
TEST(TextureToRgbaTest, ClampsEachChannel) {
    TextureInfo texture(2, 1);
    texture.At(0, 0) = PF_PixelFloat{1.0f, 2.5f, -0.5f, 0.5f};
    texture.At(1, 0) = PF_PixelFloat{0.0f, 1.0f, 0.0f, 0.999f};
    EXPECT_EQ(TextureToRgba(texture), (std::vector<std::uint8_t>{255, 0, 127, 255, 255, 0, 254, 0}));
}

// A grab that runs out of host memory keys nothing: no keyframe names paint that is never stored, the
// host learns the error, and the brush paints on.
TEST_F(CompBrushTest, AFailedGrabLeavesNoKeyframe) {
    SetParam(kParamPaintMode, kFullRender);
    m_host.Memory().FailSizesAtOrAbove(10000);  // the paint's grid and copies; the brush's own are smaller
    std::vector<PF_Point> points;
    for (A_long x = 8; x <= 40; x += 8) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 16});
    EXPECT_EQ(Play(points), PF_Err_OUT_OF_MEMORY) << "the host learns why";
    m_host.Memory().ClearFailures();
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "no paint keyframe";
    for (const aehost::Keyframe& key : m_instance->params[kParamFillKeyframes].keyframes)
        EXPECT_NE(aehost::CompareTimes(key.time, kStrokeFrame5), 0) << "no fill keyframe";
    Line(16);
    const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 16);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.coverageAtPoint, 0.0f);
}

// A grab whose conversion fails after the stroke's new entities were made (an abort reaches the
// conversion's row passes) keys nothing: no keyframe names paint that was never stored, and the store
// keeps no stray copy. The stroke is not lost: the host learns the error, the user is told, the stroke
// stays in the stroke memory, and the next press stores it before it paints its own.
TEST_F(CompBrushTest, AGrabFailingAfterItsCopiesKeysNothingAndTheNextPressStoresTheStroke) {
    SetParam(kParamPaintMode, kFullRender);
    TavrinEntityStore& frames = *RenderDataOf(m_key)->framePaintInfo->store;
    const std::size_t entitiesBefore = frames.Entities().size();
    const std::size_t messages = m_ui.returnMessages.size();
    const auto along = [](A_long y) {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 40; x += 8) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + y});
        return points;
    };
    m_host.Abort().FireOnPoll(1);
    // A loaded machine's sampler can miss a whole press, which stamps nothing and converts nothing: the
    // press is played again until a grab has run (each unstamped press keys nothing either).
    PF_Err err = PF_Err_NONE;
    for (int attempt = 0; attempt < 5 && m_host.Abort().Polls() == 0; ++attempt) err = Play(along(16));
    m_host.Abort().FireOnPoll(0);
    ASSERT_GT(m_host.Abort().Polls(), 0) << "the grab's row passes ran";
    EXPECT_EQ(err, PF_Interrupt_CANCEL) << "the host learns the error";
    EXPECT_FALSE(Painting());
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "no paint keyframe";
    for (const aehost::Keyframe& key : m_instance->params[kParamFillKeyframes].keyframes)
        EXPECT_NE(aehost::CompareTimes(key.time, kStrokeFrame5), 0) << "no fill keyframe";
    EXPECT_EQ(frames.Entities().size(), entitiesBefore) << "no copy left in the store";
    ASSERT_GT(m_ui.returnMessages.size(), messages);
    EXPECT_EQ(m_ui.returnMessages.back(), kStrokeKeptHostStoppedMessage);
    EXPECT_TRUE(StrokeMemoryHeld(*RenderDataOf(m_key)->strokeConversion)) << "the stroke is kept";
    Stroke(along(8));
    const uint64_t entity = EntityAt(kStrokeFrame5);
    ASSERT_NE(entity, 0u);
    EXPECT_GT(ProbeFramePaint(m_key, entity, 24, 16).coverageAtPoint, 0.0f) << "the kept stroke";
    EXPECT_GT(ProbeFramePaint(m_key, entity, 24, 8).coverageAtPoint, 0.0f) << "the new one";
}

// A stroke whose final conversion fails is kept: it is stored at the next press as it was painted. A stroke
// copies the paint that governs its frame, so the strokes compared all land between frame 10, where one
// row is painted, and frame 20, where the same row painted over it once more without a fault is what each
// of them must store: each takes a frame below the last.
class KeptStrokeTest : public CompBrushTest {
  public:
    using Painted = std::map<std::pair<int16_t, int16_t>, float>;

    void SetUp() override {
        CompBrushTest::SetUp();
        if (HasFatalFailure()) return;
        SetParam(kParamPaintMode, kFullRender);
        PlayOnTimeline();  // every sample reaches the stroke: a stroke played twice paints the same pixels
        // One row after the other on the calling thread: each abort poll is the same row of the same pass.
        m_host.Iterate().SetInOrder(true);
        for (const A_Time& time : {A_Time{10, 24}, kWhole}) {
            m_window->currentTime = time;
            Stroke(Row(16));
        }
        m_whole = PaintedAt(kWhole);
        ASSERT_GT(m_whole.size(), 60u) << "a row of 33 pixels, 2 and more high";
    }
    // A press along layer row y, a point every 2 pixels from x 8 to 40.
    static std::vector<PF_Point> Row(A_long y) {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 40; x += 2) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + y});
        return points;
    }
    Painted PaintedAt(const A_Time& time) { return ProbeFramePaint(m_key, EntityAt(time)).painted; }
    // Whether "Paint Keyframes" has a keyframe at the time itself.
    bool KeyedAt(const A_Time& time) const {
        for (const aehost::Keyframe& key : m_instance->params[kParamPaintKeyframes].keyframes)
            if (aehost::CompareTimes(key.time, time) == 0) return true;
        return false;
    }
    // The row at layer row 16 pressed at the time while the abort check answers from its `poll`-th poll on:
    // the host's error.
    PF_Err PaintFailing(const A_Time& time, long poll) {
        m_window->currentTime = time;
        m_host.Abort().FireOnPoll(poll);
        const PF_Err err = Play(Row(16));
        m_host.Abort().FireOnPoll(0);
        return err;
    }
    // A press on a frame of its own (its own stroke at row 4): it stores the kept stroke first.
    PF_Err PressElsewhere() {
        m_window->currentTime = kElsewhere;
        return Play(Row(4));
    }
    // How many of the whole stroke's pixels the stroke stored at the time lacks or paints otherwise, and how
    // many it paints beyond them; all of them when no stroke was stored there.
    std::size_t PixelsOtherThan(const Painted& whole, const A_Time& time) {
        if (!KeyedAt(time)) return whole.size();
        const Painted stored = PaintedAt(time);
        std::size_t differing = 0;
        for (const auto& [pixel, coverage] : whole) {
            const auto found = stored.find(pixel);
            differing += found == stored.end() || std::fabs(found->second - coverage) > 1e-5f;
        }
        for (const auto& [pixel, coverage] : stored) differing += whole.count(pixel) == 0;
        return differing;
    }

    static constexpr A_Time kWhole{20, 24};
    static constexpr A_Time kElsewhere{40, 24};
    Painted m_whole;
};

// Wherever the final conversion fails (an abort at one row pass or another, in the conversion's rows or in
// the merge's), the stroke kept is stored whole at the next press: every pixel as the same stroke painted
// without a fault stores it.
TEST_F(KeptStrokeTest, IsStoredWholeWhereverItsConversionFailed) {
    A_long frame = 19;
    int kept = 0;
    for (const long poll : {1, 2, 3, 5, 8, 12, 17, 23, 30}) {
        SCOPED_TRACE(poll);
        const A_Time time{frame--, 24};
        const PF_Err err = PaintFailing(time, poll);
        if (err == PF_Err_NONE) break;  // the stroke's passes poll fewer times than this
        ASSERT_EQ(err, PF_Interrupt_CANCEL);
        ASSERT_FALSE(KeyedAt(time)) << "kept, not stored yet";
        ++kept;
        EXPECT_EQ(PressElsewhere(), PF_Err_NONE);
        EXPECT_EQ(PixelsOtherThan(m_whole, time), 0u) << "of " << m_whole.size();
    }
    EXPECT_GE(kept, 4) << "the faults reached several points of the conversion";
}

// The stroke kept is stored with the tool it was painted with, whatever the tool of the press that stores
// it: a Draw stroke of the Frame mode stays one after a switch to the fill tool, to the Glimmet mode or to
// Erase.
TEST_F(KeptStrokeTest, IsStoredWithTheToolItWasPaintedWith) {
    struct Case {
        const char* what;
        double drawMode, drawOperation;  // of the press that stores the kept stroke
    };
    const Case cases[] = {{"the fill tool", 4, 8}, {"Glimmet mode", 3, 1}, {"Erase", 1, 2}};
    A_long frame = 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const A_Time time{frame--, 24};
        m_window->currentTime = time;
        m_host.Abort().FireOnPoll(1);
        ASSERT_EQ(Play(Row(16)), PF_Interrupt_CANCEL);
        // The tool changes while the host still fails: the tries the changes make fail too.
        for (const auto& [position, value] :
             {std::pair{kParamDrawMode, c.drawMode}, std::pair{kParamDrawOperation, c.drawOperation}})
            aehost::UserChangesParam(m_host, *m_effect, *m_instance, position, value);
        m_host.Abort().FireOnPoll(0);
        PressElsewhere();  // the tool's own press, whatever it makes
        EXPECT_EQ(PixelsOtherThan(m_whole, time), 0u) << "of " << m_whole.size();
        SetParam(kParamDrawMode, 1);
        SetParam(kParamDrawOperation, 1);
    }
}

// Each cause of a stroke kept has its own words: the host's error reaches the host, and the user reads what
// happened.
TEST_F(KeptStrokeTest, SaysWhyItWasKept) {
    struct Case {
        const char* what;
        long abortPoll;    // 0: no abort
        bool heapRefuses;  // the stroke's sample grid cannot be had
        PF_Err err;
        const char* message;
    };
    const Case cases[] = {
        {"the host stopped it", 1, false, PF_Interrupt_CANCEL, kStrokeKeptHostStoppedMessage},
        {"memory ran out", 0, true, PF_Err_OUT_OF_MEMORY, kStrokeKeptOutOfMemoryMessage},
    };
    A_long frame = 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.heapRefuses && !testheap::HeapCanFail()) continue;  // the sanitizer's runtime owns the heap
        const A_Time time{frame--, 24};
        const std::size_t messages = m_ui.returnMessages.size();
        PF_Err err = PF_Err_NONE;
        {
            // 30 to 60 KB: the bank of the stroke's sample grid (a record a layer pixel), made on this thread
            // by the press's first conversion; the stroke's other blocks are smaller.
            std::optional<testheap::FailingHeapOnThisThread> refused;
            if (c.heapRefuses) refused.emplace(30000, 60000);
            err = PaintFailing(time, c.abortPoll);
        }
        EXPECT_EQ(err, c.err);
        ASSERT_GT(m_ui.returnMessages.size(), messages);
        EXPECT_EQ(m_ui.returnMessages.back(), c.message);
        EXPECT_EQ(PressElsewhere(), PF_Err_NONE);
        EXPECT_EQ(PixelsOtherThan(m_whole, time), 0u) << "stored whole at the next press";
    }
}

// A window resized while the stroke kept still cannot be stored prepares the brush afresh only once the
// stroke is stored: its raster, with what the failed conversion left unconverted, stays whole until then.
TEST_F(KeptStrokeTest, AResizedWindowLeavesItWhole) {
    const A_Time time{19, 24};
    m_window->currentTime = time;
    m_host.Abort().FireOnPoll(1);
    ASSERT_EQ(Play(Row(16)), PF_Interrupt_CANCEL);
    m_window->Resize(m_window->Width() + 20, m_window->Height() + 10);
    // The resize's draw tries once more, and fails while the host does.
    EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Interrupt_CANCEL);
    m_host.Abort().FireOnPoll(0);
    Idle();
    EXPECT_FALSE(KeyedAt(time));
    EXPECT_EQ(PressElsewhere(), PF_Err_NONE);
    EXPECT_EQ(PixelsOtherThan(m_whole, time), 0u) << "of " << m_whole.size();
}

// Closing the window leaves its brush: a stroke it keeps is stored then, or, while it still cannot be, is
// lost with its stroke memory; the user reads so and the host learns the error. A new window's brush
// paints on.
TEST_F(KeptStrokeTest, ClosingTheWindowStoresTheKeptStrokeOrSaysItIsLost) {
    struct Case {
        const char* what;
        long abortPoll;  // while the window closes; 0: none
        PF_Err err;
        bool stored;
    };
    const Case cases[] = {{"stored at the close", 0, PF_Err_NONE, true},
                          {"lost at the close", 1, PF_Interrupt_CANCEL, false}};
    A_long frame = 19;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const A_Time kept{frame--, 24};
        ASSERT_EQ(PaintFailing(kept, 1), PF_Interrupt_CANCEL);
        m_host.Abort().FireOnPoll(c.abortPoll);
        EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *m_window), c.err);
        m_host.Abort().FireOnPoll(0);
        m_window = nullptr;
        EXPECT_EQ(KeyedAt(kept), c.stored);
        if (!c.stored) {
            ASSERT_FALSE(m_ui.returnMessages.empty());
            EXPECT_EQ(m_ui.returnMessages.back(), kStrokeLostHostStoppedMessage);
        }
        EXPECT_FALSE(StrokeMemoryHeld(*RenderDataOf(m_key)->strokeConversion)) << "nothing of it is held";
        m_window = &OpenLayerWindow(m_ui, kLayerOrigin, kCompPerWindow);
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, *m_window), PF_Err_NONE);
        const A_Time next{frame--, 24};
        m_window->currentTime = next;
        Stroke(Row(16));
        EXPECT_EQ(PixelsOtherThan(m_whole, next), 0u) << "the brush paints on, and only its own stroke";
    }
}

// A glue draw whose merge into the frame paint fails after its glimmet side was stored is kept, and the
// next press stores only its frame side: the glimmet paint it made is not made twice.
TEST_F(CompBrushTest, AKeptGlueDrawStoresItsGlimmetSideOnce) {
    m_host.Iterate().SetInOrder(true);  // each abort poll is the same row of the same pass
    SetParam(kParamPaintMode, kFullRender);
    AddUvPassEverywhere();
    const A_Time measured{10, 24}, kept{20, 24};
    for (const A_Time& time : {measured, kept}) {
        m_window->currentTime = time;
        Line(16);  // frame paint for the glue draw to glue
    }
    SetParam(kParamPaintMode, kFastPreview);
    MergeOnTheTimeline(100);
    SetParam(kParamDrawMode, 2);  // Glue
    SetParam(kParamDrawOperation, 1);
    struct Final {
        PF_Err err = PF_Err_NONE;
        long polls = 0;
        int32_t glimmetAdded = 0;
    };
    // A glue draw at the time, left open by the merge window and stamped and converted whole, then closed by
    // the move to the next frame while the abort check answers from its `abortPoll`-th poll on.
    const auto glue = [&](const A_Time& time, long abortPoll) {
        m_window->currentTime = time;
        Line(16);
        DrawOnceThePenRests();
        Final final;
        const long polls = m_host.Abort().Polls();
        const int32_t samples = GlimmetSamples();
        m_host.Abort().FireOnPoll(abortPoll);
        m_window->currentTime = A_Time{time.value + 1, 24};
        final.err = m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_IDLE);
        m_host.Abort().FireOnPoll(0);
        final.polls = m_host.Abort().Polls() - polls;
        final.glimmetAdded = GlimmetSamples() - samples;
        return final;
    };
    const Final whole = glue(measured, 0);
    ASSERT_EQ(whole.err, PF_Err_NONE);
    ASSERT_GT(whole.glimmetAdded, 0);
    // The last poll of the final conversion is the merge's last row.
    const Final failed = glue(kept, whole.polls);
    ASSERT_EQ(failed.err, PF_Interrupt_CANCEL) << "the merge failed";
    ASSERT_GT(failed.glimmetAdded, 0) << "after the glimmet side was stored";
    const int32_t glimmetBefore = GlimmetSamples();
    // The coverage of the frame's paint under the stroke, as its data file holds it.
    const auto coverageUnderTheStroke = [&] {
        const auto painted = ProbeFramePaint(m_key, EntityAt(kept)).painted;
        const auto found = painted.find({24, 16});
        return found != painted.end() ? found->second : 0.0f;
    };
    const uint64_t framePaintBefore = EntityAt(kept);
    const float coverageBefore = coverageUnderTheStroke();
    ASSERT_GT(coverageBefore, 0.0f);
    SetParam(kParamDrawMode, 1);
    m_window->currentTime = A_Time{40, 24};
    Line(4);  // a Frame stroke elsewhere: its press stores the kept glue draw first
    EXPECT_NE(EntityAt(kept), framePaintBefore) << "the frame side stored";
    EXPECT_LT(coverageUnderTheStroke(), coverageBefore)
        << "glued: the paint under the stroke became glimmet paint, whatever the tool is now";
    EXPECT_EQ(GlimmetSamples(), glimmetBefore) << "the glimmet side not stored again";
}

// A stroke whose frame-paint grid cannot be had (8 bytes a pixel: 11.5 MB on this 1200 x 1200 layer,
// refused by the host's memory and by the heap it falls back to, while the free memory every event asks
// for first is given) is kept: nothing is keyed, the user is told why, the host learns the error, and the
// next press stores it before it paints its own.
TEST_F(CompBrushTest, AStrokeWhoseFrameGridCannotBeHadIsKeptForTheNextPress) {
    if (!testheap::HeapCanFail()) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
    m_window->layerWidth = m_window->layerHeight = 1200;
    OpenStroke(16);
    const std::size_t messages = m_ui.returnMessages.size();
    const long refused = testheap::RefusedBlocks();
    constexpr std::size_t kRefusedFrom = std::size_t(kEventProbeBytes) + 1;
    m_host.Memory().FailSizesAtOrAbove(kRefusedFrom);
    PF_Err closed = PF_Err_NONE;
    {
        const testheap::FailingHeapOnThisThread heap(kRefusedFrom);
        closed = CloseStroke();
    }
    m_host.Memory().FailSizesAtOrAbove(0);
    EXPECT_GT(testheap::RefusedBlocks(), refused) << "the grid was refused";
    EXPECT_EQ(closed, PF_Err_OUT_OF_MEMORY) << "the host learns the error";
    ExpectKept(0, messages, kStrokeKeptGridOutOfMemoryMessage);
    ExpectTheNextPressStoresIt(16, 8);
}

// A stroke over a frame whose keyframes cannot be read (a host call of the read fails) never takes that
// for a frame without paint: the frame keeps its paint and its keyframe, the stroke is kept, the user is
// told why, the host learns the error, and the next press stores the stroke over the frame's paint.
TEST_F(CompBrushTest, AStrokeWhoseFramesKeyframesCannotBeReadIsKeptAndWipesNothing) {
    for (const char* function : kKeyframeWalkCalls) {
        SCOPED_TRACE(function);
        SetParam(kParamStrokeMergeTime, 0);
        Line(24);
        const uint64_t painted = EntityAt(kStrokeFrame5);
        ASSERT_NE(painted, 0u);
        OpenStroke(16);
        const std::size_t messages = m_ui.returnMessages.size();
        m_host.ProjectApi().FailFunction(function, kHostError);
        const PF_Err closed = CloseStroke();
        m_host.ProjectApi().ClearFailures();
        EXPECT_EQ(closed, kHostError) << "the host learns the error";
        ExpectKept(painted, messages, kStrokeKeptKeyframesUnreadableMessage);
        ExpectTheNextPressStoresIt(16, 8);
        EXPECT_GT(ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 24, 24).coverageAtPoint, 0.0f)
            << "the frame's earlier paint";
        if (HasFatalFailure()) return;
    }
}

// A glimmet stroke whose grab the host fails (any of its four line passes) is kept: no glimmet sample of
// the failed grab is taken, the user is told the real cause, the host learns the error, and the next press
// stores the stroke before it opens its own.
TEST_F(CompBrushTest, AStrokeWhoseGlimmetGrabTheHostFailsIsKeptForTheNextPress) {
    AddUvPassEverywhere();
    SetParam(kParamDrawMode, 3);
    SetParam(kParamDrawOperation, 1);
    // A close stored whole: its grab's line passes are the last four iteration calls of the close.
    OpenStroke(24);
    const long before = m_host.Iterate().Iterations();
    ASSERT_EQ(CloseStroke(), PF_Err_NONE);
    const long closeCalls = m_host.Iterate().Iterations() - before;
    ASSERT_GE(closeCalls, 4);
    struct Case {
        const char* pass;
        A_long row;
    };
    const Case cases[] = {{"horizontal scan", 4}, {"vertical scan", 10}, {"grab", 16}, {"post-process", 22}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pass);
        const int32_t samplesBefore = GlimmetSamples();
        OpenStroke(cases[i].row);
        if (i > 0) {
            EXPECT_GT(GlimmetSamples(), samplesBefore) << "the press stored the kept stroke first";
        }
        const int32_t samplesOpen = GlimmetSamples();
        const std::size_t messages = m_ui.returnMessages.size();
        m_host.Iterate().FailNthIteration(closeCalls - 3 + long(i), kHostError);
        const PF_Err closed = CloseStroke();
        m_host.Iterate().FailNthIteration(0, PF_Err_NONE);
        EXPECT_EQ(closed, kHostError) << "the host learns the error";
        EXPECT_EQ(GlimmetSamples(), samplesOpen) << "no sample of the failed grab";
        ASSERT_GT(m_ui.returnMessages.size(), messages);
        EXPECT_EQ(m_ui.returnMessages.back(), kStrokeKeptGlimmetGrabFailedMessage);
        EXPECT_TRUE(StrokeMemoryHeld(*RenderDataOf(m_key)->strokeConversion)) << "the stroke is kept";
    }
    const int32_t samplesKept = GlimmetSamples();
    OpenStroke(28);
    EXPECT_GT(GlimmetSamples(), samplesKept) << "the press stored the last kept stroke first";
    EXPECT_EQ(CloseStroke(), PF_Err_NONE);
}

// Gluing a whole frame whose glimmet grab the host fails glues nothing and keeps nothing for a next press:
// the frame keeps its paint, no glimmet paint is made, the stroke memory goes, and the user is told the
// glue was not stored (not that a stroke was kept).
TEST_F(CompBrushTest, AGlueOfTheFrameWhoseGlimmetGrabTheHostFailsChangesNothing) {
    AddUvPassEverywhere();
    SetParam(kParamPaintMode, kFullRender);
    for (const A_Time& time : {kFrame6, kStrokeFrame5}) {
        m_window->currentTime = time;
        Line(16);
        ASSERT_NE(EntityAt(time), 0u);
    }
    m_out.out_flags = 0;
    const auto glue = [&](const A_Time& time) {
        m_in.current_time = time.value;
        m_key.out_data = &m_out;
        m_out.return_msg[0] = '\0';
        return GlueWholeFrame(m_key, false);
    };
    // A glue stored whole: its grab's four line passes are followed by one pass of the merge, so the call
    // three before the last is one of the grab's.
    const long before = m_host.Iterate().Iterations();
    ASSERT_EQ(glue(kFrame6).err, PF_Err_NONE);
    const long glueCalls = m_host.Iterate().Iterations() - before;
    ASSERT_GT(RenderDataOf(m_key)->sampleRepository->SampleCount(), 0);
    const int32_t samples = RenderDataOf(m_key)->sampleRepository->SampleCount();
    const uint64_t painted = EntityAt(kStrokeFrame5);
    m_host.Iterate().FailNthIteration(glueCalls - 3, kHostError);
    const StrokeGrabResult failed = glue(kStrokeFrame5);
    m_host.Iterate().FailNthIteration(0, PF_Err_NONE);
    EXPECT_EQ(failed.err, kHostError);
    EXPECT_STREQ(m_out.return_msg, kGlueNotStoredMessage);
    EXPECT_EQ(EntityAt(kStrokeFrame5), painted) << "the frame keeps its paint";
    EXPECT_EQ(RenderDataOf(m_key)->sampleRepository->SampleCount(), samples) << "no glimmet paint";
    EXPECT_FALSE(StrokeMemoryHeld(*RenderDataOf(m_key)->strokeConversion)) << "nothing kept";
    m_window->currentTime = kStrokeFrame5;
    m_in.current_time = kStrokeFrame5.value;
}

// A Ctrl drag resizes the brush by the pointer's x movement and tells the brush palette on the monitor's
// idle call; releasing Ctrl turns the drag into a hardness change. Both stop at their limits, and the
// drags paint nothing.
TEST_F(CompBrushTest, ACtrlDragResizesTheBrushAndWithoutCtrlChangesItsHardness) {
    MonitorIdle();  // the monitor defines the panels' callbacks
    Script(
        "var sizes = [], hardnesses = [];"
        "dbx_brush_size_callback = function(v) { sizes.push(v); };"
        "dbx_brush_hardness_callback = function(v) { hardnesses.push(v); };");
    const uint64_t ctrl = macos::kCommandKeyFlag;  // the host's Ctrl
    const auto at = [](A_long x) { return PF_Point{kLayerOrigin.h + x, kLayerOrigin.v + 16}; };
    struct Case {
        const char* what;
        double size, hardness;  // before the drag
        std::vector<std::pair<PF_Point, uint64_t>> drag;
        double sizeAfter, hardnessAfter;
    };
    const Case cases[] = {
        {"32 pixels right", 20, 50, {{at(8), ctrl}, {at(24), ctrl}, {at(40), ctrl}}, 52, 50},
        {"left beyond the smallest size", 20, 50, {{at(40), ctrl}, {at(10), ctrl}, {at(0), ctrl}}, 1, 50},
        {"right beyond the largest size", 990, 50, {{at(8), ctrl}, {at(28), ctrl}, {at(48), ctrl}}, 1000, 50},
        {"Ctrl released: hardness",
         20,
         50,
         {{at(8), ctrl}, {at(16), ctrl}, {at(26), 0}, {at(36), 0}},
         28,
         70},
        {"hardness stops at 100", 20, 90, {{at(8), ctrl}, {at(9), 0}, {at(40), 0}}, 20, 100},
        {"and at 0", 20, 10, {{at(40), ctrl}, {at(39), 0}, {at(0), 0}}, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetParam(kParamSize, c.size);
        SetParam(kParamHardness, c.hardness);
        Drag(c.drag);
        EXPECT_EQ(ParamNow(kParamSize), c.sizeAfter);
        EXPECT_EQ(ParamNow(kParamHardness), c.hardnessAfter);
        MonitorIdle();
        if (c.sizeAfter != c.size) {
            EXPECT_EQ(Script("sizes[sizes.length - 1]"), floatToString(c.sizeAfter));
        }
        if (c.hardnessAfter != c.hardness) {
            EXPECT_EQ(Script("hardnesses[hardnesses.length - 1]"), floatToString(c.hardnessAfter));
        }
    }
    EXPECT_EQ(StrokeSteps(), 0) << "no drag painted";
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u);
}

// The panel reads the brush's size as a number in the classic form, whatever locale the host set: under
// one that groups thousands the largest size reaches it as "1000", not "1.000".
TEST_F(CompBrushTest, TheBrushSizeReachesThePanelUngroupedUnderAnyLocale) {
    MonitorIdle();  // the monitor defines the panels' callbacks
    Script("var sizes = []; dbx_brush_size_callback = function(v) { sizes.push(v); };");
    const aehost::ScopedGroupingLocale grouping;
    SetParam(kParamSize, 990);
    const uint64_t ctrl = macos::kCommandKeyFlag;  // the host's Ctrl
    const auto at = [](A_long x) { return PF_Point{kLayerOrigin.h + x, kLayerOrigin.v + 16}; };
    Drag({{at(8), ctrl}, {at(28), ctrl}, {at(48), ctrl}});
    ASSERT_EQ(ParamNow(kParamSize), 1000);
    MonitorIdle();
    EXPECT_EQ(Script("sizes[sizes.length - 1]"), "1000");
}

// Ctrl held during a stroke ends its paint where it was pressed and resizes the brush for the rest of the
// drag: neither the stroke nor the next one paints along the resize.
TEST_F(CompBrushTest, CtrlDuringAStrokeEndsItsPaintAndTheNextStrokePaintsItsOwnPressOnly) {
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 4);
    const uint64_t ctrl = macos::kCommandKeyFlag;  // the host's Ctrl
    const auto at = [](A_long x, A_long y) { return PF_Point{kLayerOrigin.h + x, kLayerOrigin.v + y}; };
    Drag({{at(4, 8), 0},
          {at(8, 8), 0},
          {at(12, 8), 0},
          {at(16, 8), ctrl},
          {at(28, 8), ctrl},
          {at(40, 8), ctrl}});
    EXPECT_GT(ParamNow(kParamSize), 4) << "the Ctrl drag resized the brush";
    SetParam(kParamSize, 4);
    Line(24);
    const uint64_t entity = EntityAt(kStrokeFrame5);
    ASSERT_NE(entity, 0u);
    EXPECT_GT(ProbeFramePaint(m_key, entity, 8, 8).coverageAtPoint, 0.0f) << "the stroke before Ctrl";
    EXPECT_GT(ProbeFramePaint(m_key, entity, 24, 24).coverageAtPoint, 0.0f) << "the next stroke";
    for (A_long x : {24, 32, 40})
        EXPECT_EQ(ProbeFramePaint(m_key, entity, int16_t(x), 8).coverageAtPoint, 0.0f)
            << "paint along the resize at " << x;
}

// Resting over the layer, the pointer is the brush: its stamp at its size in the window, framed by an
// orange outline, the hot spot in the middle. A brush smaller than 11 window pixels gets the 30-pixel
// crosshair; "Show Brush In Cursor" off leaves the outline alone; Alt asks for the host's eyedropper.
TEST_F(CompBrushTest, TheCursorShowsTheBrushAtItsWindowSize) {
    SetParam(kParamShowBrushInCursor, 1);
    SetParam(kParamSize, 100);
    const macos::CursorRef cursor = HoverCursor(20, 20);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->image, nullptr) << "an image cursor";
    const macos::Image& image = *cursor->image;
    const int side = image.width;
    EXPECT_EQ(image.height, side);
    EXPECT_EQ(side, 100 + 4) << "100 layer pixels (a window pixel each here), and the outline's margin";
    EXPECT_EQ(cursor->hotX, side / 2);
    EXPECT_EQ(cursor->hotY, side / 2);
    const auto pixel = [&](const macos::Image& im, int x, int y) {
        return &im.pixels[(size_t(y) * im.width + x) * 4];
    };
    EXPECT_EQ(pixel(image, side / 2, side / 2)[0], 255) << "the stamp's opaque middle";
    bool orange = false;
    for (int y = 0; y < 4; ++y) {
        const std::uint8_t* p = pixel(image, side / 2, y);
        orange = orange || (p[0] == 255 && p[1] == 255 && p[2] == 127 && p[3] == 0);
    }
    EXPECT_TRUE(orange) << "the outline's top";
    EXPECT_EQ(pixel(image, 0, 0)[0], 0) << "outside the circle";
    EXPECT_EQ(m_ui.cursors.back(), PF_Cursor_CUSTOM);

    SetParam(kParamShowBrushInCursor, 0);
    const macos::CursorRef outline = HoverCursor(20, 20);
    ASSERT_NE(outline, cursor) << "rebuilt: an input changed";
    EXPECT_EQ(pixel(*outline->image, side / 2, side / 2)[0], 0) << "no stamp";
    EXPECT_EQ(HoverCursor(21, 20), outline) << "nothing changed: not rebuilt";

    SetParam(kParamSize, 6);  // 6 window pixels
    const macos::CursorRef small = HoverCursor(20, 20);
    EXPECT_EQ(small->image->width, 30) << "the crosshair";

    PF_EventExtra alt = m_ui.MakeEvent(*m_window, PF_Event_ADJUST_CURSOR);
    alt.u.adjust_cursor.screen_point = {kLayerOrigin.h + 20, kLayerOrigin.v + 20};
    alt.u.adjust_cursor.modifiers = PF_Mod_OPT_ALT_KEY;
    ASSERT_EQ(Deliver(alt, alt.u.adjust_cursor.screen_point), PF_Err_NONE);
    EXPECT_EQ(alt.u.adjust_cursor.set_cursor, PF_Cursor_EYEDROPPER);
}

// The cursor is as large as the brush's paint in the window: the layer's pixels at the layer's scale in
// the composition (turned or not) times the window's zoom of 1/5.
TEST_F(CompBrushTest, TheCursorFollowsTheLayersScaleInTheComposition) {
    SetParam(kParamShowBrushInCursor, 1);
    SetParam(kParamSize, 40);
    const struct Case {
        const char* name;
        double xx, xy, yx, yy;  // the layer's axes in the composition
        int side;
    } cases[] = {
        {"scaled 5 times: a window pixel per layer pixel", 5, 0, 0, 5, 40 + 4},
        {"scaled 2.5 times", 2.5, 0, 0, 2.5, 20 + 4},
        {"unscaled: the zoom alone", 1, 0, 0, 1, 8 + 4},
        {"scaled 5 times and turned a quarter", 0, 5, -5, 0, 40 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->layerToComp.mat[0][0] = c.xx, m_window->layerToComp.mat[0][1] = c.xy;
        m_window->layerToComp.mat[1][0] = c.yx, m_window->layerToComp.mat[1][1] = c.yy;
        const macos::CursorRef cursor = HoverCursor(4, 4);
        ASSERT_NE(cursor, nullptr);
        ASSERT_NE(cursor->image, nullptr);
        EXPECT_EQ(cursor->image->width, c.side);
    }
}

// On a 3D layer the cursor shows the brush at the layer's scale under the pointer: larger where the layer
// lies nearer the camera. The host's projection gives that scale: window pixels per layer pixel there.
TEST_F(CompBrushTest, TheCursorFollowsAThreeDLayersPerspective) {
    AttachPlate();
    ShowLayerThroughCamera();
    SetParam(kParamShowBrushInCursor, 1);
    SetParam(kParamSize, 40);
    PF_FloatMatrix toComp, toLayer;
    ASSERT_TRUE(aehost::LayerToCompProjection(*m_layer, toComp));
    ASSERT_TRUE(aehost::InvertProjection(toComp, toLayer));
    const auto hostScale = [&](double wx, double wy) {
        double u = wx * kCompPerWindow, v = wy * kCompPerWindow;
        EXPECT_TRUE(aehost::ProjectPoint(toLayer, u, v));
        const auto windowStep = [&](double du, double dv) {
            double x0 = u - du, y0 = v - dv, x1 = u + du, y1 = v + dv;
            aehost::ProjectPoint(toComp, x0, y0), aehost::ProjectPoint(toComp, x1, y1);
            return std::hypot(x1 - x0, y1 - y0) / 2 / kCompPerWindow;
        };
        return (windowStep(1, 0) + windowStep(0, 1)) / 2;
    };
    std::vector<std::pair<double, int>> scaleAndSide;
    for (const PF_Point p : {PF_Point{94, 68}, PF_Point{115, 83}}) {
        const macos::CursorRef cursor = HoverCursor(p.h - kLayerOrigin.h, p.v - kLayerOrigin.v);
        ASSERT_NE(cursor, nullptr);
        ASSERT_NE(cursor->image, nullptr);
        const double scale = hostScale(p.h, p.v);
        EXPECT_EQ(cursor->image->width, int(40 * scale) + 4) << "at " << p.h << "," << p.v;
        scaleAndSide.emplace_back(scale, cursor->image->width);
    }
    ASSERT_GT(std::fabs(scaleAndSide[0].first - scaleAndSide[1].first), 0.05) << "one lies nearer";
    EXPECT_EQ(scaleAndSide[0].first < scaleAndSide[1].first, scaleAndSide[0].second < scaleAndSide[1].second)
        << "the nearer point shows the larger cursor";
}

// The overlay of the operations under way, drawn over the window: Shift (capture as paint) veils the
// whole window; the clone brush shows its crosshair at the pointer.
TEST_F(CompBrushTest, TheOverlayVeilsTheWindowForACaptureAndCrossesTheCloneBrushsPointer) {
    const PF_Point pointer{kLayerOrigin.h + 20, kLayerOrigin.v + 20};
    const auto red = [&](A_long x, A_long y) { return WindowRed(x, y); };
    const auto drawAt = [&](uint64_t modifiers) {
        m_window->Clear(0, 0, 0);
        m_window->mouse = pointer;
        Idle();  // a draw shows the pointer where the last event that had one found it
        macos::SetSystemModifierFlags(modifiers);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        macos::SetSystemModifierFlags(0);
    };
    drawAt(0);
    EXPECT_EQ(red(190, 140), 0) << "nothing under way: no veil";
    EXPECT_EQ(red(pointer.h + 10, pointer.v), 0) << "no crosshair for the plain brush";

    drawAt(macos::kShiftKeyFlag);
    EXPECT_NEAR(red(190, 140), 64, 2) << "half-transparent grey over the black window";

    RenderDataOf(m_key)->brushKind = 3;  // the clone brush
    drawAt(0);
    EXPECT_GT(red(pointer.h + 10, pointer.v), 40) << "the crosshair's horizontal bar";
    EXPECT_GT(red(pointer.h, pointer.v - 10), 40) << "its vertical bar";
    EXPECT_EQ(red(pointer.h + 10, pointer.v + 10), 0) << "between the bars";
    EXPECT_EQ(red(190, 140), 0);
}

// After a clone source is picked, the overlay draws a guide line from the pick point to the pointer until
// the next stroke fixes the offset. In a window that shows the composition past a pasteboard, the line
// starts where the pick was made, not off by the pasteboard.
TEST_F(CompBrushTest, TheClonePicksGuideLineStartsWhereThePickWasMade) {
    Line(8);  // the block's first event selects the gallery's brush
    m_window->origin = {30, 20};
    const PF_Point pick{kLayerOrigin.h + 40, kLayerOrigin.v + 30};
    Stroke({pick}, macos::kOptionKeyFlag | macos::kShiftKeyFlag);
    MonitorIdle();
    ASSERT_EQ(m_key.block->pendingCloneGrab, 0) << "the grab was served";
    macos::SetSystemModifierFlags(0);  // the pick's keys are let go
    const PF_Point pointer{pick.h + 60, pick.v};
    m_window->Clear(0, 0, 0);
    m_window->mouse = pointer;
    Idle();
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
    const auto red = [&](A_long x, A_long y) { return WindowRed(x, y); };
    for (A_long x = pick.h + 2; x < pointer.h - 20; x += 6)
        EXPECT_GT(red(x, pick.v), 40) << "the line at " << x;
    // Mapped without the window's origin, the line would start at (90, 70) and climb from there.
    EXPECT_EQ(red(pick.h - 21, pick.v - 18), 0) << "nothing left of and above the pick";
}

// The overlay of the other operations, drawn over a black window: Cmd+Alt+Shift frames the new brush's
// square at the brush's window size round the pointer; the fill tool with Shift writes its tolerance
// above the pointer. Without the chord neither is drawn.
TEST_F(CompBrushTest, TheOverlayFramesTheNewBrushAndShowsTheFillTolerance) {
    SetParam(kParamSize, 100);  // 20 window pixels at 1/5
    SetParam(kParamFillTolerance, 37);
    const PF_Point p{kLayerOrigin.h + 40, kLayerOrigin.v + 40};
    const auto lit = [&](A_long x, A_long y) { return WindowRed(x, y) > 40; };
    const auto litIn = [&](A_long left, A_long top, A_long right, A_long bottom) {
        int count = 0;
        for (A_long y = top; y < bottom; ++y)
            for (A_long x = left; x < right; ++x) count += lit(x, y) ? 1 : 0;
        return count;
    };
    const uint64_t newBrush = macos::kCommandKeyFlag | macos::kOptionKeyFlag | macos::kShiftKeyFlag;
    struct Case {
        const char* what;
        bool fillTool;
        uint64_t modifiers;
        int squareSides;  // sides of the new brush's square that are drawn
        bool tolerance;   // something lit where the tolerance is written
    };
    const Case cases[] = {
        {"new brush", false, newBrush, 4, false},
        {"brush without the chord", false, 0, 0, false},
        {"fill tolerance", true, macos::kShiftKeyFlag, 0, true},
        {"fill tool without Shift", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetParam(kParamDrawMode, c.fillTool ? 4 : 1);
        SetParam(kParamDrawOperation, c.fillTool ? 8 : 1);
        m_window->Clear(0, 0, 0);
        m_window->mouse = p;
        Idle();
        macos::SetSystemModifierFlags(c.modifiers);
        EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
        macos::SetSystemModifierFlags(0);
        const int sides = int(lit(p.h - 10, p.v)) + int(lit(p.h + 10, p.v)) + int(lit(p.h, p.v - 10)) +
                          int(lit(p.h, p.v + 10));
        EXPECT_EQ(sides, c.squareSides);
        EXPECT_FALSE(lit(p.h, p.v)) << "the square is a frame";
        EXPECT_FALSE(lit(p.h - 14, p.v)) << "of the brush's size";
        const int text = litIn(p.h - 50, p.v - 30, p.h + 50, p.v - 10);
        EXPECT_EQ(text > 0, c.tolerance) << text << " pixels lit above the pointer";
    }
}

// While a Ctrl drag resizes the brush, the overlay outlines the brush in orange round the press point,
// laid in the layer (100 layer pixels: 100 window pixels here, where the layer is scaled to the zoom).
TEST_F(CompBrushTest, AResizeDragOutlinesTheBrushAtThePress) {
    SetParam(kParamSize, 100);
    const PF_Point press{kLayerOrigin.h + 40, kLayerOrigin.v + 40};
    macos::SetSystemModifierFlags(macos::kCommandKeyFlag);
    macos::SetSystemPointerLocation({float(press.h), float(press.v)});
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
    PF_EventExtra click = m_ui.MakeEvent(*m_window, PF_Event_DO_CLICK);
    click.u.do_click.screen_point = press;
    click.u.do_click.modifiers = PF_Mod_CMD_CTRL_KEY;
    ASSERT_EQ(Deliver(click, press), PF_Err_NONE);
    m_window->Clear(0, 0, 0);
    EXPECT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_window, PF_Event_DRAW), PF_Err_NONE);
    macos::SetSystemModifierFlags(0);
    const auto orange = [&](A_long x, A_long y) { return WindowRed(x, y) > 150; };
    const auto near = [&](A_long x, A_long y) {
        return orange(x - 1, y) || orange(x, y) || orange(x + 1, y) || orange(x, y - 1) || orange(x, y + 1);
    };
    EXPECT_TRUE(near(press.h + 50, press.v)) << "the outline's right";
    EXPECT_TRUE(near(press.h, press.v - 50)) << "its top";
    EXPECT_FALSE(near(press.h + 56, press.v)) << "not beyond the brush's size";
    EXPECT_FALSE(near(press.h + 44, press.v)) << "an outline";
}

}  // namespace

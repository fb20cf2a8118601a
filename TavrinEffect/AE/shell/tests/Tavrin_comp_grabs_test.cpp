// The composition-buffer grabs end to end, through the real plug-in and the monitor in the headless host,
// in the native and the Windows trees alike: a press with modifiers in a composition window asks for the
// composition, the monitor's idle call renders it and calls the effect back, and the effect takes what the
// press asked for (the eyedropper's colour, a clone source, the composition as frame paint, a new texture
// brush). A press that paints no stroke, a grab's or one the brush refuses, leaves the next stroke whole.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CompWindowFixture.h"
#ifndef _WIN32
#include "FileSizeLimit.h"
#endif
#include "StrokePaintProbe.h"
#include "TavrinEntityStore.h"
#include "brush/CloneSource.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinStrokeFrames.h"
#include "shell/Tavrin_global_access.h"

namespace {

using namespace tavrin;

class CompBrushTest : public CompWindowTest {
  protected:
    // Alt+Shift at the layer pixel, then the monitor's idle call that serves the grab.
    void PickCloneSource(A_long x, A_long y) {
        Stroke({{kLayerOrigin.h + x, kLayerOrigin.v + y}}, macos::kOptionKeyFlag | macos::kShiftKeyFlag);
        MonitorIdle();
        ASSERT_NE(RenderDataOf(m_key)->cloneSource, nullptr) << "the grab was served";
    }
    // The brush palette panel is open on the folder: the setting names it, and the panel's refresh
    // callback keeps in `refreshed` the path it is told of.
    void OpenBrushPalette(const std::string& brushes) {
        std::filesystem::create_directories(std::filesystem::u8path(brushes));
        MonitorIdle();  // scripting is ready
        std::string folderLiteral;
        for (const char c : brushes) (c == '"' || c == '\\' ? folderLiteral += '\\' : folderLiteral) += c;
        Script(
            "aa_Daubrix_tool_brush_palette_initialized = true; refreshed = '';"
            "dbx_brush_refresh_callback = function(p) { refreshed = p; };"
            "app = {settings: {haveSetting: function(s, k) { return k == 'Brush "
            "Palette_BrushFolderLocation'; "
            "},"
            "getSetting: function() { return \"" +
            folderLiteral + "\"; }}};");
    }
    // Ctrl+Alt+Shift: a new texture brush from the composition around the layer pixel.
    void NewTextureBrushPress(A_long x, A_long y) {
        const uint64_t ctrlAltShift = macos::kCommandKeyFlag | macos::kOptionKeyFlag | macos::kShiftKeyFlag;
        Stroke({{kLayerOrigin.h + x, kLayerOrigin.v + y}}, ctrlAltShift);
    }
};

// What a press does by its modifiers, through the host's events: only the plain press paints; the
// eyedropper and the clone source leave their composition-buffer grab pending in the session block.
TEST_F(CompBrushTest, ModifiersChooseWhatAPressDoes) {
    struct Case {
        const char* what;
        uint64_t modifiers;  // the desktop's modifier flags
        int strokeSteps;
        uint8_t SequenceDataVars::*pendingGrab;  // null: none
    };
    const Case cases[] = {
        {"plain: a stroke", 0, 1, nullptr},
        {"Alt: eyedropper", macos::kOptionKeyFlag, 0, &SequenceDataVars::pendingColorGrab},
        {"Shift: capture", macos::kShiftKeyFlag, 0, &SequenceDataVars::pendingPaintGrab},
        // Last: the window then waits for the clone grab and takes no press until it is served.
        {"Alt+Shift: clone source", macos::kOptionKeyFlag | macos::kShiftKeyFlag, 0,
         &SequenceDataVars::pendingCloneGrab},
    };
    SetParam(kParamPaintMode, kFullRender);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceDataVars& block = *m_key.block;
        block.pendingColorGrab = block.pendingCloneGrab = block.pendingPaintGrab = 0;
        const int before = StrokeSteps();
        Line(16, c.modifiers);
        EXPECT_EQ(StrokeSteps() - before, c.strokeSteps);
        if (c.pendingGrab != nullptr) {
            EXPECT_EQ(block.*c.pendingGrab, 1);
        }
    }
}

// A picked clone source is served by the composition-buffer grab (played here by putting a source in the
// render data, as the grab would); the next stroke press then fixes the offset from the pick point, which
// the release of the pick set, to the press point in layer pixels.
TEST_F(CompBrushTest, TheFirstStrokeAfterACloneGrabFixesTheCloneOffset) {
    SetParam(kParamPaintMode, kFullRender);
    SequenceDataVars& block = *m_key.block;
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 10}, {kLayerOrigin.h + 30, kLayerOrigin.v + 20}},
           macos::kOptionKeyFlag | macos::kShiftKeyFlag);
    ASSERT_EQ(block.pendingCloneGrab, 1);
    EXPECT_EQ(renderData.brushKind, 3) << "the clone brush";
    const PackedPoint16 pick{block.grabPointX, block.grabPointY};
    block.pendingCloneGrab = 0;
    renderData.cloneSource = std::make_unique<CloneSourceInfo>();
    renderData.cloneSource->clonePickPoint = pick;
    Line(16);
    EXPECT_EQ(renderData.cloneSource->clonePickPoint, pick);
    EXPECT_EQ(renderData.cloneSource->cloneOffset, (PackedPoint16{int16_t(8 - pick.x), int16_t(16 - pick.y)}))
        << "the press at layer pixel (8, 16)";
    EXPECT_EQ(StrokeSteps(), 1);
    renderData.cloneSource->cloneOffset = {};
    Line(20);
    EXPECT_EQ(renderData.cloneSource->cloneOffset, (PackedPoint16{0, 0})) << "fixed once per pick";
}

// Alt: the eyedropper takes the composition's colour under the press into "Color" once the monitor has
// rendered the composition; a transparent point gives black.
TEST_F(CompBrushTest, TheEyedropperSetsTheBrushColourFromTheComposition) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    Stroke({{kLayerOrigin.h + 30, kLayerOrigin.v + 10}, {kLayerOrigin.h + 31, kLayerOrigin.v + 10}},
           macos::kOptionKeyFlag);
    EXPECT_EQ(m_key.block->pendingColorGrab, 1) << "waits for the composition";
    MonitorIdle();
    EXPECT_EQ(m_key.block->pendingColorGrab, 0);
    EXPECT_EQ(BrushColour().blue, 255) << "the blue of the plate";
    EXPECT_EQ(BrushColour().red, 0);
    Stroke({{kLayerOrigin.h - 20, kLayerOrigin.v + 10}, {kLayerOrigin.h - 19, kLayerOrigin.v + 10}},
           macos::kOptionKeyFlag);
    MonitorIdle();
    EXPECT_EQ(BrushColour().blue, 0) << "outside the layer: black";
    EXPECT_EQ(BrushColour().alpha, 255);
}

// A float composition may hold colours above 1 or NaN: the brush colour and the panels get 0..1.
TEST_F(CompBrushTest, TheEyedropperGivesThePanelsColoursInsideZeroToOne) {
    if (!aehost::kHostHasExr) GTEST_SKIP() << "float footage is read from EXR, which this host lacks";
    AttachFloatFootage({1, 2.5f, std::nanf(""), 0.5f});
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    m_host.General().Idle();  // scripting is ready
    Script(
        "picked = ''; dbx_active_color_tool_palette_callback = function(c) { picked = c.join(' '); };"
        "dbx_active_color_swatches_palette_callback = function(c) {};");
    Stroke({{kLayerOrigin.h + 30, kLayerOrigin.v + 10}, {kLayerOrigin.h + 31, kLayerOrigin.v + 10}},
           macos::kOptionKeyFlag);
    MonitorIdle();  // the grab
    MonitorIdle();  // the panels' callbacks
    EXPECT_EQ(Script("picked"), "1 0 0.5");
    EXPECT_EQ(BrushColour().red, 255);
    EXPECT_EQ(BrushColour().green, 0);
    EXPECT_NEAR(BrushColour().blue, 128, 1);
}

// The grabs see the composition as it is rendered, the effect's paint included: the eyedropper on a
// white stroke over the blue half of the footage picks white.
TEST_F(CompBrushTest, TheEyedropperSeesTheEffectsPaintInTheComposition) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    ASSERT_NE(EntityAt(kStrokeFrame5), 0u);
    Stroke({{kLayerOrigin.h + 30, kLayerOrigin.v + 16}}, macos::kOptionKeyFlag);
    MonitorIdle();
    EXPECT_EQ(BrushColour().blue, 255);
    EXPECT_EQ(BrushColour().red, 255) << "the white stroke, not the blue footage under it";
    EXPECT_EQ(BrushColour().green, 255);
}

// Alt+Shift picks a clone source; the next stroke elsewhere paints the source's pixels from the pick
// point on.
TEST_F(CompBrushTest, ACloneStrokePaintsTheSourcesPixels) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 8);
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 16}}, macos::kOptionKeyFlag | macos::kShiftKeyFlag);
    MonitorIdle();
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    ASSERT_NE(renderData.cloneSource, nullptr) << "the grab was served";
    ASSERT_EQ(m_key.block->pendingCloneGrab, 0);
    std::vector<PF_Point> points;
    for (A_long x = 32; x <= 40; x += 2) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 16});
    Stroke(points);
    EXPECT_EQ(StrokeSteps(), 1);
    const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), 34, 16);
    ASSERT_TRUE(probe.found);
    EXPECT_GT(probe.coverageAtPoint, 0.0f) << "the clone stroke painted";
    EXPECT_GT(probe.redAtPoint, 0.9f) << "the red of the pick point over the blue plate";
    EXPECT_LT(probe.blueAtPoint, 0.1f);
}

// A second clone source picked after a stroke (Alt+Shift) is a pick only: the next clone stroke paints its
// own press along its whole length, and nothing of the pick's press.
TEST_F(CompBrushTest, ASecondPickLeavesTheNextCloneStrokeWhole) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 4);
    const auto line = [&](A_long y) {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 44; x += 2) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + y});
        Stroke(points);
    };
    PickCloneSource(4, 4);
    line(8);
    PickCloneSource(4, 28);
    line(24);
    const uint64_t entity = EntityAt(kStrokeFrame5);
    for (A_long x : {10, 20, 30, 40})
        EXPECT_GT(ProbeFramePaint(m_key, entity, int16_t(x), 24).coverageAtPoint, 0.0f) << x;
    EXPECT_EQ(ProbeFramePaint(m_key, entity, 4, 28).coverageAtPoint, 0.0f) << "no paint at the pick point";
}

// A clone stroke keeps the colours it took: a second source picked after it, and a clone stroke from that
// source crossing it, leave its pixels as they were outside the crossing. The first source is the red
// half of the plate, the second the blue half.
TEST_F(CompBrushTest, ASecondCloneSourceLeavesTheFirstCloneStrokesPixelsAsTheyWere) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 4);
    const auto stroke = [&](PF_Point from, PF_Point step, int count) {
        std::vector<PF_Point> points;
        for (int i = 0; i < count; ++i)
            points.push_back({kLayerOrigin.h + from.h + step.h * i, kLayerOrigin.v + from.v + step.v * i});
        Stroke(points);
    };
    constexpr A_long kAcrossRow = 8, kDownColumn = 37;
    const auto colourAt = [&](A_long x, A_long y) {
        const FramePaintProbe probe = ProbeFramePaint(m_key, EntityAt(kStrokeFrame5), int16_t(x), int16_t(y));
        return std::vector<float>{probe.coverageAtPoint, probe.redAtPoint, probe.greenAtPoint,
                                  probe.blueAtPoint};
    };
    PickCloneSource(4, 4);
    stroke({30, kAcrossRow}, {2, 0}, 8);  // across, from (30, 8) to (44, 8): red from columns 4 to 18
    // Away from the column the second stroke paints (its radius is 2).
    const A_long firstOnly[] = {30, 31, 33, 34, 41, 42, 44};
    std::vector<std::vector<float>> before;
    for (A_long x : firstOnly) {
        before.push_back(colourAt(x, kAcrossRow));
        EXPECT_GT(before.back()[0], 0.0f) << "the first stroke painted at " << x;
        EXPECT_GT(before.back()[1], 0.9f) << "red at " << x;
    }
    PickCloneSource(30, 10);
    stroke({kDownColumn, 2}, {0, 2}, 7);  // down, from (37, 2) to (37, 14): blue from rows 10 to 22
    for (A_long y : {2, 4, 12, 14}) {
        const std::vector<float> second = colourAt(kDownColumn, y);
        EXPECT_GT(second[0], 0.0f) << "the second stroke painted at row " << y;
        EXPECT_GT(second[3], 0.9f) << "blue at row " << y;
        EXPECT_LT(second[1], 0.1f) << "blue at row " << y;
    }
    for (std::size_t i = 0; i < std::size(firstOnly); ++i)
        EXPECT_EQ(colourAt(firstOnly[i], kAcrossRow), before[i]) << "the first stroke at " << firstOnly[i];
}

// A press the brush refuses paints nothing, and nothing of it reaches the next stroke, which paints along
// its own press only. Each press comes soon after the last release, as a fast user's would.
TEST_F(CompBrushTest, APressTheBrushRefusesLeavesTheNextStrokeWhole) {
    struct Case {
        const char* what;
        std::function<void()> refuse, allow;
    };
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    const std::string folder = renderData.cachePath;
    const Case cases[] = {
        {"zero opacity", [&] { SetParam(kParamOpacity, 0); }, [&] { SetParam(kParamOpacity, 100); }},
        {"no data folder", [&] { renderData.cachePath[0] = '\0'; },
         [&] { std::snprintf(renderData.cachePath, sizeof renderData.cachePath, "%s", folder.c_str()); }},
    };
    SetParam(kParamPaintMode, kFullRender);
    SetParam(kParamSize, 4);
    A_long row = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line(row);  // the brush's sampler runs from here on
        const int steps = StrokeSteps();
        c.refuse();
        Line(row + 8);
        c.allow();
        EXPECT_EQ(StrokeSteps(), steps) << "the refused press painted";
        Line(row + 4);
        EXPECT_EQ(StrokeSteps(), steps + 1);
        const uint64_t entity = EntityAt(kStrokeFrame5);
        ASSERT_NE(entity, 0u);
        for (A_long x : {16, 24, 32}) {
            EXPECT_GT(ProbeFramePaint(m_key, entity, int16_t(x), int16_t(row + 4)).coverageAtPoint, 0.0f)
                << x;
            EXPECT_EQ(ProbeFramePaint(m_key, entity, int16_t(x), int16_t(row + 8)).coverageAtPoint, 0.0f)
                << "paint along the refused press at " << x;
        }
        row += 14;
    }
}

// Shift captures the composition as paint of the current frame: each layer pixel takes the composition
// pixel it lies on (the layer is shown five times enlarged, so layer pixel (x, y) shows footage pixel
// (x / 5, y / 5)), the frame's fill is dropped, and the capture is one undo step.
TEST_F(CompBrushTest, CaptureAsPaintKeysTheCompositionsPixels) {
    AttachFootage([](A_long x, A_long y) { return PF_Pixel{255, A_u_char(x * 5), A_u_char(y * 7), 40}; });
    ShowFootageUnderPaint();
    const std::size_t undoSteps = m_host.ProjectApi().UndoGroups().size();
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 10}}, macos::kShiftKeyFlag);
    EXPECT_EQ(m_key.block->pendingPaintGrab, 1) << "waits for the composition";
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u);
    MonitorIdle();
    EXPECT_EQ(m_key.block->pendingPaintGrab, 0);
    const uint64_t uid = EntityAt(kStrokeFrame5);
    ASSERT_NE(uid, 0u) << "a paint keyframe at the current frame";
    EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u);
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), undoSteps + 1);
    for (const PF_Point p : {PF_Point{0, 0}, PF_Point{23, 11}, PF_Point{47, 31}}) {
        SCOPED_TRACE(testing::Message() << p.h << "," << p.v);
        const FramePaintProbe probe = ProbeFramePaint(m_key, uid, int16_t(p.h), int16_t(p.v));
        ASSERT_TRUE(probe.found);
        EXPECT_EQ(probe.sampleCount, kWidth * kHeight) << "one sample a layer pixel";
        EXPECT_FLOAT_EQ(probe.coverageAtPoint, 1.0f);
        EXPECT_NEAR(probe.redAtPoint, float(p.h / 5 * 5) / 255.0f, 1e-4f);
        EXPECT_NEAR(probe.greenAtPoint, float(p.v / 5 * 7) / 255.0f, 1e-4f);
        EXPECT_NEAR(probe.blueAtPoint, 40.0f / 255.0f, 1e-4f);
        EXPECT_TRUE(probe.fileDecodes);
    }
    // The whole composition is the clone source now, picked at the layer's origin.
    const TavrinRenderData& renderData = *RenderDataOf(m_key);
    ASSERT_NE(renderData.cloneSource, nullptr);
    EXPECT_EQ(renderData.cloneSource->texture->Width(), m_layer->comp->width);
}

// A capture whose grab point puts the layer wholly outside the composition captures an empty region:
// nothing is printed, yet the frame's fill keyframe is reset, a new paint entity is keyed, and the
// capture's undo step is closed.
TEST_F(CompBrushTest, CaptureOfAnEmptyRegionResetsTheFillAndKeysANewEntityInOneClosedStep) {
    constexpr uint64_t kOldFill = 0x5eed;
    ASSERT_EQ(SetFrameKeyframe(&m_in, m_key.effect, kStrokeFrame5, kOldFill, 0, kParamFillKeyframes),
              PF_Err_NONE);
    AttachPlate();
    // The window shows the layer's origin right of the composition: the capture's region is empty.
    m_window->layerToComp.mat[2][0] = double(m_layer->comp->width) + kCompPerWindow;
    const std::size_t undoSteps = m_host.ProjectApi().UndoGroups().size();
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 10}}, macos::kShiftKeyFlag);
    MonitorIdle();
    EXPECT_EQ(m_key.block->pendingPaintGrab, 0) << "the grab was served";
    EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), 0u) << "the fill keyframe reset";
    const uint64_t uid = EntityAt(kStrokeFrame5);
    ASSERT_NE(uid, 0u) << "a new paint entity keyed";
    const FramePaintProbe probe = ProbeFramePaint(m_key, uid);
    ASSERT_TRUE(probe.found);
    EXPECT_EQ(probe.sampleCount, 0) << "nothing captured";
    EXPECT_EQ(m_host.ProjectApi().UndoGroups().size(), undoSteps + 1) << "one undo step";
    EXPECT_EQ(m_host.ProjectApi().OpenUndoDepth(), 0) << "closed";
}

// A capture of the grabbed composition over a frame whose keyframes cannot be read (a host call of the read
// fails) keys nothing: the frame keeps its paint and its fill, which taking the failed read for a frame
// without paint would wipe.
TEST_F(CompBrushTest, ACaptureOverAFrameWhoseKeyframesCannotBeReadKeysNothing) {
    SetParam(kParamPaintMode, kFullRender);
    Line(16);
    const uint64_t paint = EntityAt(kStrokeFrame5);
    ASSERT_NE(paint, 0u);
    TavrinEntityData* fill = CreateNewFrameWithOldFrameData(m_key, kStrokeFrame5, kParamFillKeyframes);
    ASSERT_NE(fill, nullptr);
    const uint64_t fillUID = fill->identifier;
    PF_EffectWorld* composition = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_32, kWidth, kHeight, true);
    ASSERT_NE(composition, nullptr);
    for (const char* function : kKeyframeWalkCalls) {
        SCOPED_TRACE(function);
        m_host.ProjectApi().FailFunction(function, kHostError);
        CopyBufferIntoFramePaintBuffer(&m_in, *m_key.block, *composition);
        m_host.ProjectApi().ClearFailures();
        EXPECT_EQ(EntityAt(kStrokeFrame5), paint) << "the frame's paint";
        EXPECT_EQ(EntityAt(kStrokeFrame5, kParamFillKeyframes), fillUID) << "the frame's fill";
    }
    m_host.GetWorlds().ReleaseWorld(composition);
}

// Ctrl+Alt+Shift takes a new texture brush: the square of the brush's size around the release point,
// written as a PNG into the brush palette's folder, made the active brush and listed by the panel. Here
// the square straddles the footage's red and blue halves.
TEST_F(CompBrushTest, ANewTextureBrushIsWrittenAsAPngAndBecomesTheActiveBrush) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamSize, 8);
#ifdef _WIN32
    // Windows names take no quote: a name beyond ASCII goes through the wide functions instead.
    const std::string brushes = m_folder + "/brush's folder \xC3\xA9";
#else
    const std::string brushes = m_folder + "/brush's \"folder\"";
#endif
    OpenBrushPalette(brushes);
    NewTextureBrushPress(kPlateSplit, 10);
    EXPECT_EQ(m_key.block->pendingTextureGrab, 1) << "waits for the composition";
    MonitorIdle();  // the grab
    MonitorIdle();  // the panel's refresh
    EXPECT_EQ(m_key.block->pendingTextureGrab, 0);
    const TavrinRenderData& renderData = *RenderDataOf(m_key);
    const uint64_t uid = renderData.activeBrushUID;
    ASSERT_NE(uid, 0u) << "the new brush is the active brush";
    EXPECT_EQ(renderData.brushKind, tavrin::kBrushKindTexture);
    EXPECT_EQ(m_key.block->gallery.selectedBrushUID, uid);
    EXPECT_EQ(m_key.block->gallery.brushParams.at(uid).kind, tavrin::kBrushKindTexture);
    EXPECT_EQ(renderData.pendingBrushSelection, 1) << "the toolbox and the gallery are asked to select it";
    EXPECT_EQ(renderData.pendingBrushUID, uid);
    const std::string file = brushes + "/" + std::to_string(uid) + ".png";
    std::string listed = file;  // the panel is given forward slashes only
    std::replace(listed.begin(), listed.end(), '\\', '/');
    EXPECT_EQ(m_host.General().Scripts().Run("refreshed").value, listed);
    ExpectRedToBluePngBrush(file);
    if (HasFatalFailure()) return;
    LockedGlobalData global(&m_in);
    auto* brush = static_cast<TavrinBrushData*>(global.Get()->brushStore->FindByUID(uid));
    ASSERT_NE(brush, nullptr) << "the brush store holds the new brush";
    EXPECT_EQ(brush->texture.Width(), 8);
}

// A tip's write that was killed left its temporary file in the brush folder: the next new texture brush
// written there sweeps it out (the panel would otherwise be left with it), and keeps every other file.
TEST_F(CompBrushTest, ANewTextureBrushSweepsTheTemporaryFileAKilledWriteLeft) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamSize, 8);
    const std::string brushes = m_folder + "/swept brushes";
    OpenBrushPalette(brushes);
    const auto inBrushes = [&](const std::string& name) {
        return std::filesystem::u8path(brushes + "/" + name);
    };
    const std::filesystem::path abandoned = inBrushes("1234.png.part");
    const std::filesystem::path usersOwn = inBrushes("notes.png.part.txt");
    for (const std::filesystem::path& file : {abandoned, usersOwn}) std::ofstream(file) << "cut";
    NewTextureBrushPress(kPlateSplit, 10);
    MonitorIdle();  // the grab
    const uint64_t uid = RenderDataOf(m_key)->activeBrushUID;
    ASSERT_NE(uid, 0u);
    EXPECT_TRUE(std::filesystem::exists(inBrushes(std::to_string(uid) + ".png")));
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(usersOwn));
}

#ifndef _WIN32
// The tip's PNG is its only lasting copy: a disk that does not take it whole (a file-size limit stands in
// for a full disk) leaves nothing under the brush's name, the panel is told of no file, and the user is
// told that the brush was not saved.
TEST_F(CompBrushTest, ANewTextureBrushTheDiskDoesNotTakeLeavesNoFileAndTellsTheUser) {
    AttachPlate();
    ShowFootageUnderPaint();
    SetParam(kParamSize, 8);
    const std::string brushes = m_folder + "/brushes";
    OpenBrushPalette(brushes);
    NewTextureBrushPress(kPlateSplit, 10);
    {
        const ScopedFileSizeLimit fullDisk(16);
        MonitorIdle();  // the grab
    }
    MonitorIdle();  // the panel's refresh, were there one
    EXPECT_EQ(m_key.block->pendingTextureGrab, 0);
    EXPECT_NE(RenderDataOf(m_key)->activeBrushUID, 0u) << "the brush is in use all the same";
    EXPECT_TRUE(std::filesystem::is_empty(brushes)) << "no tip file, whole or cut, and no temporary file";
    EXPECT_EQ(Script("refreshed"), "");
    const std::vector<std::string> alerts = m_host.Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(),
              "Daubrix could not save the new brush in the brush folder, probably because the folder is not "
              "writeable or the disk is full. The brush can be used now but will not be kept. Please check "
              "the permissions and available disk space.");
}
#endif

// Without the brush palette's folder the new texture brush only asks the user to open the palette.
TEST_F(CompBrushTest, ANewTextureBrushWithoutABrushFolderOnlyAsksForThePalette) {
    AttachPlate();
    m_host.General().Idle();
    ASSERT_TRUE(m_host.General()
                    .Scripts()
                    .Run("app = {settings: {haveSetting: function() { return true; },"
                         "getSetting: function() { return 'undefined'; }}};")
                    .ok);
    const uint64_t ctrlAltShift = macos::kCommandKeyFlag | macos::kOptionKeyFlag | macos::kShiftKeyFlag;
    Stroke({{kLayerOrigin.h + 10, kLayerOrigin.v + 10}}, ctrlAltShift);
    MonitorIdle();
    MonitorIdle();
    EXPECT_EQ(m_key.block->pendingTextureGrab, 0);
    EXPECT_EQ(RenderDataOf(m_key)->activeBrushUID, 0u);
    const std::vector<std::string> alerts = m_host.Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Please open the Brush Palette first before creating a new brush.");
}

// Whatever a press asked for, the window takes the next press: every grab is served (or dropped) and
// a plain press still paints.
TEST_F(CompBrushTest, NoModifierPressLeavesTheWindowRefusingPresses) {
    AttachPlate();
    SetParam(kParamPaintMode, kFullRender);
    const uint64_t alt = macos::kOptionKeyFlag, shift = macos::kShiftKeyFlag, ctrl = macos::kControlKeyFlag;
    const uint64_t combinations[] = {alt,          shift,      alt | shift,       ctrl,
                                     ctrl | shift, ctrl | alt, ctrl | alt | shift};
    int strokes = 0;
    for (const uint64_t modifiers : combinations) {
        SCOPED_TRACE(modifiers);
        Line(10, modifiers);
        MonitorIdle();
        const int before = StrokeSteps();
        Line(20);
        EXPECT_EQ(StrokeSteps() - before, 1) << "the plain press painted";
        strokes = StrokeSteps();
    }
    EXPECT_GE(strokes, int(std::size(combinations)));
}

}  // namespace

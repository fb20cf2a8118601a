// The tool buttons through the headless host, in the real Daubrix.so with the monitor: the tool galleries
// of the effect controls and the composition window's toolbox over the real brush element set the tool
// without painting, the toolbox snaps to the corner it is dropped in, and a tool change, in either place,
// first ends a stroke that waits to be merged.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "StrokeHostFixture.h"
#include "TavrinCompToolbox.h"
#include "TavrinEntityStore.h"
#include "TavrinToolGalleries.h"
#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_EffectWorldSuites.h"
#include "aehost/ImageFiles.h"
#include "aehost/ParamChanges.h"
#include "aehost/RenderSuites.h"
#include "aehost/UiWindows.h"
#include "foundation/OXLD_Utilities.h"
#include "macos/Pointer.h"
#include "macos/Session.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/TavrinToolIcons.h"
#include "shell/Tavrin_global_access.h"
#include "ui/TavrinPortToolHost.h"

namespace {

using namespace tavrin;

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 600;
// The layer lies right of the toolbox, which starts in the top-left corner.
constexpr PF_Point kLayerOrigin{80, 60};
constexpr int kButtonsPerGroup[] = {4, 2, 3, 4};
constexpr double kFastPreview = 1;
constexpr double kFullRender = 2;
constexpr double kNoToolMode = 3;
constexpr double kNoToolOperation = 8;
// Gallery buttons take the size of their icon, which the build lays beside the plug-in.
constexpr int kButtonSide = kEffectControlsIconSide;

// The centre of button `i` of toolbox group `g` (1 to 4) when the toolbox's top-left corner is at `box`.
PF_Point ToolboxButtonCentre(PF_Point box, int g, int i) {
    int top = TavrinCompToolbox::kFirstGroupY;
    for (int before = 1; before < g; ++before)
        top += TavrinCompToolGroup::kFirstButtonY +
               TavrinCompToolGroup::kButtonStep * (kButtonsPerGroup[before - 1] - 1) +
               TavrinCompToolGroup::kBelowLastButton;
    const int half = TavrinCompToolGroup::kButtonSize / 2;
    return {box.h + TavrinCompToolGroup::kButtonX + half,
            box.v + top + TavrinCompToolGroup::kFirstButtonY + i * TavrinCompToolGroup::kButtonStep + half};
}

class ToolClickTest : public StrokeHostTest {
  protected:
    void SetUp() override {
        StrokeHostTest::SetUp();
        if (HasFatalFailure()) return;
        TavrinRenderData& renderData = *RenderDataOf(m_key);
        std::snprintf(renderData.cachePath, sizeof renderData.cachePath, "%s", m_folder.c_str());
        m_comp = &m_ui.OpenWindow(PF_Window_COMP, kWindowWidth, kWindowHeight);
        m_comp->origin = kLayerOrigin;
        m_comp->currentTime = kStrokeFrame5;
        m_comp->layerWidth = kWidth;
        m_comp->layerHeight = kHeight;
        ASSERT_EQ(m_ui.OpenContext(*m_effect, m_instance, *m_comp), PF_Err_NONE);
        m_open.push_back(m_comp);
    }
    void TearDown() override {
        macos::SetSystemPressedMouseButtons(0);
        for (aehost::UiWindow* window : m_open)
            EXPECT_EQ(m_ui.CloseContext(*m_effect, m_instance, *window), PF_Err_NONE);
        StrokeHostTest::TearDown();
    }
    aehost::UiWindow& OpenEffectControls(PF_ParamIndex param) {
        aehost::UiWindow& window = m_ui.OpenWindow(PF_Window_EFFECT, 300, 80);
        window.effectParam = param;
        window.currentTime = kStrokeFrame5;
        EXPECT_EQ(m_ui.OpenContext(*m_effect, m_instance, window), PF_Err_NONE);
        m_open.push_back(&window);
        return window;
    }
    void SetParam(PF_ParamIndex index, double value) {
        ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
    }
    double Param(PF_ParamIndex index) const { return m_instance->params[std::size_t(index)].value; }
    // A press and release (or a drag from the first point to the last) without the system button: what
    // the host sends for a click on a button.
    void Click(aehost::UiWindow& window, std::vector<PF_Point> points) {
        if (points.size() == 1) points.push_back(points.front());
        ASSERT_EQ(m_ui.DeliverClick(*m_effect, m_instance, window, points), PF_Err_NONE);
    }
    // A short stroke across the layer, played as the host and the desktop deliver it: each move of the
    // pointer waits until the brush's sampler has read it.
    void Stroke() {
        std::vector<PF_Point> points;
        for (A_long x = 8; x <= 40; x += 8) points.push_back({kLayerOrigin.h + x, kLayerOrigin.v + 16});
        ASSERT_EQ(PlayIn(m_ui, *m_comp, PressAlong(points)), PF_Err_NONE);
    }
    void SelectNoTool() {
        SetParam(kParamDrawMode, kNoToolMode);
        SetParam(kParamDrawOperation, kNoToolOperation);
    }

    void UseUVPassOfTheLayer();
    aehost::Layer& AddFootageLayer(const std::string& name, PF_Pixel colour);
    int32_t GlimmetSamples();
    int32_t GlimmetSamplesOfOperation(int32_t operation);

    aehost::UiHost m_ui{m_host};
    aehost::UiWindow* m_comp = nullptr;
    std::vector<aehost::UiWindow*> m_open;
};

// The centre of button `i` of a gallery drawn at the window's top-left corner (three a row).
PF_Point GalleryButtonCentre(int i) {
    const int step = kButtonSide + ToolGallery::kGap;
    return {ToolGallery::kGap + (i % 3) * step + kButtonSide / 2,
            ToolGallery::kGap + (i / 3) * step + kButtonSide / 2};
}

struct GalleryClick {
    PF_ParamIndex gallery;  // the parameter whose custom UI holds the panel
    int button;
    double mode;  // what "Draw Mode" and "Draw Operation" become
    double operation;
    bool glue;  // the glue-all button: the draw tool values stay; without a pass layer it says so
};

constexpr GalleryClick kGalleryClicks[] = {
    {kParamPaintTools, 0, 1, 1, false},         // paint: Frame, Draw
    {kParamPaintTools, 1, 1, 4, false},         // erase: Frame, Un-Paint
    {kParamPaintTools, 2, 1, 2, false},         // matte: Frame, Erase
    {kParamGlimmetPaintTools, 0, 2, 1, true},   // glue all
    {kParamGlimmetPaintTools, 1, 2, 4, false},  // glue erase: Glue, Un-Paint
};

TEST_F(ToolClickTest, EachGalleryButtonSetsItsDrawModeAndOperation) {
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    aehost::UiWindow& glimmetTools = OpenEffectControls(kParamGlimmetPaintTools);
    for (const GalleryClick& row : kGalleryClicks) {
        SCOPED_TRACE("parameter " + std::to_string(row.gallery) + ", button " + std::to_string(row.button));
        SelectNoTool();
        m_ui.returnMessages.clear();
        Click(row.gallery == kParamPaintTools ? frameTools : glimmetTools, {GalleryButtonCentre(row.button)});
        EXPECT_EQ(Param(kParamDrawMode), row.glue ? kNoToolMode : row.mode);
        EXPECT_EQ(Param(kParamDrawOperation), row.glue ? kNoToolOperation : row.operation);
        EXPECT_EQ(m_ui.returnMessages,
                  row.glue ? std::vector<std::string>{kGrabAllNeedsPassMessage} : std::vector<std::string>{});
    }
}

// A gallery button tells the brush palette panel its tool on the monitor's idle call; glue drawing has no
// panel tool.
TEST_F(ToolClickTest, EachGalleryButtonTellsThePanelItsTool) {
    m_host.General().Idle();  // the monitor's first idle call: scripting is ready
    const auto panel = [&](const std::string& script) {
        const aehost::ScriptEngine::Result result = m_host.General().Scripts().Run(script);
        EXPECT_TRUE(result.ok) << result.error;
        return result.value;
    };
    panel(
        "aa_Daubrix_tool_brush_palette_initialized = true; var tools = [];"
        "dbx_active_tool_callback = function(data) { tools.push(data.index + ' ' + data.name); };");
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    aehost::UiWindow& glimmetTools = OpenEffectControls(kParamGlimmetPaintTools);
    const std::string told[] = {"0 Paint", "1 Erase", "2 Matte", "", ""};
    for (std::size_t i = 0; i < std::size(kGalleryClicks); ++i) {
        const GalleryClick& row = kGalleryClicks[i];
        SCOPED_TRACE("parameter " + std::to_string(row.gallery) + ", button " + std::to_string(row.button));
        SelectNoTool();
        panel("tools = [];");
        Click(row.gallery == kParamPaintTools ? frameTools : glimmetTools, {GalleryButtonCentre(row.button)});
        m_host.General().Idle();
        EXPECT_EQ(panel("tools.join(';')"), told[i]);
    }
}

TEST_F(ToolClickTest, AClickBesideTheButtonsChangesNothing) {
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    SelectNoTool();
    Click(frameTools, {{250, 40}});  // right of the third button, inside the panel
    Click(frameTools, {{30, 78}});   // under the panel
    EXPECT_EQ(Param(kParamDrawMode), kNoToolMode);
    EXPECT_EQ(Param(kParamDrawOperation), kNoToolOperation);
}

TEST_F(ToolClickTest, ADrawToolForgetsAPickedCloneSource) {
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    SequenceDataVars& block = *m_key.block;
    block.pendingCloneGrab = 1;
    block.renderData->brushKind = 3;  // painting from the clone source
    Click(frameTools, {GalleryButtonCentre(0)});
    EXPECT_EQ(block.pendingCloneGrab, 0);
    EXPECT_EQ(block.renderData->brushKind, 1);
}

// The current tool's button is framed red when the panel draws.
TEST_F(ToolClickTest, TheCurrentToolIsFramedInTheDrawnPanel) {
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    Click(frameTools, {GalleryButtonCentre(1)});
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, frameTools, PF_Event_DRAW), PF_Err_NONE);
    const std::vector<unsigned char> rgba = frameTools.Rgba();
    const auto redAt = [&](PF_Point p) {
        const unsigned char* px =
            &rgba[(std::size_t(p.v) * std::size_t(frameTools.Width()) + std::size_t(p.h)) * 4];
        return px[0] > 200 && px[1] < 60 && px[2] < 60;
    };
    const PF_Point erase = GalleryButtonCentre(1);
    const PF_Point paint = GalleryButtonCentre(0);
    EXPECT_TRUE(redAt({erase.h - kButtonSide / 2, erase.v}));   // the erase button's left edge
    EXPECT_FALSE(redAt({paint.h - kButtonSide / 2, paint.v}));  // the paint button's
}

struct ToolboxClick {
    int group;
    int button;
    double mode;
    double operation;
};

constexpr ToolboxClick kToolboxDrawTools[] = {
    {1, 0, 1, 1},  // paint: Frame, Draw
    {1, 1, 1, 4},  // erase: Frame, Un-Paint
    {1, 2, 1, 2},  // matte: Frame, Erase
    {1, 3, 4, 8},  // fill: the fill tool's mode, Fill
    {4, 2, 2, 4},  // glimmet erase: Glue, Un-Paint
};

TEST_F(ToolClickTest, DrawToolsSetModeAndOperationAndNeverStartAStroke) {
    for (const ToolboxClick& row : kToolboxDrawTools) {
        SCOPED_TRACE("group " + std::to_string(row.group) + ", button " + std::to_string(row.button));
        SelectNoTool();
        Click(*m_comp, {ToolboxButtonCentre({0, 0}, row.group, row.button)});
        EXPECT_EQ(Param(kParamDrawMode), row.mode);
        EXPECT_EQ(Param(kParamDrawOperation), row.operation);
    }
    Click(*m_comp, {{20, 5}});  // the title strip
    EXPECT_EQ(StrokeSteps(), 0);
    EXPECT_FALSE(Painting());
    EXPECT_TRUE(m_instance->params[kParamPaintKeyframes].keyframes.empty());
}

TEST_F(ToolClickTest, DroppedInTheLowerRightQuarterItSnapsToThatCorner) {
    Click(*m_comp, {{20, 5}, {200, 300}, {390, 590}});  // dragged by its title strip
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_comp, PF_Event_DRAW), PF_Err_NONE);
    int height = TavrinCompToolbox::kFirstGroupY;
    for (int g = 1; g <= 4; ++g)
        height += TavrinCompToolGroup::kFirstButtonY +
                  TavrinCompToolGroup::kButtonStep * (kButtonsPerGroup[g - 1] - 1) +
                  TavrinCompToolGroup::kBelowLastButton;
    const PF_Point corner{kWindowWidth - TavrinCompToolbox::kWidth, kWindowHeight - height};
    SelectNoTool();
    Click(*m_comp, {ToolboxButtonCentre(corner, 1, 1)});  // erase, where the snapped toolbox has it
    EXPECT_EQ(Param(kParamDrawMode), 1);
    EXPECT_EQ(Param(kParamDrawOperation), 4);
    EXPECT_EQ(StrokeSteps(), 0);
}

// A stroke waiting in its merge window is committed, as its own undo step, before the tool changes.
TEST_F(ToolClickTest, AToolChangeEndsTheStrokeWaitingToBeMerged) {
    aehost::UiWindow& frameTools = OpenEffectControls(kParamPaintTools);
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamStrokeMergeTime, 5);
    struct Change {
        const char* where;
        aehost::UiWindow* window;
        PF_Point button;
    };
    const Change changes[] = {
        {"toolbox erase", m_comp, ToolboxButtonCentre({0, 0}, 1, 1)},
        {"effect controls paint", &frameTools, GalleryButtonCentre(0)},
    };
    int steps = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.where);
        Stroke();
        ASSERT_TRUE(Painting()) << "open in the merge window";
        Click(*change.window, {change.button});
        EXPECT_FALSE(Painting());
        EXPECT_EQ(StrokeSteps(), ++steps);
        EXPECT_NE(EntityAt(kStrokeFrame5), 0u) << "the stroke landed as paint";
    }
}

std::size_t PaintKeys(const aehost::EffectInstance& instance) {
    return instance.params[kParamPaintKeyframes].keyframes.size();
}

// Clear frame empties the stroke's frame with a keyframe of its own; delete paint removes every keyframe in
// one undo step and leaves the empty value.
TEST_F(ToolClickTest, ClearFrameAndDeletePaintEmptyThePaintedFrame) {
    SetParam(kParamPaintMode, kFullRender);  // the release ends the stroke
    Stroke();
    ASSERT_NE(EntityAt(kStrokeFrame5), 0u);
    Click(*m_comp, {ToolboxButtonCentre({0, 0}, 2, 0)});
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u);
    EXPECT_GE(PaintKeys(*m_instance), 1u) << "the earlier keyframes stay";
    Stroke();
    ASSERT_NE(EntityAt(kStrokeFrame5), 0u);
    const std::size_t groupsBefore = m_host.ProjectApi().UndoGroups().size();
    Click(*m_comp, {ToolboxButtonCentre({0, 0}, 2, 1)});
    EXPECT_EQ(PaintKeys(*m_instance), 0u);
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u);
    const auto groups = m_host.ProjectApi().UndoGroups();
    ASSERT_EQ(groups.size(), groupsBefore + 1);
    EXPECT_EQ(groups.back().name, "Daubrix");
}

// The layer's own footage becomes a float UV pass (u by column, v by row, every pixel a surface) and the
// layer is chosen as "Glimmet Pass".
void ToolClickTest::UseUVPassOfTheLayer() {
    std::vector<PF_PixelFloat> pixels(std::size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            pixels[std::size_t(y) * kWidth + x] =
                PF_PixelFloat{1.0f, float(x) / kWidth, float(y) / kHeight, 0.5f};
    PF_EffectWorld world{};
    world.data = pixels.data();
    world.rowbytes = A_long(kWidth * sizeof(PF_PixelFloat));
    world.width = kWidth, world.height = kHeight;
    const std::string path = m_folder + "/uv.exr";
    ASSERT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_32), "");
    m_host.Render().AttachFootage(*m_layer->source, path);
    m_instance->params[kParamGlimmetPass].value = m_layer->id;
}

// A layer of the composition showing an 8-bit image of the layer's size in one colour.
aehost::Layer& ToolClickTest::AddFootageLayer(const std::string& name, PF_Pixel colour) {
    std::vector<PF_Pixel> pixels(std::size_t(kWidth) * kHeight, colour);
    PF_EffectWorld world{};
    world.data = pixels.data();
    world.rowbytes = A_long(kWidth * sizeof(PF_Pixel));
    world.width = kWidth, world.height = kHeight;
    const std::string path = m_folder + "/" + name + ".png";
    EXPECT_EQ(aehost::WriteImageFile(path, world, AEGP_WorldType_8), "");
    aehost::Project& project = m_host.GetProject();
    aehost::Item& footage = project.AddFootage(name);
    m_host.Render().AttachFootage(footage, path);
    return project.AddLayer(*m_layer->comp, &footage);
}

int32_t ToolClickTest::GlimmetSamplesOfOperation(int32_t operation) {
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    std::shared_lock<std::shared_mutex> lock(renderData.stateMutex);
    int32_t count = 0;
    for (int32_t i = 0;
         renderData.sampleRepository != nullptr && i < renderData.sampleRepository->SampleCount(); ++i)
        count += renderData.sampleRepository->Sample(i)->operation == operation;
    return count;
}

int32_t ToolClickTest::GlimmetSamples() {
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    std::shared_lock<std::shared_mutex> lock(renderData.stateMutex);
    return renderData.sampleRepository != nullptr ? renderData.sampleRepository->SampleCount() : 0;
}

TEST_F(ToolClickTest, GlimmetAllNeedsAPassLayerAndThenGluesTheFramesPaint) {
    const PF_Point glimmetAll = ToolboxButtonCentre({0, 0}, 4, 0);
    Click(*m_comp, {glimmetAll});
    EXPECT_EQ(m_ui.returnMessages, std::vector<std::string>{kGrabAllNeedsPassMessage});
    UseUVPassOfTheLayer();
    m_ui.returnMessages.clear();
    Click(*m_comp, {glimmetAll});
    EXPECT_EQ(m_ui.returnMessages, std::vector<std::string>{kGlueNothingUnderMessage})
        << "no frame paint yet";
    EXPECT_EQ(GlimmetSamples(), 0);

    SetParam(kParamPaintMode, kFullRender);
    Stroke();
    ASSERT_NE(EntityAt(kStrokeFrame5), 0u);
    m_ui.returnMessages.clear();
    Click(*m_comp, {glimmetAll});
    EXPECT_TRUE(m_ui.returnMessages.empty());
    EXPECT_GT(GlimmetSamples(), 0) << "the frame's paint became glimmet paint";
    EXPECT_EQ(EntityAt(kStrokeFrame5), 0u) << "and left the frame paint";
    EXPECT_EQ(GetStateIndexes(m_key).glimmetPaintUID, RenderDataOf(m_key)->glimmetPaintUID.load());
}

// "Glimmet layer" needs the pass, ID and live layers; then it fetches all three at the current time, as a
// render does, and every pixel of the video frame over the pass's surface becomes glimmet paint that takes
// its colour from the live layer (operation 9).
TEST_F(ToolClickTest, GlimmetLayerReadsTheLiveLayerAndGluesTheVideoFrame) {
    const PF_Point glimmetLayer = ToolboxButtonCentre({0, 0}, 4, 1);
    UseUVPassOfTheLayer();
    Click(*m_comp, {glimmetLayer});
    EXPECT_EQ(m_ui.returnMessages, std::vector<std::string>{kGlimmetLayerNeedsLayersMessage});
    EXPECT_EQ(GlimmetSamples(), 0);

    const aehost::Layer& id = AddFootageLayer("id", PF_Pixel{255, 200, 100, 50});
    const aehost::Layer& live = AddFootageLayer("live", PF_Pixel{255, 10, 220, 30});
    m_instance->params[kParamGlimmetId].value = id.id;
    m_instance->params[kParamLiveGlimmetLayer].value = live.id;
    m_ui.returnMessages.clear();
    const std::size_t rendersBefore = m_host.Render().RenderedItems().size();
    Click(*m_comp, {glimmetLayer});
    EXPECT_TRUE(m_ui.returnMessages.empty()) << m_ui.returnMessages.front();
    const auto renders = m_host.Render().RenderedItems();
    std::vector<const aehost::Item*> rendered;
    for (std::size_t i = rendersBefore; i < renders.size(); ++i) {
        rendered.push_back(renders[i].first);
        EXPECT_EQ(renders[i].second.value * kStrokeFrame5.scale,
                  kStrokeFrame5.value * renders[i].second.scale)
            << "at the current time";
    }
    EXPECT_EQ(rendered, (std::vector<const aehost::Item*>{m_layer->source, id.source, live.source}))
        << "the pass, the ID pass and the live layer";
    EXPECT_EQ(GlimmetSamplesOfOperation(9), kWidth * kHeight) << "every pixel of the video frame";
    EXPECT_EQ(GetStateIndexes(m_key).glimmetPaintUID, RenderDataOf(m_key)->glimmetPaintUID.load());
}

// A stroke in "Glimmet" mode: glimmet paint at the pass's positions, the frame's paint kept, and the host's
// undo takes it back; "delete glimmet" discards it, undoably.
TEST_F(ToolClickTest, AGlimmetStrokeBecomesGlimmetPaintThatUndoAndDeleteTakeAway) {
    SetParam(kParamPaintMode, kFullRender);
    Stroke();  // frame paint first
    const uint64_t framePaint = EntityAt(kStrokeFrame5);
    ASSERT_NE(framePaint, 0u);
    SetParam(kParamDrawMode, 3);
    SetParam(kParamDrawOperation, 1);
    m_ui.returnMessages.clear();
    Stroke();
    EXPECT_EQ(m_ui.returnMessages, std::vector<std::string>{kGlimmetNeedsPassMessage}) << "no pass layer yet";
    EXPECT_EQ(GlimmetSamples(), 0);

    UseUVPassOfTheLayer();
    m_ui.returnMessages.clear();
    Stroke();
    EXPECT_TRUE(m_ui.returnMessages.empty());
    const int32_t painted = GlimmetSamples();
    EXPECT_GT(painted, 20) << "a stroke 32 pixels long";
    {
        TavrinRenderData& renderData = *RenderDataOf(m_key);
        std::shared_lock<std::shared_mutex> lock(renderData.stateMutex);
        for (int32_t i = 0; i < renderData.sampleRepository->SampleCount(); ++i) {
            const TavrinGlimmetSampleData& s = *renderData.sampleRepository->Sample(i);
            EXPECT_FLOAT_EQ(s.refX, float(s.cellX) / kWidth);
            EXPECT_FLOAT_EQ(s.refY, float(s.cellY) / kHeight);
            EXPECT_GT(s.radius, 0.0f);
        }
    }
    EXPECT_EQ(EntityAt(kStrokeFrame5), framePaint) << "the frame's paint stays keyed";
    const TavrinStateValue glued = GetStateIndexes(m_key);
    EXPECT_NE(glued.glimmetPaintUID, 0u);

    ASSERT_TRUE(m_host.ProjectApi().Undo()) << "undo the stroke";
    DeserializeData(m_key);
    EXPECT_EQ(GlimmetSamples(), 0);

    // The host undoes one step: the stroke again, then its deletion.
    Stroke();
    const int32_t paintedAgain = GlimmetSamples();  // the pointer's pace decides the exact count
    ASSERT_GT(paintedAgain, 20) << "a stroke right after a glimmet grab paints; the effect said "
                                << ::testing::PrintToString(m_ui.returnMessages);
    const TavrinStateValue again = GetStateIndexes(m_key);
    Click(*m_comp, {ToolboxButtonCentre({0, 0}, 4, 3)});
    EXPECT_EQ(GlimmetSamples(), 0);
    EXPECT_NE(GetStateIndexes(m_key).glimmetPaintUID, again.glimmetPaintUID);
    ASSERT_TRUE(m_host.ProjectApi().Undo()) << "undo the delete";
    DeserializeData(m_key);
    EXPECT_EQ(GlimmetSamples(), paintedAgain) << "read back from its data file";
    EXPECT_EQ(EntityAt(kStrokeFrame5), framePaint);
}

// A glue stroke over frame paint: the paint under it becomes glimmet paint, taken out of a copy of the
// frame's paint that stays keyed there.
TEST_F(ToolClickTest, AGlueStrokeGluesTheFramePaintUnderIt) {
    SetParam(kParamPaintMode, kFullRender);
    Stroke();
    const uint64_t framePaint = EntityAt(kStrokeFrame5);
    ASSERT_NE(framePaint, 0u);
    SetParam(kParamDrawMode, 2);
    SetParam(kParamDrawOperation, 1);
    Stroke();
    EXPECT_EQ(m_ui.returnMessages, std::vector<std::string>{kGlimmetNeedsPassMessage});
    EXPECT_EQ(EntityAt(kStrokeFrame5), framePaint) << "without a pass nothing is taken out of the frame";
    UseUVPassOfTheLayer();
    m_ui.returnMessages.clear();
    Stroke();
    EXPECT_TRUE(m_ui.returnMessages.empty()) << m_ui.returnMessages.front();
    EXPECT_GT(GlimmetSamples(), 20) << "the frame paint under the glue brush";
    const uint64_t after = EntityAt(kStrokeFrame5);
    EXPECT_NE(after, 0u) << "the frame's paint stays keyed";
    EXPECT_NE(after, framePaint) << "as a copy without what was glued";
}

TEST_F(ToolClickTest, FastDrawTwiceComesBackAndReenablesTheMergeTime) {
    SetParam(kParamPaintMode, kFastPreview);
    SetParam(kParamOnionEnable, 1);
    const PF_Point fastDraw = ToolboxButtonCentre({0, 0}, 3, 2);
    Click(*m_comp, {fastDraw});
    EXPECT_EQ(Param(kParamPaintMode), kFullRender);
    EXPECT_EQ(Param(kParamOnionEnable), 0) << "no onion skin in Full Render";
    EXPECT_TRUE(m_instance->params[kParamStrokeMergeTime].def.ui_flags & PF_PUI_DISABLED);
    Click(*m_comp, {fastDraw});
    EXPECT_EQ(Param(kParamPaintMode), kFastPreview);
    EXPECT_FALSE(m_instance->params[kParamStrokeMergeTime].def.ui_flags & PF_PUI_DISABLED);
}

// The one-line widgets of the effect controls through the real plug-in: the warning explains itself in the
// return message, the same every time; the update notice opens the download page, the product's own
// address, without a shell (the workspace records what it opened).
TEST_F(ToolClickTest, TheWarningAndUpdateWidgetsActOnAClick) {
    aehost::UiWindow& warning = OpenEffectControls(kParamError);
    for (int i = 0; i < 2; ++i) {
        m_ui.returnMessages.clear();
        Click(warning, {PF_Point{40, 10}});
        ASSERT_EQ(m_ui.returnMessages.size(), 1u);
        EXPECT_EQ(m_ui.returnMessages[0],
                  "Daubrix does not support \"Render multiple frames simultaneously\" under After "
                  "Effects/Preferences/Memory & Processing/.  Paint will not be rendered if it is enabled. "
                  "Please disable it to use Daubrix.");
    }
    const std::filesystem::path log = macos::UserRuntimeFolder() / macos::SessionScopedName("opened-urls");
    std::filesystem::remove(log);
    aehost::UiWindow& update = OpenEffectControls(kParamNewVersionNotification);
    Click(update, {PF_Point{40, 10}});
    std::ifstream opened(log);
    std::string line;
    ASSERT_TRUE(std::getline(opened, line));
    EXPECT_EQ(line, "https://www.daubrix.com/downloadable/customer/products/");
    std::filesystem::remove(log);
}

// A click on the gallery's colour entry makes the colour brush active; the drawn gallery frames it.
TEST_F(ToolClickTest, TheGallerysColourEntrySelectsTheColourBrush) {
    SequenceDataVars* block = m_key.block;
    ASSERT_NE(block, nullptr);
    block->gallery.selectedBrushUID = 42;  // a brush the store does not hold
    aehost::UiWindow& gallery = OpenEffectControls(kParamBrushes);
    EXPECT_EQ(block->gallery.selectedBrushUID, 0u) << "a missing brush falls back to the colour brush";
    block->renderData->brushKind = 2;
    Click(gallery, {PF_Point{40, 40}});
    EXPECT_EQ(block->gallery.selectedBrushUID, 0u);
    EXPECT_EQ(block->renderData->brushKind, 1) << "the colour brush paints from its parameters";
}

// The colour entry shows the tip the brush values make now: round at roundness 100, flattened at 20.
TEST_F(ToolClickTest, TheGallerysColourEntryPreviewsTheBrushTipOfTheCurrentValues) {
    SetParam(kParamSize, 40);
    SetParam(kParamHardness, 100);
    SetParam(kParamRoundness, 100);
    aehost::UiWindow& gallery = OpenEffectControls(kParamBrushes);
    const auto whiteAt = [&](int x, int y) {
        const std::vector<unsigned char> rgba = gallery.Rgba();
        const unsigned char* px = &rgba[(std::size_t(y) * std::size_t(gallery.Width()) + std::size_t(x)) * 4];
        return px[0] > 200 && px[1] > 200 && px[2] > 200;
    };
    // The colour entry covers 20..69; its inside from 22 shows the 40-pixel tip scaled to 46 pixels.
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_TRUE(whiteAt(45, 45)) << "the tip's middle in the gallery colour";
    EXPECT_TRUE(whiteAt(45, 25)) << "near the top of a round tip";
    EXPECT_FALSE(whiteAt(24, 24)) << "outside the round tip: the entry's grey";
    SetParam(kParamRoundness, 20);
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_TRUE(whiteAt(45, 45));
    EXPECT_FALSE(whiteAt(45, 25)) << "the flattened tip no longer reaches the top";
}

// A texture entry draws its brush's own tip as the brush values shape it: a 40-pixel tip opaque on its left
// half only shows white on the left of the entry's inside and leaves the right the entry's grey.
TEST_F(ToolClickTest, AGalleryTextureEntryShowsItsBrushsTip) {
    ListHalfWhiteTipInGallery();
    if (HasFatalFailure()) return;
    aehost::UiWindow& gallery = OpenEffectControls(kParamBrushes);
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_TRUE(WindowWhiteAt(gallery, 100, 45)) << "the tip's opaque half";
    EXPECT_FALSE(WindowWhiteAt(gallery, 130, 45)) << "its clear half: the entry's grey";
}

// The host's copy utility, recording the sizes of what it copies.
struct HostCopy {
    A_long fromWidth, fromHeight, toWidth, toHeight;
};
std::vector<HostCopy> hostCopies;
PF_Err (*hostCopyFunction)(PF_ProgPtr, PF_EffectWorld*, PF_EffectWorld*, PF_Rect*, PF_Rect*) = nullptr;
PF_Err RecordingCopy(PF_ProgPtr ref, PF_EffectWorld* from, PF_EffectWorld* to, PF_Rect* fromRect,
                     PF_Rect* toRect) {
    if (from != nullptr && to != nullptr)
        hostCopies.push_back({from->width, from->height, to->width, to->height});
    return hostCopyFunction(ref, from, to, fromRect, toRect);
}

// A texture entry's preview is its brush's tip scaled by the host's own copy, as the host scales its
// images: the 40-pixel tip at brush size 20 is copied into a 20-pixel preview, which still shows its
// opaque half on the left.
TEST_F(ToolClickTest, AGalleryTexturePreviewIsTheTipScaledByTheHostsCopy) {
    ListHalfWhiteTipInGallery();
    if (HasFatalFailure()) return;
    ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, kParamSize, 20), PF_Err_NONE);
    hostCopies.clear();
    hostCopyFunction = m_host.Utils()->copy;
    m_host.Utils()->copy = RecordingCopy;
    aehost::UiWindow& gallery = OpenEffectControls(kParamBrushes);  // its first draw makes the preview
    const PF_Err drawn = m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW);
    m_host.Utils()->copy = hostCopyFunction;
    ASSERT_EQ(drawn, PF_Err_NONE);
    EXPECT_TRUE(std::any_of(hostCopies.begin(), hostCopies.end(), [](const HostCopy& c) {
        return c.fromWidth == 40 && c.fromHeight == 40 && c.toWidth == 20 && c.toHeight == 20;
    })) << "the tip scaled to the preview by the host";
    EXPECT_TRUE(WindowWhiteAt(gallery, 100, 45)) << "the tip's opaque half";
    EXPECT_FALSE(WindowWhiteAt(gallery, 130, 45)) << "its clear half: the entry's grey";
}

// The host's world transform, recording the sizes of what it turns.
std::vector<HostCopy> hostTransforms;
decltype(PF_WorldTransformSuite1::transform_world) hostTransformFunction = nullptr;
PF_Err RecordingTransform(PF_ProgPtr ref, PF_Quality quality, PF_ModeFlags flags, PF_Field field,
                          const PF_EffectWorld* from, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                          const PF_FloatMatrix* matrices, A_long count, PF_Boolean sourceToTarget,
                          const PF_Rect* rect, PF_EffectWorld* to) {
    if (from != nullptr && to != nullptr)
        hostTransforms.push_back({from->width, from->height, to->width, to->height});
    return hostTransformFunction(ref, quality, flags, field, from, mode, mask, matrices, count,
                                 sourceToTarget, rect, to);
}

// A turned texture entry's preview is its tip turned by the host's world transform: at "Angle" 180 the
// tip's opaque left half shows on the right of the entry.
TEST_F(ToolClickTest, AGalleryTexturePreviewIsTurnedByTheHostsTransform) {
    ListHalfWhiteTipInGallery();
    if (HasFatalFailure()) return;
    ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, kParamAngle, 180), PF_Err_NONE);
    AEGP_SuiteHandler suites(m_host.Basic());
    // The registered suite record is the host's own (not const); the plug-in reads it through this record.
    auto& transform = const_cast<PF_WorldTransformSuite1&>(suites.Get<PF_WorldTransformSuite1>());
    hostTransforms.clear();
    hostTransformFunction = transform.transform_world;
    transform.transform_world = RecordingTransform;
    aehost::UiWindow& gallery = OpenEffectControls(kParamBrushes);
    const PF_Err drawn = m_ui.DeliverSimple(*m_effect, m_instance, gallery, PF_Event_DRAW);
    transform.transform_world = hostTransformFunction;
    ASSERT_EQ(drawn, PF_Err_NONE);
    ASSERT_FALSE(hostTransforms.empty()) << "the tip turned by the host";
    EXPECT_EQ(hostTransforms.front().fromWidth, hostTransforms.front().toWidth);
    EXPECT_FALSE(WindowWhiteAt(gallery, 100, 45)) << "the clear half, turned to the left";
    EXPECT_TRUE(WindowWhiteAt(gallery, 130, 45)) << "the opaque half, turned to the right";
}

// A brush the panel or a new texture brush chose becomes the active brush when the toolbox draws.
TEST_F(ToolClickTest, TheToolboxTakesAPendingBrushSelectionWhenItDraws) {
    constexpr std::uint64_t kChosen = 4242;
    TavrinRenderData& renderData = *RenderDataOf(m_key);
    renderData.pendingBrushUID = kChosen;
    renderData.pendingBrushSelection = 1;
    ASSERT_EQ(m_ui.DeliverSimple(*m_effect, m_instance, *m_comp, PF_Event_DRAW), PF_Err_NONE);
    EXPECT_EQ(renderData.pendingBrushSelection, 0) << "the request is taken once";
    EXPECT_EQ(m_key.block->gallery.selectedBrushUID, kChosen);
    EXPECT_EQ(renderData.activeBrushUID, kChosen);
    EXPECT_EQ(renderData.brushKind, 2) << "it paints as a texture brush";
}

}  // namespace

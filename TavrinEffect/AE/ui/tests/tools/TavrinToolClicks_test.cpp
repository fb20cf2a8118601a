// The tool buttons through the headless host: the real Daubrix.so receives clicks on the tool galleries of
// the effect controls and on the composition window's toolbox, and its tool host changes the parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "TavrinCompToolbox.h"
#include "TavrinToolGalleries.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/UiWindows.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinSessionBlock.h"
#include "ui/TavrinPortToolHost.h"

namespace {

using namespace tavrin;

// Buttons without their icon keep the element's default size.
constexpr int kButtonSide = 50;
// A mode and an operation that no tool button selects: every click shows.
constexpr double kNoToolMode = 3;
constexpr double kNoToolOperation = 8;

class ToolClickTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
        aehost::Comp& comp = m_host.GetProject().AddComp("comp");
        aehost::Layer& layer = m_host.GetProject().AddLayer(comp, &m_host.GetProject().AddFootage("footage"));
        ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, layer, &m_instance), PF_Err_NONE);
    }
    void TearDown() override {
        if (m_effect == nullptr) return AeHostTest::TearDown();
        for (aehost::UiWindow* window : m_open) m_ui.CloseContext(*m_effect, m_instance, *window);
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        AeHostTest::TearDown();
    }

    aehost::UiWindow& Open(PF_WindowType type, int width, int height, PF_ParamIndex effectParam = 0) {
        aehost::UiWindow& window = m_ui.OpenWindow(type, width, height);
        window.effectParam = effectParam;
        EXPECT_EQ(m_ui.OpenContext(*m_effect, m_instance, window), PF_Err_NONE);
        m_open.push_back(&window);
        return window;
    }
    // A press and release at the point (or a drag from the first point to the last).
    void Click(aehost::UiWindow& window, std::vector<PF_Point> points) {
        if (points.size() == 1) points.push_back(points.front());
        ASSERT_EQ(m_ui.DeliverClick(*m_effect, m_instance, window, points), PF_Err_NONE);
    }
    double Param(PF_ParamIndex index) const { return m_instance->params[std::size_t(index)].value; }
    void SetParam(PF_ParamIndex index, double value) { m_instance->params[std::size_t(index)].value = value; }
    void SelectNoTool() {
        SetParam(kParamDrawMode, kNoToolMode);
        SetParam(kParamDrawOperation, kNoToolOperation);
    }
    template <class F>
    void WithSessionBlock(F&& use) {
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        auto* global = static_cast<my_global_data*>(handles.host_lock_handle(m_effect->globalData));
        PF_InData in = m_host.MakeInData(*m_effect, m_instance);
        SequenceDataVars* block = FindSessionBlock(&in, *global);
        EXPECT_NE(block, nullptr);
        if (block != nullptr) use(*block);
        handles.host_unlock_handle(m_effect->globalData);
    }

    aehost::UiHost m_ui{m_host};
    aehost::EffectModule* m_effect = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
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
    bool glue;  // the glue-all button: the draw tool values stay, the glue reports that it did nothing
};

constexpr GalleryClick kGalleryClicks[] = {
    {kParamPaintTools, 0, 1, 1, false},         // paint: Frame, Draw
    {kParamPaintTools, 1, 1, 4, false},         // erase: Frame, Un-Paint
    {kParamPaintTools, 2, 1, 2, false},         // matte: Frame, Erase
    {kParamGlimmetPaintTools, 0, 2, 1, true},   // glue all
    {kParamGlimmetPaintTools, 1, 2, 4, false},  // glue erase: Glue, Un-Paint
};

TEST_F(ToolClickTest, EachGalleryButtonSetsItsDrawModeAndOperation) {
    aehost::UiWindow& frameTools = Open(PF_Window_EFFECT, 300, 80, kParamPaintTools);
    aehost::UiWindow& glimmetTools = Open(PF_Window_EFFECT, 300, 80, kParamGlimmetPaintTools);
    for (const GalleryClick& row : kGalleryClicks) {
        SCOPED_TRACE("parameter " + std::to_string(row.gallery) + ", button " + std::to_string(row.button));
        SelectNoTool();
        m_ui.returnMessages.clear();
        Click(row.gallery == kParamPaintTools ? frameTools : glimmetTools, {GalleryButtonCentre(row.button)});
        EXPECT_EQ(Param(kParamDrawMode), row.glue ? kNoToolMode : row.mode);
        EXPECT_EQ(Param(kParamDrawOperation), row.glue ? kNoToolOperation : row.operation);
        EXPECT_EQ(m_ui.returnMessages,
                  row.glue ? std::vector<std::string>{kGlueNotAvailableMessage} : std::vector<std::string>{});
    }
}

TEST_F(ToolClickTest, AClickBesideTheButtonsChangesNothing) {
    aehost::UiWindow& frameTools = Open(PF_Window_EFFECT, 300, 80, kParamPaintTools);
    SelectNoTool();
    Click(frameTools, {{250, 40}});  // right of the third button, inside the panel
    Click(frameTools, {{30, 78}});   // under the panel
    EXPECT_EQ(Param(kParamDrawMode), kNoToolMode);
    EXPECT_EQ(Param(kParamDrawOperation), kNoToolOperation);
}

TEST_F(ToolClickTest, ADrawToolForgetsAPickedCloneSource) {
    aehost::UiWindow& frameTools = Open(PF_Window_EFFECT, 300, 80, kParamPaintTools);
    WithSessionBlock([](SequenceDataVars& block) {
        block.grabCloneSource = 1;
        block.renderData->brushKind = 3;  // painting from the clone source
    });
    Click(frameTools, {GalleryButtonCentre(0)});
    WithSessionBlock([](SequenceDataVars& block) {
        EXPECT_EQ(block.grabCloneSource, 0);
        EXPECT_EQ(block.renderData->brushKind, 1);
    });
}

// The current tool's button is framed red when the panel draws.
TEST_F(ToolClickTest, TheCurrentToolIsFramedInTheDrawnPanel) {
    aehost::UiWindow& frameTools = Open(PF_Window_EFFECT, 300, 80, kParamPaintTools);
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

}  // namespace

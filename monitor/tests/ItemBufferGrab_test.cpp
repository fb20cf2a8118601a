// The composition-buffer grab as the effect meets it: a request through the shared suite, the render on
// the monitor's idle call, the call back of the requesting instance, then read and release.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "MonitorTest.h"
#include "aehost/ImageFiles.h"
#include "paint/GeneralCallExtra.h"

namespace monitortest {
namespace {

// What the logging test effect records of a generic call.
struct GeneralCallRecord {
    A_long kind;
    PF_ProgPtr effectRef;
};

using Suite = AEGP_TavrinSuite1;

constexpr A_long kFootageWidth = 5;
constexpr A_long kFootageHeight = 3;

class GrabTest : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
        WriteFootage();
        m_footage = &m_host.Render().ImportFootage(m_host.GetProject(), m_footagePath);
        aehost::EffectModule& logger = m_host.LoadEffect(aehost::TestModulePath("aehost_ui_event_module"));
        m_count = logger.Module().Function<std::size_t (*)()>("GeneralCallCount");
        m_at = logger.Module().Function<GeneralCallRecord (*)(std::size_t)>("GeneralCallAt");
        m_first = m_count();
        m_instance = &AddEffectOnNewLayer(0);
        m_suite = std::make_unique<TavrinSuiteHandler>(m_host.Basic());
        ASSERT_TRUE(m_suite->Held());
    }
    void TearDown() override {
        m_suite.reset();
        std::filesystem::remove(m_footagePath);
        MonitorTest::TearDown();
    }

    // A footage file whose pixel (x, y) has red 40 x and green 80 y, fully opaque.
    void WriteFootage() {
        aehost::Worlds& worlds = m_host.GetWorlds();
        PF_EffectWorld* world = worlds.NewHostWorld(AEGP_WorldType_8, kFootageWidth, kFootageHeight, true);
        for (A_long y = 0; y < kFootageHeight; ++y)
            for (A_long x = 0; x < kFootageWidth; ++x)
                reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] = {
                    255, A_u_char(40 * x), A_u_char(80 * y), 0};
        m_footagePath = (m_dataHome / "footage.png").string();
        ASSERT_EQ(aehost::WriteImageFile(m_footagePath, *world, AEGP_WorldType_8), "");
        worlds.ReleaseWorld(world);
    }

    // A request as the brush engine makes it: full resolution, float, the instance in storable form.
    RequestItemBufferGrabInfo Request(aehost::Item* item) const {
        RequestItemBufferGrabInfo request;
        request.item = reinterpret_cast<AEGP_ItemH>(item);
        request.effect.comp.compItemID = m_instance->layer->comp->item->id;
        request.effect.layerID = m_instance->layer->id;
        request.effect.effectIndex = 0;
        request.callBack = true;
        return request;
    }

    // A request as the effect's grab code fills it: the instance's identity carries the handles of the
    // call in which it was made, and the item is the instance's composition.
    RequestItemBufferGrabInfo RequestWithCallHandles(aehost::Item* item) const {
        RequestItemBufferGrabInfo request = Request(item);
        aehost::Layer* layer = m_instance->layer;
        request.effect.layer = reinterpret_cast<AEGP_LayerH>(layer);
        request.effect.layerIndex = aehost::Project::IndexOf(*layer);
        request.effect.comp.comp = reinterpret_cast<AEGP_CompH>(layer->comp);
        request.effect.comp.compItem = reinterpret_cast<AEGP_ItemH>(layer->comp->item);
        return request;
    }

    std::vector<GeneralCallRecord> Calls() const {
        std::vector<GeneralCallRecord> out;
        for (std::size_t i = m_first; i < m_count(); ++i) out.push_back(m_at(i));
        return out;
    }

    // Requests through the suite, then runs the idle call that the request asked for.
    void RequestAndIdle(const Suite& suite, RequestItemBufferGrabInfo request) {
        m_host.General().Idle();
        ASSERT_EQ(suite.RequestItemBufferGrab(request), PF_Err_NONE);
        ASSERT_TRUE(m_host.General().IdleRequested());
        m_host.General().Idle();
    }

    static PF_LayerDef* World(const Suite& suite) {
        PF_LayerDef* world = nullptr;
        EXPECT_EQ(suite.GetItemBufferGrabWorld(&world), PF_Err_NONE);
        return world;
    }

    const Suite& TheSuite() const { return *m_suite->Suite(); }

    std::unique_ptr<TavrinSuiteHandler> m_suite;
    std::string m_footagePath;
    aehost::Item* m_footage = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    std::size_t (*m_count)() = nullptr;
    GeneralCallRecord (*m_at)(std::size_t) = nullptr;
    std::size_t m_first = 0;
};

const PF_PixelFloat& FloatPixel(const PF_LayerDef& world, A_long x, A_long y) {
    return reinterpret_cast<const PF_PixelFloat*>(static_cast<const char*>(world.data) +
                                                  world.rowbytes * y)[x];
}

struct DownsampleCase {
    A_long factor;
    A_long width;
    A_long height;
};

TEST_F(GrabTest, TheRequesterIsCalledBackAndReadsTheFrameUntilItReleasesIt) {
    const Suite& suite = TheSuite();
    for (const DownsampleCase& c : {DownsampleCase{1, 5, 3}, DownsampleCase{2, 3, 2}}) {
        SCOPED_TRACE(c.factor);
        RequestItemBufferGrabInfo request = Request(m_footage);
        request.horizontalDownsample = c.factor;
        request.verticalDownsample = c.factor;
        const std::size_t callsBefore = Calls().size();
        RequestAndIdle(suite, request);

        const std::vector<GeneralCallRecord> calls = Calls();
        ASSERT_EQ(calls.size(), callsBefore + 1) << "one call back per grab";
        EXPECT_EQ(calls.back().kind, kGeneralCallBufferGrabbed);
        EXPECT_EQ(calls.back().effectRef, aehost::ProjectSuites::EffectRefFor(*m_instance));
        EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0)
            << "the reference used to call back is gone";

        PF_LayerDef* world = World(suite);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->width, c.width);
        EXPECT_EQ(world->height, c.height);
        const PF_PixelFloat& last = FloatPixel(*world, c.width - 1, c.height - 1);
        EXPECT_FLOAT_EQ(last.alpha, 1.0f);
        EXPECT_FLOAT_EQ(last.red, 40.0f * (c.width - 1) * c.factor / 255.0f) << "a 32-bit float render";
        EXPECT_FLOAT_EQ(last.green, 80.0f * (c.height - 1) * c.factor / 255.0f);
        EXPECT_EQ(m_host.Render().OutstandingReceipts(), 1);

        EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
        EXPECT_EQ(World(suite), nullptr);
        EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
        EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0);
    }
}

// The requester still learns that its grab is over, so that it drops its pending work; it finds no world.
TEST_F(GrabTest, AnItemThatCannotRenderHoldsNothingAndTheRequesterFindsNoWorld) {
    const Suite& suite = TheSuite();
    aehost::Item& folder = m_host.GetProject().AddFolder("not renderable");
    for (aehost::Item* item : {static_cast<aehost::Item*>(nullptr), &folder}) {
        SCOPED_TRACE(item == nullptr ? "missing item" : "folder");
        const std::size_t callsBefore = Calls().size();
        RequestAndIdle(suite, Request(item));
        ASSERT_EQ(Calls().size(), callsBefore + 1);
        EXPECT_EQ(Calls().back().kind, kGeneralCallBufferGrabbed);
        EXPECT_EQ(World(suite), nullptr);
        EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
        EXPECT_EQ(m_host.Render().OutstandingOptions(), 0);
        EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
    }
}

// A composition renders the footage of its layers where their transforms place them.
TEST_F(GrabTest, ACompositionRendersItsLayersWhereTheyLie) {
    const Suite& suite = TheSuite();
    aehost::Project& project = m_host.GetProject();
    aehost::Comp& comp = project.AddComp("composition");
    comp.width = 8, comp.height = 6;
    aehost::Layer& layer = project.AddLayer(comp, m_footage);
    layer.toWorld.mat[3][0] = 2, layer.toWorld.mat[3][1] = 1;
    RequestAndIdle(suite, Request(comp.item));
    PF_LayerDef* world = World(suite);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->width, 8);
    EXPECT_EQ(world->height, 6);
    EXPECT_FLOAT_EQ(FloatPixel(*world, 1, 1).alpha, 0.0f) << "left of the layer";
    const PF_PixelFloat& inside = FloatPixel(*world, 2 + 4, 1 + 2);  // the footage's pixel (4, 2)
    EXPECT_FLOAT_EQ(inside.alpha, 1.0f);
    EXPECT_FLOAT_EQ(inside.red, 160.0f / 255.0f);
    EXPECT_FLOAT_EQ(inside.green, 160.0f / 255.0f);
    EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
}

TEST_F(GrabTest, WithoutCallBackTheFrameIsHeldAndNoEffectIsCalled) {
    const Suite& suite = TheSuite();
    RequestItemBufferGrabInfo request = Request(m_footage);
    request.callBack = false;
    RequestAndIdle(suite, request);
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(World(suite), nullptr);
    EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
}

TEST_F(GrabTest, AnInstanceThatIsGoneIsNotCalled) {
    const Suite& suite = TheSuite();
    RequestItemBufferGrabInfo request = Request(m_footage);
    request.effect.effectIndex = 1;
    RequestAndIdle(suite, request);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0);
    EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
}

// The frame is only for the requester: with the requester gone before the idle call (removed, or its
// composition deleted with it, so that the handles its request carried point nowhere), nothing is rendered,
// nothing is held and nobody is called.
TEST_F(GrabTest, ARequesterGoneBeforeTheIdleCallGetsNothingRenderedOrHeld) {
    const Suite& suite = TheSuite();
    struct Case {
        const char* name;
        bool deleteComposition;
    };
    for (const Case& c : {Case{"instance removed", false}, Case{"composition deleted", true}}) {
        SCOPED_TRACE(c.name);
        m_instance = &AddEffectOnNewLayer(0);
        aehost::Item* composition = m_instance->layer->comp->item;
        RequestItemBufferGrabInfo request =
            RequestWithCallHandles(c.deleteComposition ? composition : m_footage);
        m_host.General().Idle();
        ASSERT_EQ(suite.RequestItemBufferGrab(request), PF_Err_NONE);
        m_host.GetProject().RemoveEffect(*m_instance);
        if (c.deleteComposition) m_host.GetProject().DeleteItem(*composition);
        const std::size_t callsBefore = Calls().size();
        const std::size_t rendersBefore = m_host.Render().RenderedItems().size();
        m_host.General().Idle();
        EXPECT_EQ(Calls().size(), callsBefore);
        EXPECT_EQ(m_host.Render().RenderedItems().size(), rendersBefore);
        EXPECT_EQ(World(suite), nullptr);
        EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
        EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0);
    }
}

// The requester moved down its composition between request and idle call: it is still the one called.
TEST_F(GrabTest, ARequesterWhoseLayerMovedIsStillCalledBack) {
    const Suite& suite = TheSuite();
    const RequestItemBufferGrabInfo request = RequestWithCallHandles(m_footage);
    aehost::Comp& comp = *m_instance->layer->comp;
    m_host.GetProject().AddLayer(comp, m_footage);
    ASSERT_EQ(aehost::Project::IndexOf(*m_instance->layer), 1);
    RequestAndIdle(suite, request);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls().back().effectRef, aehost::ProjectSuites::EffectRefFor(*m_instance));
    EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
}

// A requester that could not be called will never give the frame back: it goes back at once.
TEST_F(GrabTest, AFailedCallBackGivesTheFrameBack) {
    const Suite& suite = TheSuite();
    m_host.ProjectApi().FailFunction("AEGP_EffectCallGeneric", PF_Err_OUT_OF_MEMORY);
    RequestAndIdle(suite, RequestWithCallHandles(m_footage));
    m_host.ProjectApi().ClearFailures();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(World(suite), nullptr);
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
    EXPECT_EQ(m_host.ProjectApi().OutstandingEffectRefs(), 0);
}

// A frame the requester never gave back is checked in before the next grab, not leaked.
TEST_F(GrabTest, ANewGrabReplacesAFrameStillHeld) {
    const Suite& suite = TheSuite();
    RequestAndIdle(suite, Request(m_footage));
    RequestAndIdle(suite, Request(m_footage));
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 1);
    EXPECT_EQ(suite.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0);
}

}  // namespace
}  // namespace monitortest

// The pass layers of a render through the real plug-in: where "Glimmet Pass" and "Glimmet ID" come from at
// each project depth, the auxiliary-channel path, and that everything fetched goes back to the host after
// every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "ParamPositions.h"
#include "SmartRenderFixture.h"
#include "SurfaceMotions.h"
#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_ChannelSuite.h"
#include "glimmet/TavrinMesh.h"
#include "shell/Tavrin_dispatch.h"

namespace render_test {
namespace {

using tavrin::kParamGlimmetId;
using tavrin::kParamGlimmetPass;

class PassInputsTest : public SmartRenderFixture {
  protected:
    void SetUp() override {
        SmartRenderFixture::SetUp();
        std::vector<PF_PixelFloat> uv, id;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                uv.push_back({1.0f, (x + 0.5f) / kLayerWidth, (y + 0.5f) / kLayerHeight, 0.5f});
                id.push_back({1.0f, 0.5f, 0.25f, 1.0f});
            }
        m_uv = &AddFloatLayer("uv", uv, kLayerWidth, kLayerHeight);
        m_id = &AddFloatLayer("id", id, kLayerWidth, kLayerHeight);
        tavrin::TavrinGlimmetSampleData sample;
        sample.alpha = sample.strength = 1.0f, sample.operation = 1;
        sample.refX = sample.refY = sample.refZ = 0.5f, sample.radius = 0.01f;
        sample.radiusSquared = sample.radius * sample.radius, sample.meshGroup = 1;
        ShowGlimmetPaint(AddGlimmetPaint({sample}));
    }

    static bool Has(const Rendered& r, A_long id) {
        return std::find(r.checkoutIds.begin(), r.checkoutIds.end(), id) != r.checkoutIds.end();
    }
    static aehost::SmartRenderSession::Settings AtDepth(AEGP_WorldType depth) {
        aehost::SmartRenderSession::Settings settings;
        settings.depth = depth;
        return settings;
    }

    aehost::Layer* m_uv = nullptr;
    aehost::Layer* m_id = nullptr;
};

// Passes of other layers are checked out through the smart-render pair in a float project and rendered as
// items at float in 8- and 16-bit projects; an empty "Glimmet Pass" fetches nothing of another layer.
TEST_F(PassInputsTest, WhereThePassesComeFromAtEachDepth) {
    struct Case {
        const char* name;
        AEGP_WorldType depth;
        bool passesChosen;
        bool checkedOut;
    };
    const Case cases[] = {{"float, passes chosen", AEGP_WorldType_32, true, true},
                          {"16-bit, passes chosen", AEGP_WorldType_16, true, false},
                          {"8-bit, passes chosen", AEGP_WorldType_8, true, false},
                          {"float, no pass chosen", AEGP_WorldType_32, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParam(kParamGlimmetPass, c.passesChosen ? m_uv->id : 0);
        SetParam(kParamGlimmetId, c.passesChosen ? m_id->id : 0);
        const Rendered r = Render(0, AtDepth(c.depth));
        EXPECT_EQ(r.preRender, PF_Err_NONE);
        EXPECT_EQ(r.render, PF_Err_NONE);
        EXPECT_EQ(Has(r, 2000), c.checkedOut);
        EXPECT_EQ(Has(r, 3000), c.checkedOut);
        EXPECT_FALSE(Has(r, 4000)) << "no live layer chosen";
    }
}

// A layer that carries an unclamped-colour channel gives its UV pass through the channel suite, read from
// the chosen layer; without the channel suite the pass is still fetched, by checkout.
TEST_F(PassInputsTest, TheChannelPathAndAHostWithoutIt) {
    m_uv->auxChannels[PF_ChannelType_UNCLAMPED_COLOR] = m_uv->source;
    SetParam(kParamGlimmetPass, m_uv->id);
    Rendered r = Render(0, AtDepth(AEGP_WorldType_32));
    EXPECT_EQ(r.render, PF_Err_NONE);
    EXPECT_FALSE(Has(r, 2000)) << "read through the chosen layer's channel";

    m_host.Suites().Withdraw<PF_ChannelSuite1>();
    r = Render(0, AtDepth(AEGP_WorldType_32));
    m_host.Suites().Restore<PF_ChannelSuite1>();
    EXPECT_EQ(r.render, PF_Err_NONE);
    EXPECT_TRUE(Has(r, 2000)) << "the UV pass is fetched without the channel suite";
}

// Every checkout, frame receipt and world goes back after each injected failure (the fixture checks the
// pixels, channels, receipts and render options of every render; the worlds are counted here).
TEST_F(PassInputsTest, EverythingFetchedIsGivenBackAfterEachFailure) {
    SetParam(kParamGlimmetPass, m_uv->id);
    SetParam(kParamGlimmetId, m_id->id);
    struct Case {
        const char* name;
        AEGP_WorldType depth;
        A_long failingPixels;
        const char* withdrawn;
        A_long version;
    };
    const Case cases[] = {
        {"the ID pass's pixels", AEGP_WorldType_32, 3000, nullptr, 0},
        {"the UV pass's pixels", AEGP_WorldType_32, 2000, nullptr, 0},
        {"the key-out after the UV pass was checked out", AEGP_WorldType_32, -1, "AEGP Iterate Suite", 1},
        {"the item render", AEGP_WorldType_8, -1, AEGP_RenderSuite2::kName, AEGP_RenderSuite2::kVersion},
        {"the key-out after the item render", AEGP_WorldType_16, -1, "AEGP Iterate Suite", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aehost::SmartRenderSession::Settings settings = AtDepth(c.depth);
        settings.failingPixels = c.failingPixels;
        if (c.withdrawn != nullptr) m_host.Suites().Withdraw(c.withdrawn, c.version);
        const Rendered r = Render(0, settings);
        if (c.withdrawn != nullptr) m_host.Suites().Restore(c.withdrawn, c.version);
        EXPECT_NE(r.render, PF_Err_NONE);
        EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0) << "a failed render keeps no preview either";
    }
    EXPECT_EQ(Render(0, AtDepth(AEGP_WorldType_32)).render, PF_Err_NONE) << "a later render succeeds";
}

// Glimmet paint laid on a 2 x 2 block of a surface at frame 0 follows the surface: a UV pass that shows the
// surface moved shows the block moved with it; an ID pass that names another object shows nothing.
class GlimmetRenderTest : public SmartRenderFixture {
  protected:
    static constexpr int kShift = 3;
    static constexpr PF_PixelFloat kObject{1.0f, 0.5f, 0.25f, 1.0f};

    // The surface point at layer pixel (x, y) of frame 0: exact binary fractions.
    static PF_PixelFloat Surface(int x, int y) { return {1.0f, (x + 0.5f) / 16, (y + 0.5f) / 16, 0.5f}; }

    void SetUp() override {
        SmartRenderFixture::SetUp();
        std::vector<PF_PixelFloat> still, moved, id(size_t(kLayerWidth) * kLayerHeight, kObject), other = id;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                still.push_back(Surface(x, y));
                moved.push_back(x >= kShift ? Surface(x - kShift, y) : PF_PixelFloat{1, 0, 0, 0});
            }
        for (PF_PixelFloat& p : other) p.red += 1.0f / 255;
        m_still = AddFloatLayer("still", still, kLayerWidth, kLayerHeight).id;
        m_moved = AddFloatLayer("moved", moved, kLayerWidth, kLayerHeight).id;
        m_id = AddFloatLayer("id", id, kLayerWidth, kLayerHeight).id;
        m_otherId = AddFloatLayer("other", other, kLayerWidth, kLayerHeight).id;
        ShowGlimmetPaint(AddGlimmetPaint(Block(1)));
        SetParam(tavrin::kParamPaintOnTransparent, 1);
        SetParam(tavrin::kParamRenderGlue, 1);
        SetParam(tavrin::kParamEdgeAntiAliasing, 1);
    }

    // Paint of one operation on the 2 x 2 block of cells (4..5, 3..4) of object kObject, or laid where no ID
    // pass named an object; on every cell of the layer when `everywhere`.
    static std::vector<tavrin::TavrinGlimmetSampleData> Block(int32_t operation, bool onObject = true,
                                                              bool everywhere = false) {
        std::vector<tavrin::TavrinGlimmetSampleData> block;
        const int top = everywhere ? 0 : 3, bottom = everywhere ? kLayerHeight - 1 : 4;
        const int left = everywhere ? 0 : 4, right = everywhere ? kLayerWidth - 1 : 5;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                tavrin::TavrinGlimmetSampleData s;
                s.red = 1.0f, s.green = 0.5f, s.blue = 0.0f, s.alpha = s.strength = 1.0f;
                s.operation = operation;
                s.cellX = int16_t(x), s.cellY = int16_t(y);
                const PF_PixelFloat p = Surface(x, y);
                s.refX = p.red, s.refY = p.green, s.refZ = p.blue;
                s.radius = 0.05f, s.radiusSquared = s.radius * s.radius, s.meshGroup = 1;
                if (onObject) {
                    s.materialId.flag = 1;
                    s.materialId.red = kObject.red, s.materialId.green = kObject.green,
                    s.materialId.blue = kObject.blue;
                    s.idAlpha = 1.0f;
                }
                block.push_back(s);
            }
        return block;
    }

    Rendered RenderThrough(AEGP_LayerIDVal uv, AEGP_LayerIDVal id, AEGP_WorldType depth,
                           A_long downsample = 1) {
        SetParam(kParamGlimmetPass, uv);
        SetParam(kParamGlimmetId, id);
        aehost::SmartRenderSession::Settings settings;
        settings.depth = depth;
        settings.downsample = downsample;
        Rendered r = Render(0, settings);
        EXPECT_EQ(r.render, PF_Err_NONE);
        return r;
    }

    AEGP_LayerIDVal m_still = 0, m_moved = 0, m_id = 0, m_otherId = 0;
};

TEST_F(GlimmetRenderTest, PaintFollowsTheSurface) {
    for (AEGP_WorldType depth : {AEGP_WorldType_32, AEGP_WorldType_16, AEGP_WorldType_8}) {
        SCOPED_TRACE(depth);
        const Rendered still = RenderThrough(m_still, m_id, depth);
        ASSERT_EQ(still.width, kLayerWidth);
        for (int y = 3; y <= 4; ++y)
            for (int x = 4; x <= 5; ++x) {
                EXPECT_GT(still.At(x, y).alpha, 0.9f) << x << "," << y;
                EXPECT_NEAR(still.At(x, y).red, 1.0f, 0.01f);
                EXPECT_NEAR(still.At(x, y).green, 0.5f, 0.01f);
            }
        for (int y = 0; y < kLayerHeight; ++y) {
            EXPECT_EQ(still.At(1, y).alpha, 0.0f) << "far from the block";
            EXPECT_EQ(still.At(8, y).alpha, 0.0f);
        }
        const Rendered moved = RenderThrough(m_moved, m_id, depth);
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                const PF_PixelFloat& p = moved.At(x, y);
                const PF_PixelFloat want = x >= kShift ? still.At(x - kShift, y) : PF_PixelFloat{};
                EXPECT_NEAR(p.alpha, want.alpha, 1e-6f) << x << "," << y;
                if (want.alpha > 0) {
                    EXPECT_NEAR(p.red, want.red, 1e-6f) << x << "," << y;
                }
            }
        const Rendered otherObject = RenderThrough(m_still, m_otherId, depth);
        for (const PF_PixelFloat& p : otherObject.pixels) EXPECT_EQ(p.alpha, 0.0f) << "an ID off by 1/255";
    }
}

// Paint at a mesh's rim: five cells whose fans at the border reach past the samples themselves. A pixel
// showing a point on such a fan, beyond every sample's sphere, shows the paint.
TEST_F(GlimmetRenderTest, PaintOnTheFanAtAMeshsRimShows) {
    std::vector<tavrin::TavrinGlimmetSampleData> rim;
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}) {
        tavrin::TavrinGlimmetSampleData s;
        s.red = 1.0f, s.alpha = s.strength = 1.0f, s.operation = 1, s.meshGroup = 1;
        s.cellX = int16_t(x), s.cellY = int16_t(y);
        s.refX = 0.3f + 0.01f * float(x), s.refY = 0.3f + 0.01f * float(y), s.refZ = 0.5f;
        s.radius = x == 0 && y == 1 ? 0.002f : 0.008f, s.radiusSquared = s.radius * s.radius;
        rim.push_back(s);
    }
    ShowGlimmetPaint(AddGlimmetPaint(rim));
    // Only pixel (6, 4) shows the surface: at the point on the fan right of cell (2, 0).
    std::vector<PF_PixelFloat> uv(size_t(kLayerWidth) * kLayerHeight, PF_PixelFloat{0, 0, 0, 0});
    uv[size_t(4) * kLayerWidth + 6] = {1.0f, 0.329f, 0.31f, 0.5f};
    const Rendered r =
        RenderThrough(AddFloatLayer("rim", uv, kLayerWidth, kLayerHeight).id, 0, AEGP_WorldType_32);
    EXPECT_GT(r.At(6, 4).alpha, 0.1f);
    EXPECT_NEAR(r.At(6, 4).red, 1.0f, 1e-6f);
    EXPECT_EQ(r.At(5, 4).alpha, 0.0f) << "a pixel showing no surface";
}

// A stroke on a layer larger than UHD (its cells span 4096 x 2160), seen at under half its size: the
// checkered cells are read from the resolution levels, their mean, not the full-size cells, which shimmer.
TEST_F(GlimmetRenderTest, PaintSeenSmallerThanPaintedAboveUHDReadsTheLevels) {
    std::vector<tavrin::TavrinGlimmetSampleData> band;
    const auto cell = [](int x, int y) {
        tavrin::TavrinGlimmetSampleData s;
        s.red = (x + y) % 2 == 0 ? 0.2f : 0.8f, s.alpha = s.strength = 1.0f, s.operation = 1;
        s.meshGroup = 1, s.cellX = int16_t(x), s.cellY = int16_t(y);
        s.refX = 0.3f + 0.0001f * float(x), s.refY = 0.3f + 0.0001f * float(y), s.refZ = 0.5f;
        s.radius = 0.00015f, s.radiusSquared = s.radius * s.radius;
        return s;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 256; ++x) band.push_back(cell(x, y));
    band.push_back(cell(4095, 2159));  // the stroke's far end: the map spans the whole layer
    ShowGlimmetPaint(AddGlimmetPaint(band));
    // Four cells a pixel each way.
    std::vector<PF_PixelFloat> uv;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x)
            uv.push_back({1.0f, 0.3f + 0.0001f * float(40 + 4 * x), 0.3f + 0.0001f * float(8 + 4 * y), 0.5f});
    const Rendered r =
        RenderThrough(AddFloatLayer("far", uv, kLayerWidth, kLayerHeight).id, 0, AEGP_WorldType_32);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x < kLayerWidth - 1; ++x) {
            EXPECT_GT(r.At(x, y).alpha, 0.9f) << x << "," << y;
            EXPECT_NEAR(r.At(x, y).red, 0.5f, 0.01f) << x << "," << y;
        }
}

// Frame 1's passes under each motion of the surface: a pixel showing a point of the painted block shows the
// paint; a pixel showing a point well beyond the paint's reach, no surface, or another object shows nothing.
// Without an ID pass the paint was laid and is found by its UV alone.
TEST_F(GlimmetRenderTest, PaintFollowsTheSurfaceUnderEachMotion) {
    const aehost::testing::PaintedBlock block{4, 3, 2, 2};
    struct Case {
        aehost::testing::SurfaceMotion motion;
        bool idPass;
    };
    std::vector<Case> cases;
    for (const aehost::testing::SurfaceMotion& m : aehost::testing::SurfaceMotions(block, kLayerWidth))
        cases.push_back({m, true});
    cases.push_back({aehost::testing::Translated(kShift, 0, kLayerWidth), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion.name) + (c.idPass ? "" : ", no ID pass"));
        ShowGlimmetPaint(AddGlimmetPaint(Block(1, c.idPass)));
        std::vector<PF_PixelFloat> uv, id;
        for (int y = 0; y < kLayerHeight; ++y)
            for (int x = 0; x < kLayerWidth; ++x) {
                const std::optional<aehost::testing::SurfacePoint> p = c.motion.shows(x, y);
                uv.push_back(p ? PF_PixelFloat{1.0f, float((p->x + 0.5) / 16), float((p->y + 0.5) / 16), 0.5f}
                               : PF_PixelFloat{1, 0, 0, 0});
                PF_PixelFloat object = kObject;
                if (x >= c.motion.otherObjectFrom) object.red += 1.0f / 255;
                id.push_back(object);
            }
        const AEGP_LayerIDVal idLayer = c.idPass ? AddFloatLayer("id", id, kLayerWidth, kLayerHeight).id : 0;
        const Rendered r =
            RenderThrough(AddFloatLayer("uv", uv, kLayerWidth, kLayerHeight).id, idLayer, AEGP_WorldType_32);
        const int painted = aehost::testing::ExpectPaintUnderMotion(
            c.motion, block, kLayerWidth, kLayerHeight, c.idPass, [&](int x, int y) {
                const PF_PixelFloat& got = r.At(x, y);
                return aehost::testing::SeenPaint{got.alpha, got.red, got.green};
            });
        EXPECT_EQ(painted > 0, c.motion.otherObjectFrom > 0);
    }
}

// Live paint takes its colour from "Live Glimmet Layer" at the layer pixel it was laid on, read at the
// render's down-sample; without a live layer it shows nothing.
TEST_F(GlimmetRenderTest, LivePaintShowsTheLiveLayerAtItsCells) {
    ShowGlimmetPaint(AddGlimmetPaint(Block(kLiveLayerOperation)));
    std::vector<PF_PixelFloat> live;
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x) live.push_back({1.0f, x / 16.0f, y / 8.0f, 0.75f});
    const AEGP_LayerIDVal liveLayer = AddFloatLayer("live", live, kLayerWidth, kLayerHeight).id;
    for (const PF_PixelFloat& p : RenderThrough(m_still, m_id, AEGP_WorldType_32).pixels)
        EXPECT_EQ(p.alpha, 0.0f) << "no live layer chosen";
    SetParam(tavrin::kParamLiveGlimmetLayer, liveLayer);
    for (AEGP_WorldType depth : {AEGP_WorldType_32, AEGP_WorldType_8}) {
        SCOPED_TRACE(depth);
        const Rendered r = RenderThrough(m_still, m_id, depth);
        for (int y = 3; y <= 4; ++y)
            for (int x = 4; x <= 5; ++x) {
                EXPECT_GT(r.At(x, y).alpha, 0.9f) << x << "," << y;
                EXPECT_NEAR(r.At(x, y).red, x / 16.0f, 0.01f) << x << "," << y;
                EXPECT_NEAR(r.At(x, y).green, y / 8.0f, 0.01f) << x << "," << y;
                EXPECT_NEAR(r.At(x, y).blue, 0.75f, 0.01f) << x << "," << y;
            }
    }
    // At half size the live layer has half as many pixels: cell (4, 4) lies at its pixel (2, 2).
    const Rendered half = RenderThrough(m_still, m_id, AEGP_WorldType_32, 2);
    ASSERT_EQ(half.width, kLayerWidth / 2);
    EXPECT_GT(half.At(2, 2).alpha, 0.9f);
    EXPECT_NEAR(half.At(2, 2).red, 4 / 16.0f, 1 / 16.0f);
    EXPECT_NEAR(half.At(2, 2).green, 4 / 8.0f, 1 / 8.0f);
}

// Stage 1's rows take their lookup record, and the pool of the samples its lookups produce, from the ones
// rows before them gave back: paint on every row takes no more host memory than paint on two.
TEST_F(GlimmetRenderTest, PaintedRowsTakeNoHostMemoryOfTheirOwn) {
    m_host.Iterate().SetThreadCount(1);
    Rendered last;
    const auto attemptsOfRender = [&] {
        RenderThrough(m_still, m_id, AEGP_WorldType_32);  // builds what the paint needs first
        const long before = m_host.Memory().AllocationAttempts();
        last = RenderThrough(m_still, m_id, AEGP_WorldType_32);
        return m_host.Memory().AllocationAttempts() - before;
    };
    const long twoRows = attemptsOfRender();
    ShowGlimmetPaint(AddGlimmetPaint(Block(1, true, true)));
    EXPECT_EQ(attemptsOfRender(), twoRows);
    for (int y : {0, kLayerHeight - 1})
        EXPECT_NEAR(last.At(1, y).red, 1.0f, 1e-6f) << "row " << y << " painted";
}

// An abort at any poll of the render (the pass key-outs, the three stages, the paint passes) gives every
// checkout, world and dispenser back, and the next render equals one made from scratch.
TEST_F(GlimmetRenderTest, AnAbortedGlimmetRenderGivesEverythingBack) {
    const Rendered reference = RenderThrough(m_moved, m_id, AEGP_WorldType_32);
    for (long poll : {1L, 5L, 12L}) {
        SCOPED_TRACE(poll);
        m_host.Abort().FireOnPoll(poll);
        SetParam(kParamGlimmetPass, m_moved);
        aehost::SmartRenderSession::Settings settings;
        settings.depth = AEGP_WorldType_32;
        const Rendered aborted = Render(0, settings);
        m_host.Abort().FireOnPoll(0);
        EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), aborted.render == PF_Err_NONE ? 1 : 0)
            << "only a finished render keeps its preview";
        const Rendered again = RenderThrough(m_moved, m_id, AEGP_WorldType_32);
        EXPECT_EQ(again.bytes, reference.bytes);
    }
}

// A render the host has no memory for is refused before it starts: the output is never checked out and
// the preview of the last finished render stays (the one world left), unlike a render that fails or is
// aborted once started; the next render is whole.
TEST_F(GlimmetRenderTest, ARenderRefusedForMemoryKeepsTheLastPreview) {
    const Rendered reference = RenderThrough(m_moved, m_id, AEGP_WorldType_32);
    ASSERT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1) << "the finished render's preview";
    m_host.Memory().FailSizesAtOrAbove(kSmartRenderProbeBytes);
    aehost::SmartRenderSession::Settings settings;
    settings.depth = AEGP_WorldType_32;
    const Rendered refused = Render(0, settings);
    m_host.Memory().ClearFailures();
    EXPECT_EQ(refused.render, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(refused.pixels.empty()) << "the output was never checked out";
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1);
    EXPECT_EQ(RenderThrough(m_moved, m_id, AEGP_WorldType_32).bytes, reference.bytes);
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1);
}

// A block the host refuses to grow while the render builds the paint's lookup: the render fails for memory,
// the block stays locked for the list that holds it and is given back once, and the next render is whole.
TEST_F(GlimmetRenderTest, ABlockTheHostCannotGrowStaysLockedAndIsGivenBackOnce) {
    ShowGlimmetPaint(AddGlimmetPaint(Block(1, true, true)));
    m_host.Memory().FailNthResize(1);
    aehost::SmartRenderSession::Settings settings;
    settings.depth = AEGP_WorldType_32;
    SetParam(kParamGlimmetPass, m_still);
    SetParam(kParamGlimmetId, m_id);
    const Rendered refused = Render(0, settings);
    m_host.Memory().ClearFailures();
    EXPECT_EQ(refused.render, PF_Err_OUT_OF_MEMORY) << "pre-render " << refused.preRender;
    const Rendered again = RenderThrough(m_still, m_id, AEGP_WorldType_32);
    for (int y : {0, kLayerHeight - 1}) EXPECT_NEAR(again.At(1, y).red, 1.0f, 1e-6f) << "row " << y;
    for (const std::string& v : m_host.Memory().Violations()) ADD_FAILURE() << v;
}

// The instance keeps the glimmet render's records and stage images between renders: a render made after
// another (one that painted where this one does not, at another size or depth) gives the bytes it gave as
// the instance's first render. One test a case: each starts from a fresh instance.
class KeptFrameTest : public GlimmetRenderTest {
  protected:
    struct Look {
        bool onObject;  ///< the ID pass the paint was laid on, or one a step off (nothing painted)
        A_long downsample;
        AEGP_WorldType depth;
    };
    Rendered RenderLook(const Look& look) {
        return RenderThrough(m_still, look.onObject ? m_id : m_otherId, look.depth, look.downsample);
    }
    void ExpectAlikeAfter(const Look& before, const Look& look) {
        const Rendered first = RenderLook(look);
        RenderLook(before);
        const Rendered again = RenderLook(look);
        EXPECT_EQ(again.width, first.width);
        EXPECT_EQ(again.bytes, first.bytes);
    }
};

TEST_F(KeptFrameTest, NothingPaintedAfterARenderThatPainted) {
    ExpectAlikeAfter({true, 1, AEGP_WorldType_32}, {false, 1, AEGP_WorldType_32});
}
TEST_F(KeptFrameTest, AFullFrameAfterAHalfFrame) {
    ExpectAlikeAfter({true, 2, AEGP_WorldType_32}, {true, 1, AEGP_WorldType_32});
}
TEST_F(KeptFrameTest, AHalfFrameAfterAFullFrame) {
    ExpectAlikeAfter({true, 1, AEGP_WorldType_32}, {false, 2, AEGP_WorldType_32});
}
TEST_F(KeptFrameTest, EightBitsAfterFloat) {
    ExpectAlikeAfter({true, 1, AEGP_WorldType_32}, {false, 1, AEGP_WorldType_8});
}

}  // namespace
}  // namespace render_test

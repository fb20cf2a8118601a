// The pass layers of a render through the real plug-in: where "Glimmet Pass" and "Glimmet ID" come from at
// each project depth, the auxiliary-channel path, and that everything fetched goes back to the host after
// every injected failure.
#include <gtest/gtest.h>

#include <algorithm>

#include "ParamPositions.h"
#include "SmartRenderFixture.h"
#include "ae/AEGP_RenderSuites.h"
#include "ae/AE_ChannelSuite.h"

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

}  // namespace
}  // namespace render_test

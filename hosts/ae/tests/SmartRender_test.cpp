/*
 * Tests a smart render session that drives the pre-render and smart render callbacks for one
 * effect instance. The fixture writes two generated PNG files, imports them as footage layers in
 * one comp, and points parameter 1 of an effect on the second layer at the first layer's id.
 * Pre-render checkouts record each layer's rect and time under a checkout id. The render stage
 * then hands out pixels for the recorded rect at the session's depth and down-sample. TearDown
 * fails the test for each leak the host reports.
 */
#include "aehost/SmartRender.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "aehost/ImageFiles.h"

namespace {

class SmartRenderTest : public ::testing::Test {
  protected:
    // Footage w x h, 8 bits, pixel (x, y) with red 10 x and green 20 y.
    aehost::Item& Footage(const char* name, int w, int h) {
        PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_8, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] = {
                    255, A_u_char(10 * x), A_u_char(20 * y), 0};
        // The fixture's address is part of the name, so two fixtures alive at once write different
        // files.
        const std::string path =
            (std::filesystem::temp_directory_path() /
             (std::string(name) + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".png"))
                .string();
        // An empty result means the write succeeded.
        EXPECT_EQ(aehost::WriteImageFile(path, *world, AEGP_WorldType_8), "");
        m_host.GetWorlds().ReleaseWorld(world);
        aehost::Item& item = m_host.Render().ImportFootage(m_host.GetProject(), path);
        std::filesystem::remove(path);
        return item;
    }
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        aehost::Comp& comp = project.AddComp("comp");
        aehost::Layer& pass = project.AddLayer(comp, &Footage("pass", 4, 4));
        aehost::Layer& layer = project.AddLayer(comp, &Footage("input", 10, 6));
        m_instance = &project.AddEffect(layer, 1, 2);
        // Parameter 1 holds the pass layer's id.
        m_instance->params[1].value = pass.id;
    }
    void TearDown() override {
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    }
    aehost::AeHost m_host;
    aehost::EffectInstance* m_instance = nullptr;
};

TEST_F(SmartRenderTest, CheckoutsHonourTheRequestAndTheDownSample) {
    aehost::SmartRenderSession::Settings settings;
    // The request, left 2, top 1, right 8, bottom 5, is in down-sampled pixels. At down-sample 2
    // the 10 x 6 layer spans 5 x 3, so right clips to 5 and bottom to 3.
    settings.request = {2, 1, 8, 5};
    settings.depth = AEGP_WorldType_32;
    settings.downsample = 2;
    aehost::SmartRenderSession session(m_host, *m_instance, settings);
    PF_PreRenderExtra* pre = session.PreRenderExtra();
    EXPECT_EQ(pre->input->bitdepth, 32);
    PF_CheckoutResult input{}, pass{};
    // Layer index 0 under checkout id 0, at time 3 with step 1 and scale 24.
    ASSERT_EQ(pre->cb->checkout_layer(nullptr, 0, 0, &pre->input->output_request, 3, 1, 24, &input),
              PF_Err_NONE);
    EXPECT_EQ(input.result_rect.left, 2);
    EXPECT_EQ(input.result_rect.top, 1);
    EXPECT_EQ(input.result_rect.right, 5) << "10 pixels at down-sample 2";
    EXPECT_EQ(input.result_rect.bottom, 3);
    ASSERT_EQ(pre->cb->checkout_layer(nullptr, 1, 7, &pre->input->output_request, 5, 1, 24, &pass),
              PF_Err_NONE);
    // At down-sample 2 the 4 x 4 pass layer spans 2 x 2, ending before the request's left edge of
    // 2, so its rect is empty.
    EXPECT_EQ(pass.result_rect.right, 0) << "the 2 x 2 pass lies outside the request";
    // Checkouts are keyed by checkout id, and id 7 recorded time 5.
    EXPECT_EQ(session.Checkouts().at(7).time, 5);
    // The output rect takes the input's rect, which sets the output world's origin and size below.
    pre->output->result_rect = input.result_rect;

    PF_SmartRenderExtra* render = session.RenderExtra();
    PF_EffectWorld* pixels = nullptr;
    ASSERT_EQ(render->cb->checkout_layer_pixels(nullptr, 0, &pixels), PF_Err_NONE);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 3);
    EXPECT_EQ(pixels->origin_x, 2);
    // Three PF_PixelFloat pixels need 48 bytes, and each row is wider than that.
    EXPECT_GT(pixels->rowbytes, 3 * 16);
    const auto* row1 =
        reinterpret_cast<const PF_PixelFloat*>(static_cast<char*>(pixels->data) + pixels->rowbytes);
    // Row 1 is y 2 (origin_y 1) and column 2 is x 4 (origin_x 2). At down-sample 2 that samples
    // source (8, 4): red 10 * 8 = 80 and green 20 * 4 = 80, or 80/255 as float.
    EXPECT_FLOAT_EQ(row1[2].red, 80 / 255.0f) << "output (4, 2) shows source (8, 4)";
    EXPECT_FLOAT_EQ(row1[2].green, 80 / 255.0f);
    PF_EffectWorld* none = pixels;
    // The pass checkout had an empty rect, so the call succeeds and writes null pixels.
    EXPECT_EQ(render->cb->checkout_layer_pixels(nullptr, 7, &none), PF_Err_NONE);
    EXPECT_EQ(none, nullptr);
    // The unknown checkout id 99 is refused and is the session's one violation.
    EXPECT_NE(render->cb->checkout_layer_pixels(nullptr, 99, &none), PF_Err_NONE);
    EXPECT_EQ(session.Violations().size(), 1u);
    PF_EffectWorld* output = nullptr;
    ASSERT_EQ(render->cb->checkout_output(nullptr, &output), PF_Err_NONE);
    EXPECT_EQ(output->width, 3);
    EXPECT_EQ(output->origin_y, 1);
    EXPECT_EQ(render->cb->checkin_layer_pixels(nullptr, 0), PF_Err_NONE);
    // Checkin clears the pixels recorded for that checkout id.
    EXPECT_EQ(session.Checkouts().at(0).pixels, nullptr);
}

TEST_F(SmartRenderTest, TheSessionGivesBackWhatTheEffectLeftCheckedOut) {
    {
        aehost::SmartRenderSession session(m_host, *m_instance, {});
        PF_PreRenderExtra* pre = session.PreRenderExtra();
        PF_CheckoutResult result{};
        ASSERT_EQ(pre->cb->checkout_layer(nullptr, 0, 0, &pre->input->output_request, 0, 1, 1, &result),
                  PF_Err_NONE);
        // Default settings carry an empty request, which covers the whole 10-pixel-wide layer.
        EXPECT_EQ(result.result_rect.right, 10) << "an empty request means the whole layer";
        pre->output->result_rect = result.result_rect;
        PF_EffectWorld* pixels = nullptr;
        ASSERT_EQ(session.RenderExtra()->cb->checkout_layer_pixels(nullptr, 0, &pixels), PF_Err_NONE);
        EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 1);
    }
    // Destroying the session released the world the effect left checked out.
    EXPECT_EQ(m_host.GetWorlds().OutstandingWorlds(), 0);
}

}  // namespace

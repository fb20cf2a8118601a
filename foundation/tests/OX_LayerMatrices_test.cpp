/*
 * Checks the layer and camera matrix functions against the aehost project model. SetUp builds a
 * comp holding a 640x480 footage layer moved by (100, 50, 0) and one effect on it, and m_in points
 * at that effect. Results are compared with the composition's default view when no camera exists,
 * with a camera layer's settings, and with the host's own projection from
 * aehost::LayerToCompProjection. The last test injects host failures and singular matrices to see
 * them reported.
 */
#include "foundation/OX_LayerMatrices.h"

#include <gtest/gtest.h>

#include "aehost/AeHost.h"
#include "aehost/CameraProjection.h"

namespace {

// The first test confirms this moves (10, 20) to (110, 70) when given (100, 50, 0).
A_Matrix4 Moved(double x, double y, double z) {
    return TransformMatrix4x4(0, 0, 0, x, y, z, 1, 1, 1, 0, 0, 0);
}

class LayerMatricesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        m_comp = &project.AddComp("comp");
        m_source = &project.AddFootage("plate");
        m_source->width = 640, m_source->height = 480;
        m_layer = &project.AddLayer(*m_comp, m_source);
        // With this offset a layer point (10, 20) is expected at (110, 70) in the comp.
        m_layer->toWorld = Moved(100, 50, 0);
        aehost::EffectInstance& effect = project.AddEffect(*m_layer, 1, 1);
        // The functions under test find the layer and comp through this effect reference and reach
        // the suites through pica_basicP.
        m_in.effect_ref = aehost::ProjectSuites::EffectRefFor(effect);
        m_in.pica_basicP = m_host.Basic();
        m_in.time_scale = 24;
    }
    void TearDown() override {
        for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    }
    // The headless host takes the model layer's address as the handle.
    AEGP_LayerH Layer() { return reinterpret_cast<AEGP_LayerH>(m_layer); }
    aehost::Layer& AddCamera(const A_Matrix4& toWorld) {
        // A camera layer has no footage source, so nullptr is passed.
        aehost::Layer& camera = m_host.GetProject().AddLayer(*m_comp, nullptr);
        camera.objectType = aehost::kCameraLayerObjectType;
        camera.toWorld = toWorld;
        return camera;
    }

    aehost::AeHost m_host;
    aehost::Comp* m_comp = nullptr;
    aehost::Item* m_source = nullptr;
    aehost::Layer* m_layer = nullptr;
    PF_InData m_in{};
};

TEST_F(LayerMatricesTest, WithoutACameraTheCompositionsDefaultViewApplies) {
    OX_CameraData camera;
    ASSERT_EQ(OX_GetCameraData(&m_in, camera), PF_Err_NONE);
    // With no camera layer, the default view sits at (960, 540, -2666.67) and its distance is the
    // same 2666.67.
    EXPECT_EQ(camera.matrix.mat[3][0], 960.0);
    EXPECT_EQ(camera.matrix.mat[3][1], 540.0);
    EXPECT_FLOAT_EQ(camera.matrix.mat[3][2], -2666.67);
    EXPECT_FLOAT_EQ(camera.distance, 2666.67f);
    EXPECT_FALSE(camera.orthographic);
    for (bool threeD : {false, true}) {
        m_layer->threeD = threeD;
        LayerUtilityMatrices m;
        // Zoom 1 and offset (0, 0) make view coordinates equal comp coordinates.
        ASSERT_EQ(GetLayerUtilityMatrices(m, &m_in, Layer(), 1, 0, 0, nullptr), PF_Err_NONE);
        EXPECT_EQ(m.is3D, threeD);
        const OX_PointTemplate<float> p = m.LayerToComp({10, 20});
        EXPECT_NEAR(p.x, 110, 1e-3);
        EXPECT_NEAR(p.y, 70, 1e-3);
        const OX_PointTemplate<float> back = m.CompToLayer(p);
        EXPECT_NEAR(back.x, 10, 1e-2);
        EXPECT_NEAR(back.y, 20, 1e-2);
    }
}

TEST_F(LayerMatricesTest, TheTopmostCameraLayerIsRead) {
    aehost::Layer& camera = AddCamera(Moved(900, 500, -1500));
    camera.orthographic = true;
    camera.cameraZoom = 1500;
    OX_CameraData data;
    ASSERT_EQ(OX_GetCameraData(&m_in, Layer(), data), PF_Err_NONE);
    EXPECT_TRUE(data.orthographic);
    EXPECT_EQ(data.matrix.mat[3][0], 900.0);
    // A camera layer's zoom becomes the distance, while defaultDistance keeps the composition's
    // value.
    EXPECT_FLOAT_EQ(data.distance, 1500);
    EXPECT_FLOAT_EQ(data.defaultDistance, 2666.67f);
    EXPECT_FLOAT_EQ(data.width, 1920);
}

TEST_F(LayerMatricesTest, TheEffectWindowMatrixOfTheDefaultCameraIsTheCompositionPlacement) {
    A_Matrix4 m;
    float distance = 0;
    ASSERT_TRUE(GetEffectLayerToWindowMatrix(&m_in, m, &distance));
    EXPECT_FLOAT_EQ(distance, 2666.67f);
    OX_PointTemplate<float> p{10, 20};
    Transform2DPoint4x4(&p, &m, &p);
    EXPECT_NEAR(p.x, 110, 1e-3);
    EXPECT_NEAR(p.y, 70, 1e-3);
    // The inverse exists here because the layer is only moved.
    ASSERT_TRUE(GetEffectWindowToLayerMatrix(&m_in, m));
}

// What the plug-in computes from the host's camera suites is where the host's composition shows the layer.
TEST_F(LayerMatricesTest, AThreeDLayersMappingsAreTheHostsProjection) {
    m_layer->threeD = true;
    m_layer->toWorld = TransformMatrix4x4(320, 240, 0, 900, 500, 100, 1.5, 1.5, 1.5, 20, 35, 10);
    aehost::Layer& camera = AddCamera(TransformMatrix4x4(0, 0, 0, 1000, 560, -900, 1, 1, 1, -4, 6, 3));
    // Zoom 0 and 1200 are tried in perspective, and 1200 orthographic.
    for (const auto& [zoom, orthographic] : {std::pair{0.0, false}, {1200.0, false}, {1200.0, true}}) {
        camera.cameraZoom = zoom;
        camera.orthographic = orthographic;
        LayerUtilityMatrices m;
        // Zoom 0.5 and offset (7, 9): for example, a comp point (100, 40) is expected at view (57,
        // 29).
        ASSERT_EQ(GetLayerUtilityMatrices(m, &m_in, Layer(), 0.5f, 7, 9, nullptr), PF_Err_NONE);
        PF_FloatMatrix host;
        ASSERT_TRUE(aehost::LayerToCompProjection(*m_layer, host));
        for (const OX_PointTemplate<float> p :
             {OX_PointTemplate<float>{0, 0}, {640, 0}, {13, 470}, {300, 200}}) {
            double x = p.x, y = p.y;
            ASSERT_TRUE(aehost::ProjectPoint(host, x, y));
            const OX_PointTemplate<float> comp = m.LayerToComp(p), view = m.LayerToView(p);
            EXPECT_NEAR(comp.x, x, 1e-2) << zoom << (orthographic ? " orthographic" : "");
            EXPECT_NEAR(comp.y, y, 1e-2) << zoom;
            EXPECT_NEAR(view.x, x * 0.5 + 7, 1e-2) << "the view: composition times zoom plus offset";
            EXPECT_NEAR(view.y, y * 0.5 + 9, 1e-2);
            const OX_PointTemplate<float> back = m.ViewToLayer(view);
            // The round trip through the view gets a looser tolerance than the forward checks.
            EXPECT_NEAR(back.x, p.x, 0.05);
            EXPECT_NEAR(back.y, p.y, 0.05);
        }
    }
}

TEST_F(LayerMatricesTest, SingularMatricesAndHostFailuresAreReported) {
    // Scale x is 0, so the layer matrix has no inverse.
    m_layer->toWorld = TransformMatrix4x4(0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0);
    A_Matrix4 m = IdentityMatrix4x4();
    EXPECT_FALSE(GetEffectWindowToLayerMatrix(&m_in, m)) << "a layer scaled to nothing has no inverse";
    OX_CameraData camera;
    ASSERT_EQ(OX_GetCameraData(&m_in, camera), PF_Err_NONE);
    EXPECT_FALSE(OX_GetCompToLayerMatrix(camera, Layer(), nullptr, m_host.Basic(), m));
    // Every later call to AEGP_GetEffectCameraMatrix fails with out of memory.
    m_host.ProjectApi().FailFunction("AEGP_GetEffectCameraMatrix", PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(GetEffectLayerToWindowMatrix(&m_in, m));
    AddCamera(Moved(0, 0, -100));
    // Once a camera layer exists, OX_GetCameraData passes the injected error on unchanged.
    EXPECT_EQ(OX_GetCameraData(&m_in, camera), PF_Err_OUT_OF_MEMORY);
}

}  // namespace

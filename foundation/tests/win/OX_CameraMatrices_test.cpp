/*
 * Checks the matrices that map a layer's points to the composition and to the zoomed, scrolled
 * view through a camera. LayerUtilityMatrices::Build takes a camera, a layer's geometry, a zoom
 * and a view offset, and sets the forward and inverse mappings together with an invertible flag.
 * When the layer cannot be inverted, the inverse mapping returns points unchanged.
 * OX_GetLayerPerspectiveMatrix combines camera and layer, and on failure it leaves its output
 * unwritten.
 */
#include "foundation/OX_CameraMatrices.h"

#include <gtest/gtest.h>

namespace {

// Composition size and the camera distance given to the default camera.
constexpr double kW = 1920, kH = 1080, kDistance = 2666.67;

A_Matrix4 Moved(double x, double y, double z) {
    // Moves by (x, y, z) with unit scale and no rotation.
    return TransformMatrix4x4(0, 0, 0, x, y, z, 1, 1, 1, 0, 0, 0);
}

OX_LayerGeometry Layer(const A_Matrix4& toWorld, bool is3D) {
    OX_LayerGeometry g;
    g.layerToWorld = toWorld;
    // A 640 × 480 source inside a 1920 × 1080 composition.
    g.compWidth = kW, g.compHeight = kH, g.sourceWidth = 640, g.sourceHeight = 480;
    g.is3D = is3D;
    return g;
}

void ExpectPoint(const OX_PointTemplate<float>& got, float x, float y, float tolerance) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

TEST(CameraMatrices, TheDefaultCameraMapsAFlatLayerAsItsOwnMatrix) {
    const OX_CameraData camera = OX_DefaultCameraData(kW, kH, kDistance);
    // The default camera stands at the composition's horizontal centre, kDistance towards negative
    // z.
    EXPECT_EQ(camera.matrix.mat[3][0], kW / 2);
    EXPECT_EQ(camera.matrix.mat[3][2], -kDistance);
    EXPECT_NEAR(camera.fov, CalcFov(kDistance, kH), 1e-6);
    LayerUtilityMatrices m;
    m.Build(camera, Layer(Moved(100, 50, 0), true), 1, 0, 0);
    ASSERT_TRUE(m.invertible);
    // A layer at depth 0 facing the default camera is seen at its own size, so (10, 20) moves by
    // (100, 50) to (110, 70).
    ExpectPoint(m.LayerToComp({10, 20}), 110, 70, 1e-3f);
    // Zoom 1 at no offset: the view is the composition.
    ExpectPoint(m.LayerToView({10, 20}), 110, 70, 1e-3f);
}

TEST(CameraMatrices, ThreeDimensionalViewMappingsRoundTrip) {
    const OX_CameraData camera = OX_DefaultCameraData(kW, kH, kDistance);
    const A_Matrix4 turned = TransformMatrix4x4(320, 240, 0, 800, 400, 300, 1.5, 1.5, 1, 20, 35, 10);
    LayerUtilityMatrices m;
    m.Build(camera, Layer(turned, true), 0.5f, 30, -12);
    ASSERT_TRUE(m.invertible);
    for (OX_PointTemplate<float> p : {OX_PointTemplate<float>{0, 0}, {640, 0}, {17, 400}, {320, 240}}) {
        // At half zoom and with an offset, each mapping followed by its inverse returns the point
        // to within 0.05.
        ExpectPoint(m.ViewToLayer(m.LayerToView(p)), p.x, p.y, 0.05f);
        ExpectPoint(m.CompToLayer(m.LayerToComp(p)), p.x, p.y, 0.05f);
    }
}

TEST(CameraMatrices, OnlyThreeDimensionalLayersTakeTheViewOffset) {
    const OX_CameraData camera = OX_DefaultCameraData(kW, kH, kDistance);
    LayerUtilityMatrices flat, deep;
    flat.Build(camera, Layer(Moved(100, 50, 0), false), 2, 30, 40);
    deep.Build(camera, Layer(Moved(100, 50, 0), true), 2, 30, 40);
    // The flat layer scales about the origin and ignores the offset: (110, 70) × 2 = (220, 140).
    ExpectPoint(flat.LayerToView({10, 20}), 220, 140, 1e-3f);
    // About the composition centre: (110 - 960) * 2 + 960 * 2 + 30.
    ExpectPoint(deep.LayerToView({10, 20}), 250, 180, 1e-2f);
    ExpectPoint(flat.ViewToLayer({220, 140}), 10, 20, 1e-3f);
}

TEST(CameraMatrices, ALayerScaledToNothingIsReportedNotInverted) {
    const OX_CameraData camera = OX_DefaultCameraData(kW, kH, kDistance);
    const A_Matrix4 flattened = TransformMatrix4x4(0, 0, 0, 5, 5, 0, 0, 1, 1, 0, 0, 0);
    for (bool is3D : {false, true}) {
        LayerUtilityMatrices m;
        m.Build(camera, Layer(flattened, is3D), 1, 0, 0);
        // A zero x scale flattens the layer, in 2D and 3D alike.
        EXPECT_FALSE(m.invertible) << is3D;
        ExpectPoint(m.CompToLayer({7, 9}), 7, 9, 0);
    }
    OX_CameraData broken = camera;
    // An all-zero camera matrix cannot be inverted, so the call fails and out keeps the identity,
    // whose translation is 0.
    broken.matrix = TransformMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    A_Matrix4 out = IdentityMatrix4x4();
    EXPECT_FALSE(OX_GetLayerPerspectiveMatrix(broken, Moved(1, 2, 0), out));
    EXPECT_EQ(out.mat[3][0], 0.0) << "left untouched";
}

TEST(CameraMatrices, AnOrthographicCameraSkipsThePerspective) {
    OX_CameraData camera = OX_DefaultCameraData(kW, kH, kDistance);
    camera.orthographic = true;
    A_Matrix4 m;
    ASSERT_TRUE(OX_GetLayerPerspectiveMatrix(camera, Moved(0, 0, 500), m));
    // An orthographic camera gives no perspective weight, so w stays 1 even at depth 500.
    EXPECT_EQ(m.mat[2][3], 0.0);
    EXPECT_EQ(m.mat[3][3], 1.0) << "no weight from depth";
}

}  // namespace

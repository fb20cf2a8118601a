/*
 * Builds the matrices that carry points between a layer's own pixels, the composition and the
 * zoomed view, in both 2D and 3D. For a 3D layer, the camera's inverse, a distance-based scale and
 * a perspective matrix are chained onto the layer's world matrix. The reverse mappings come from
 * corner-pinning the layer's mapped corners and inverting the result. LayerUtilityMatrices::Build
 * fills all the matrices once, and its four mapping methods then pick the 2D or 3D set.
 */
#include "foundation/OX_CameraMatrices.h"

#include <cmath>

#include "foundation/Cornerpin.h"

namespace {

A_Matrix4 Translation(double x, double y, double z) {
    A_Matrix4 m = IdentityMatrix4x4();
    // The translation goes in the fourth row, mat[3].
    m.mat[3][0] = x, m.mat[3][1] = y, m.mat[3][2] = z;
    return m;
}

A_Matrix4 Product(const A_Matrix4& a, const A_Matrix4& b) {
    A_Matrix4 out;
    MultiplyMatrix4(&a, &b, &out);
    return out;
}

OX_PointTemplate<float> Map4(const A_Matrix4& m, const OX_PointTemplate<float>& p) {
    OX_PointTemplate<float> out;
    Transform2DPoint4x4(&p, &m, &out);
    return out;
}

OX_PointTemplate<float> Map3(const OX_Matrix3x3& m, const OX_PointTemplate<float>& p) {
    OX_PointTemplate<float> out;
    TransformPoint3x3(p, m, out);
    return out;
}

}  // namespace

double CalcFov(double focalLength, double filmSize) {
    // Gives the full angle in radians from half the film size over the focal length: a focal
    // length equal to half the film size gives 2·atan(1) = π/2.
    return 2.0 * std::atan(filmSize * 0.5 / focalLength);
}

OX_CameraData OX_DefaultCameraData(double compWidth, double compHeight, double defaultDistance) {
    OX_CameraData camera;
    // The camera sits over the comp's centre, defaultDistance back along z. Its field of view uses
    // defaultDistance as the focal length and the comp height as the film size.
    camera.matrix = Translation(compWidth * 0.5, compHeight * 0.5, -defaultDistance);
    camera.width = float(compWidth), camera.height = float(compHeight);
    camera.distance = camera.defaultDistance = float(defaultDistance);
    camera.fov = float(CalcFov(defaultDistance, compHeight));
    return camera;
}

bool OX_GetLayerPerspectiveMatrix(const OX_CameraData& camera, const A_Matrix4& layerToWorld,
                                  A_Matrix4& out) {
    A_Matrix4 inverse;
    // Fails only when the camera matrix has no inverse.
    if (!InverseMatrix4(&camera.matrix, &inverse)) return false;
    A_Matrix4 m = Product(Product(layerToWorld, inverse), Translation(0, 0, -camera.defaultDistance));
    if (!camera.orthographic) {
        // Scales by the ratio of the current distance to the default one; at the default distance
        // k is 1 and the scale changes nothing. Orthographic cameras skip this step and the
        // perspective step.
        const double k = double(camera.distance) / double(camera.defaultDistance);
        m = Product(Product(m, TransformMatrix4x4(0, 0, 0, 0, 0, 0, k, k, k, 0, 0, 0)),
                    CreatePerspectiveMatrix(camera.distance));
    }
    out = m;
    return true;
}

A_Matrix4 OX_ViewPlacementMatrix(double compWidth, double compHeight, double zoom, double x, double y) {
    return TransformMatrix4x4(0, 0, 0, x + compWidth * zoom * 0.5, y + compHeight * zoom * 0.5, 0, zoom, zoom,
                              zoom, 0, 0, 0);
}

bool OX_InvertPerspectiveMatrix(const A_Matrix4& M, float w, float h, A_Matrix4& out) {
    const OX_PointTemplate<float> corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    OX_PointTemplate<float> mapped[4];
    // Corners run top-left, top-right, bottom-left, bottom-right, the order in which
    // CornerpinToMatrix4 receives them.
    for (int i = 0; i < 4; ++i) mapped[i] = Map4(M, corners[i]);
    const double size[2] = {w, h};
    A_Matrix4 pin;
    CornerpinToMatrix4(&pin.mat[0][0], size, mapped[0].x, mapped[0].y, mapped[1].x, mapped[1].y, mapped[2].x,
                       mapped[2].y, mapped[3].x, mapped[3].y);
    // A pin matrix with any non-finite entry is refused before inversion.
    for (const auto& row : pin.mat)
        for (double e : row)
            if (!std::isfinite(e)) return false;
    return InverseMatrix4(&pin, &out);
}

void LayerUtilityMatrices::Build(const OX_CameraData& camera, const OX_LayerGeometry& layer, float zoom,
                                 float x, float y) {
    is3D = layer.is3D;
    // A 2D layer uses 3×3 matrices, and its view matrix adds only the zoom scale.
    if (!is3D) {
        AEMatrix4x4ToOXMatrix3x3(layer.layerToWorld, layerToComp2D);
        layerToView2D = layerToComp2D;
        const OX_Matrix3x3 z{{{zoom, 0, 0}, {0, zoom, 0}, {0, 0, 1}}};
        ConcatMatrix3x3(&z, &layerToView2D);
        invertible =
            InverseMatrix3x3(layerToComp2D, compToLayer2D) && InverseMatrix3x3(layerToView2D, viewToLayer2D);
        return;
    }
    A_Matrix4 perspective;
    // Cleared first so that an early return leaves the 3D mapping reported as not invertible.
    invertible = false;
    if (!OX_GetLayerPerspectiveMatrix(camera, layer.layerToWorld, perspective)) return;
    layerToComp3D = Product(perspective, Translation(layer.compWidth * 0.5, layer.compHeight * 0.5, 0));
    layerToView3D =
        Product(perspective, OX_ViewPlacementMatrix(layer.compWidth, layer.compHeight, zoom, x, y));
    const float w = float(layer.sourceWidth), h = float(layer.sourceHeight);
    invertible = OX_InvertPerspectiveMatrix(layerToComp3D, w, h, compToLayer3D) &&
                 OX_InvertPerspectiveMatrix(layerToView3D, w, h, viewToLayer3D);
}

OX_PointTemplate<float> LayerUtilityMatrices::LayerToComp(const OX_PointTemplate<float>& p) const {
    return is3D ? Map4(layerToComp3D, p) : Map3(layerToComp2D, p);
}

OX_PointTemplate<float> LayerUtilityMatrices::LayerToView(const OX_PointTemplate<float>& p) const {
    return is3D ? Map4(layerToView3D, p) : Map3(layerToView2D, p);
}

OX_PointTemplate<float> LayerUtilityMatrices::CompToLayer(const OX_PointTemplate<float>& p) const {
    // Without inverses, the point comes back unchanged.
    if (!invertible) return p;
    return is3D ? Map4(compToLayer3D, p) : Map3(compToLayer2D, p);
}

OX_PointTemplate<float> LayerUtilityMatrices::ViewToLayer(const OX_PointTemplate<float>& p) const {
    if (!invertible) return p;
    return is3D ? Map4(viewToLayer3D, p) : Map3(viewToLayer2D, p);
}

// Camera and layer matrices: the mappings between a layer's pixels, the composition and the composition
// window (the view: composition pixels scaled by a zoom and shifted by an offset), for 2D layers and for
// 3D layers seen through the composition's camera. Conventions of OX_Matrix.h (row vectors, A . B applies
// A first). The builders here are pure; OX_LayerMatrices.h reads what they need from the host.
#pragma once

#include "foundation/HostTypes.h"
#include "foundation/OX_Matrix.h"

/// The camera that looks at a layer.
struct OX_CameraData {
    A_Matrix4 matrix;  ///< the camera in world space
    float fov = 0;     ///< radians: 2 atan(height / 2 / distance)
    float width = 0;   ///< the image plane
    float height = 0;
    float distance = 0;         ///< to the image plane
    float defaultDistance = 0;  ///< the composition's default camera distance
    bool orthographic = false;
};

/// 2 atan(film size / 2 / focal length).
double CalcFov(double focalLength, double filmSize);

/// The composition's default camera when no camera layer is active: identity moved to
/// (width / 2, height / 2, -default distance), looking at a plane of the composition's size.
OX_CameraData OX_DefaultCameraData(double compWidth, double compHeight, double defaultDistance);

/// The layer's points (layer-to-world L) relative to the composition centre after the camera's
/// projection: L . C^-1 . T(0, 0, -default distance), then (unless orthographic) . S(k) . P(distance)
/// with k = distance / default distance. A singular camera matrix yields false (out untouched).
bool OX_GetLayerPerspectiveMatrix(const OX_CameraData& camera, const A_Matrix4& layerToWorld, A_Matrix4& out);

/// The view placement: scale by zoom, then shift by (x + W zoom / 2, y + H zoom / 2).
A_Matrix4 OX_ViewPlacementMatrix(double compWidth, double compHeight, double zoom, double x, double y);

/// The inverse of the corner pin that maps the w x h rectangle onto the images of its corners under M;
/// false when that mapping is singular (out untouched).
bool OX_InvertPerspectiveMatrix(const A_Matrix4& M, float w, float h, A_Matrix4& out);

/// What the four mappings of one layer are made of.
struct OX_LayerGeometry {
    A_Matrix4 layerToWorld;
    double compWidth = 0, compHeight = 0;      ///< the parent composition
    double sourceWidth = 0, sourceHeight = 0;  ///< the layer's source item
    bool is3D = false;
};

/// The four mappings of one layer at one time. The inverse mappings are valid only when the layer's
/// transform can be inverted (a layer scaled to 0 cannot): check `invertible`.
struct LayerUtilityMatrices {
    bool is3D = false;
    bool invertible = false;
    OX_Matrix3x3 layerToComp2D{}, layerToView2D{}, compToLayer2D{}, viewToLayer2D{};
    A_Matrix4 layerToComp3D{}, layerToView3D{}, compToLayer3D{}, viewToLayer3D{};

    /// Fills every field from the geometry; camera is read only for 3D layers. 2D layers ignore x and y.
    void Build(const OX_CameraData& camera, const OX_LayerGeometry& layer, float zoom, float x, float y);

    OX_PointTemplate<float> LayerToComp(const OX_PointTemplate<float>& p) const;
    OX_PointTemplate<float> LayerToView(const OX_PointTemplate<float>& p) const;
    /// These two return p unchanged when the mapping is not invertible.
    OX_PointTemplate<float> CompToLayer(const OX_PointTemplate<float>& p) const;
    OX_PointTemplate<float> ViewToLayer(const OX_PointTemplate<float>& p) const;
};

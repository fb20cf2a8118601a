// How the composition shows a layer: a 2D layer by the 2D part of its transform, a 3D layer as the
// composition's camera projects its plane. One routine serves the composition render and the composition
// window's conversions, so the window shows a layer where the render draws it.
#pragma once

#include "ae/AE_EffectUI.h"
#include "aehost/Project.h"

namespace aehost {

/// The camera a composition is seen through: its topmost camera layer, null for the default view.
const Layer* ActiveCamera(const Comp& comp);
/// The camera in world space: the camera layer's transform, else the default view's (centred on the
/// composition, the default distance in front of it).
A_Matrix4 CameraToWorld(const Comp& comp);
/// The camera's distance to its image plane (its zoom).
double CameraDistance(const Comp& comp);

/// Layer pixels to composition pixels as a projective 3 × 3 matrix (row vectors on the left:
/// [x y 1] M = [X Y W], the point is (X / W, Y / W)). False when the layer has no composition or its
/// camera cannot be inverted.
bool LayerToCompProjection(const Layer& layer, PF_FloatMatrix& out);
/// The point through a projective matrix; false where W is not positive (behind the camera).
bool ProjectPoint(const PF_FloatMatrix& m, double& x, double& y);
/// The inverse of a projective matrix; false when it is singular.
bool InvertProjection(const PF_FloatMatrix& m, PF_FloatMatrix& out);
/// True when the matrix has no perspective part (third column 0, 0, 1).
bool IsAffine(const PF_FloatMatrix& m);

}  // namespace aehost

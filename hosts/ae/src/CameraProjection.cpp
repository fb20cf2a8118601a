/*
 * Builds the 3×3 matrix that takes points on a layer's plane to composition pixels as the
 * composition's camera sees them, and applies and inverts such matrices. LayerToCompProjection
 * joins the layer's world matrix with the inverse of the camera's matrix. The camera is the first
 * camera layer, or a default one centred on the composition. It then folds the perspective divide
 * into the third column, and ProjectPoint finishes it by dividing by the third coordinate.
 * Matrices use the row-vector convention throughout, with translation in the last row.
 */
#include "aehost/CameraProjection.h"

#include <cmath>
#include <utility>

namespace aehost {

namespace {

// Gauss-Jordan with partial pivoting; false when singular.
template <int N>
bool Invert(const double (&m)[N][N], double (&out)[N][N]) {
    // The left half holds m and the right half the identity; the row operations that turn the left
    // half into the identity turn the right half into the inverse.
    double a[N][2 * N] = {};
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) a[r][c] = m[r][c], a[r][N + c] = r == c ? 1 : 0;
    for (int col = 0; col < N; ++col) {
        int pivot = col;
        // Choosing the row with the largest absolute entry in this column keeps the division below
        // from using a tiny pivot.
        for (int r = col + 1; r < N; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Any pivot under 1e-12 counts as zero, and the matrix is treated as singular.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        std::swap(a[pivot], a[col]);
        const double scale = a[col][col];
        for (double& e : a[col]) e /= scale;
        for (int r = 0; r < N; ++r) {
            if (r == col || a[r][col] == 0) continue;
            const double f = a[r][col];
            for (int c = 0; c < 2 * N; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) out[r][c] = a[r][N + c];
    return true;
}

// Row-vector order: multiplying a point by Product(a, b) equals multiplying it by a, then by b.
A_Matrix4 Product(const A_Matrix4& a, const A_Matrix4& b) {
    A_Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out.mat[r][c] += a.mat[r][k] * b.mat[k][c];
    return out;
}

// Keeps the x and y columns of rows 0 and 1 and the x and y translation from row 3, dropping z;
// the third column is (0, 0, 1), so the result is affine.
void Flat(const Layer& layer, PF_FloatMatrix& out) {
    const A_Matrix4& m = layer.toWorld;
    out = {{{m.mat[0][0], m.mat[0][1], 0}, {m.mat[1][0], m.mat[1][1], 0}, {m.mat[3][0], m.mat[3][1], 1}}};
}

}  // namespace

const Layer* ActiveCamera(const Comp& comp) {
    for (const auto& layer : comp.layers)
        if (layer->objectType == kCameraLayerObjectType) return layer.get();
    return nullptr;
}

A_Matrix4 CameraToWorld(const Comp& comp) {
    if (const Layer* camera = ActiveCamera(comp)) return camera->toWorld;
    // Without a camera the rotation is the identity and the eye sits at the composition centre,
    // pulled back along -z by the default distance: a 1920×1080 comp with distance 2666 puts it at
    // (960, 540, -2666).
    A_Matrix4 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m.mat[3][0] = comp.width * 0.5, m.mat[3][1] = comp.height * 0.5,
    m.mat[3][2] = -comp.defaultCameraDistance;
    return m;
}

double CameraDistance(const Comp& comp) {
    const Layer* camera = ActiveCamera(comp);
    // A missing camera or a zoom of zero or less falls back to the composition's default distance.
    return camera != nullptr && camera->cameraZoom > 0 ? camera->cameraZoom : comp.defaultCameraDistance;
}

// In camera space (the camera at the origin looking along +z) a layer point q lands at the composition
// centre plus d (q.x, q.y) / q.z for a perspective camera of distance d, plus (q.x, q.y) for an
// orthographic one. On the layer's plane (z = 0) that is a projective map of (x, y).
bool LayerToCompProjection(const Layer& layer, PF_FloatMatrix& out) {
    if (layer.comp == nullptr) return false;
    // 2D layers skip the camera entirely and keep their flat affine map.
    if (!layer.threeD) {
        Flat(layer, out);
        return true;
    }
    const Comp& comp = *layer.comp;
    A_Matrix4 worldToCamera;
    if (!Invert(CameraToWorld(comp).mat, worldToCamera.mat)) return false;
    const A_Matrix4 q = Product(layer.toWorld, worldToCamera);
    const Layer* camera = ActiveCamera(comp);
    const bool orthographic = camera != nullptr && camera->orthographic;
    const double d = CameraDistance(comp), cx = comp.width * 0.5, cy = comp.height * 0.5;
    // Rows 0, 1 and 3 are the layer's x axis, y axis and origin in camera space; row 2 is skipped
    // because points on the layer's plane have z = 0.
    const int rows[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r) {
        const double* row = q.mat[rows[r]];
        // Perspective case: w = z/d, and (X + cx·w)/w = cx + d·X/z, so a point at depth z = d
        // keeps its camera-space offset from the centre. Orthographic case: w is 0 for the two
        // axes and 1 for the origin, so the final divide is by 1.
        const double w = orthographic ? (r == 2 ? 1.0 : 0.0) : row[2] / d;
        out.mat[r][0] = row[0] + cx * w;
        out.mat[r][1] = row[1] + cy * w;
        out.mat[r][2] = w;
    }
    return true;
}

bool ProjectPoint(const PF_FloatMatrix& m, double& x, double& y) {
    const double X = x * m.mat[0][0] + y * m.mat[1][0] + m.mat[2][0];
    const double Y = x * m.mat[0][1] + y * m.mat[1][1] + m.mat[2][1];
    const double W = x * m.mat[0][2] + y * m.mat[1][2] + m.mat[2][2];
    // Rejects points at or behind the camera plane (W ≤ 0) and also NaN, since !(W > 0) is true
    // for both.
    if (!(W > 0)) return false;
    x = X / W, y = Y / W;
    return true;
}

bool InvertProjection(const PF_FloatMatrix& m, PF_FloatMatrix& out) {
    return Invert(m.mat, out.mat);
}

bool IsAffine(const PF_FloatMatrix& m) {
    // Affine exactly when the third column is (0, 0, 1), meaning no divide is needed.
    return m.mat[0][2] == 0 && m.mat[1][2] == 0 && m.mat[2][2] == 1;
}

}  // namespace aehost

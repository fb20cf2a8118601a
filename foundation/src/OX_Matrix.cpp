/*
 * Converts between PF_FloatMatrix, A_Matrix4 and OX_Matrix3x3, inverts and multiplies these
 * matrices, maps 2D points through them, and builds 3x3 and 4x4 transforms from pivot, anchor,
 * scale, rotation and offset values. Every matrix uses the row-vector convention: a point is a row
 * multiplied from the left, so translation sits in the last row and A * B applies A first. The 3x3
 * builders and inversions work in the local Matrix3d of doubles and narrow to float once through
 * Narrow. The 4x4 builder appends each step with MultiplyRight4 and skips steps that would be
 * identity.
 */
#include "foundation/OX_Matrix.h"

#include <cmath>

namespace {

// Builders accumulate in doubles and narrow once at the end.
struct Matrix3d {
    double m[3][3];
};

constexpr Matrix3d kIdentity3d = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Returns a * b; since points are row vectors, a's transform acts first, so builders write m =
// Multiply(m, step) to append step after the steps already in m.
Matrix3d Multiply(const Matrix3d& a, const Matrix3d& b) {
    Matrix3d r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return r;
}

// The first two rows hold the linear part and the third the translation, so (x, y, 1) maps to (x
// m00 + y m10 + tx, x m01 + y m11 + ty); Affine(2, 0, 0, 3, 5, 7) sends (1, 1) to (7, 10).
Matrix3d Affine(double m00, double m01, double m10, double m11, double tx, double ty) {
    return {{{m00, m01, 0.0}, {m10, m11, 0.0}, {tx, ty, 1.0}}};
}

// Rows [c s], [-s c]: x' = x c - y s, y' = x s + y c (clockwise on screen with y down).
Matrix3d Rotation(double degrees, double tx, double ty) {
    const double radians = degrees * kOXDegreesToRadians;
    return Affine(std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), tx, ty);
}

void Narrow(const Matrix3d& in, OX_Matrix3x3& out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.mat[i][j] = static_cast<float>(in.m[i][j]);
    }
}

// Works for any type with a 3x3 mat indexed [i][j], which here means PF_FloatMatrix and
// OX_Matrix3x3.
template <typename Matrix>
Matrix3d Widen(const Matrix& in) {
    Matrix3d r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = in.mat[i][j];
    }
    return r;
}

// Adjugate over determinant in doubles; false for a singular matrix or one whose inverse overflows.
bool Invert3d(const Matrix3d& a, Matrix3d& out) {
    const auto& m = a.m;
    // Element [i][j] is the cofactor of m[j][i], i.e. the transposed cofactor matrix, so dividing
    // it by the determinant gives the inverse directly.
    const Matrix3d adjugate = {{{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                                 m[0][1] * m[1][2] - m[0][2] * m[1][1]},
                                {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                                 m[0][2] * m[1][0] - m[0][0] * m[1][2]},
                                {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                                 m[0][0] * m[1][1] - m[0][1] * m[1][0]}}};
    // Expansion along row 0: adjugate.m[k][0] is the cofactor of m[0][k].
    const double det = m[0][0] * adjugate.m[0][0] + m[0][1] * adjugate.m[1][0] + m[0][2] * adjugate.m[2][0];
    // The reciprocal test also rejects a nonzero but tiny determinant such as 1e-320, whose
    // reciprocal overflows to infinity; out is left untouched on failure.
    if (det == 0.0 || !std::isfinite(1.0 / det)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = adjugate.m[i][j] / det;
    }
    return true;
}

// Copies the nine entries left after removing one row and column, with r and c packing them into a
// dense 3x3, and returns its determinant by expansion along the first row.
double Minor3(const A_Matrix4& a, int skipRow, int skipColumn) {
    double m[3][3];
    for (int i = 0, r = 0; i < 4; ++i) {
        if (i == skipRow) continue;
        for (int j = 0, c = 0; j < 4; ++j) {
            if (j != skipColumn) m[r][c++] = a.mat[i][j];
        }
        ++r;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// In the row-vector convention the translation goes into row 3, the row multiplied by the point's
// w of 1.
A_Matrix4 Translation4(double x, double y, double z) {
    A_Matrix4 t = IdentityMatrix4x4();
    t.mat[3][0] = x;
    t.mat[3][1] = y;
    t.mat[3][2] = z;
    return t;
}

void MultiplyRight4(A_Matrix4& m, const A_Matrix4& factor) {
    // MultiplyMatrix4 builds its result in a temporary before writing out, so passing m as both
    // input and output is valid.
    MultiplyMatrix4(&m, &factor, &m);
}

// Rotation about one axis for row vectors: rows a and b of the identity get [c s] and [-s c] in columns
// a and b.
A_Matrix4 AxisRotation4(int a, int b, double degrees) {
    const double radians = degrees * kOXDegreesToRadians;
    A_Matrix4 r = IdentityMatrix4x4();
    // Axis pairs (1, 2), (2, 0) and (0, 1) give rotations about x, y and z respectively.
    r.mat[a][a] = r.mat[b][b] = std::cos(radians);
    r.mat[a][b] = std::sin(radians);
    r.mat[b][a] = -std::sin(radians);
    return r;
}

}  // namespace

void AEMatrixToOXMatrix3x3(const PF_FloatMatrix& in, OX_Matrix3x3& out) {
    Narrow(Widen(in), out);
}

void OXMatrixToAEMatrix3x3(const OX_Matrix3x3& in, PF_FloatMatrix& out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.mat[i][j] = in.mat[i][j];
    }
}

// Drops row and column 2 (z) and keeps x, y and w, which is exact for points with z = 0; a
// translation in row 3 of the 4x4 lands in row 2 of the 3x3, and perspective in column 3 becomes
// the 3x3 divisor column.
void AEMatrix4x4ToOXMatrix3x3(const A_Matrix4& in, OX_Matrix3x3& out) {
    constexpr int kKept[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.mat[i][j] = static_cast<float>(in.mat[kKept[i]][kKept[j]]);
    }
}

A_Matrix4 IdentityMatrix4x4() {
    A_Matrix4 m{};
    for (int i = 0; i < 4; ++i) m.mat[i][i] = 1.0;
    return m;
}

// Transposes; in and out must be distinct objects, because out is written while in is still being
// read.
void SwapMatrix4x4(const A_Matrix4& in, A_Matrix4& out) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out.mat[j][i] = in.mat[i][j];
    }
}

// The product goes into the temporary r first, so out may be the same object as a or b.
void MultiplyMatrix4(const A_Matrix4* a, const A_Matrix4* b, A_Matrix4* out) {
    A_Matrix4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) r.mat[i][j] += a->mat[i][k] * b->mat[k][j];
        }
    }
    *out = r;
}

bool InverseMatrix4(const A_Matrix4* in, A_Matrix4* out) {
    A_Matrix4 adjugate;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            // Writing to [j][i] transposes the cofactor (i, j) into place, giving the adjugate.
            adjugate.mat[j][i] = sign * Minor3(*in, i, j);
        }
    }
    double det = 0.0;
    for (int j = 0; j < 4; ++j) det += in->mat[0][j] * adjugate.mat[j][0];
    if (det == 0.0 || !std::isfinite(1.0 / det)) {
        return false;
    }
    for (auto& row : adjugate.mat) {
        for (double& e : row) e /= det;
    }
    *out = adjugate;
    return true;
}

// The inverse is computed in doubles from the widened input; on failure out keeps its previous
// contents.
bool InverseMatrix3x3(const PF_FloatMatrix& in, PF_FloatMatrix& out) {
    Matrix3d inverse;
    if (!Invert3d(Widen(in), inverse)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.mat[i][j] = inverse.m[i][j];
    }
    return true;
}

bool InverseMatrix3x3(const OX_Matrix3x3& in, OX_Matrix3x3& out) {
    Matrix3d inverse;
    if (!Invert3d(Widen(in), inverse)) {
        return false;
    }
    Narrow(inverse, out);
    return true;
}

// Replaces b with b * a, so b's own transform acts first and a's after it; the temporary allows a
// and b to be the same matrix.
void ConcatMatrix3x3(const OX_Matrix3x3* a, OX_Matrix3x3* b) {
    OX_Matrix3x3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.mat[i][j] =
                b->mat[i][0] * a->mat[0][j] + b->mat[i][1] * a->mat[1][j] + b->mat[i][2] * a->mat[2][j];
        }
    }
    *b = r;
}

void TransformPoint3x3(const OX_PointTemplate<float>& in, const OX_Matrix3x3& m,
                       OX_PointTemplate<float>& out) {
    float x = in.x * m.mat[0][0] + in.y * m.mat[1][0] + m.mat[2][0];
    float y = in.x * m.mat[0][1] + in.y * m.mat[1][1] + m.mat[2][1];
    const float w = in.x * m.mat[0][2] + in.y * m.mat[1][2] + m.mat[2][2];
    // Division is skipped for w of 1, the affine case, and for w of 0, where x and y are returned
    // undivided.
    if (w != 0.0f && w != 1.0f) {
        x /= w;
        y /= w;
    }
    out = {x, y};
}

// Uses rows and columns 0, 1 and 3, treating z as 0, and accumulates in doubles before narrowing;
// a w of 0 leaves x and y undivided.
void Transform2DPoint4x4(const OX_PointTemplate<float>* in, const A_Matrix4* m,
                         OX_PointTemplate<float>* out) {
    const double px = in->x;
    const double py = in->y;
    double x = px * m->mat[0][0] + py * m->mat[1][0] + m->mat[3][0];
    double y = px * m->mat[0][1] + py * m->mat[1][1] + m->mat[3][1];
    const double w = px * m->mat[0][3] + py * m->mat[1][3] + m->mat[3][3];
    if (w != 0.0) {
        x /= w;
        y /= w;
    }
    *out = {static_cast<float>(x), static_cast<float>(y)};
}

double CalcCameraFov(double focalLength, double filmSize) {
    // Full angle in radians; filmSize 36 with focalLength 18 gives 2 atan(1) = pi / 2.
    return 2.0 * std::atan(filmSize * 0.5 / focalLength);
}

// Only distance is used; a row vector (x, y, z, 1) gets w = 1 + z / distance, so with distance
// 1000 a point at z = 1000 has its x and y halved.
A_Matrix4 CreatePerspectiveMatrix(double distance, double, double) {
    A_Matrix4 m = IdentityMatrix4x4();
    m.mat[2][3] = 1.0 / distance;
    return m;
}

A_Matrix4 TransformMatrix4x4(double pivotX, double pivotY, double pivotZ, double offsetX, double offsetY,
                             double offsetZ, double scaleX, double scaleY, double scaleZ, double rotationX,
                             double rotationY, double rotationZ) {
    // Order of steps: move the pivot to the origin, scale, rotate about x, then y, then z, offset,
    // and move the pivot back.
    A_Matrix4 m = IdentityMatrix4x4();
    const bool hasPivot = pivotX != 0.0 || pivotY != 0.0 || pivotZ != 0.0;
    if (hasPivot) MultiplyRight4(m, Translation4(-pivotX, -pivotY, -pivotZ));
    if (scaleX != 1.0 || scaleY != 1.0 || scaleZ != 1.0) {
        A_Matrix4 s = IdentityMatrix4x4();
        s.mat[0][0] = scaleX;
        s.mat[1][1] = scaleY;
        s.mat[2][2] = scaleZ;
        MultiplyRight4(m, s);
    }
    if (rotationX != 0.0) MultiplyRight4(m, AxisRotation4(1, 2, rotationX));
    // About y the sine's sign flips relative to the x and z pattern: x' = x c + z s.
    if (rotationY != 0.0) MultiplyRight4(m, AxisRotation4(2, 0, rotationY));
    if (rotationZ != 0.0) MultiplyRight4(m, AxisRotation4(0, 1, rotationZ));
    if (offsetX != 0.0 || offsetY != 0.0 || offsetZ != 0.0)
        MultiplyRight4(m, Translation4(offsetX, offsetY, offsetZ));
    if (hasPivot) MultiplyRight4(m, Translation4(pivotX, pivotY, pivotZ));
    return m;
}

int Transform_matrix3x3(OX_Matrix3x3* out, double x, double y, double scaleX, double scaleY, double angle,
                        int width, int height, double stretchBefore, double stretchAfter) {
    // Scale and rotation act about the image centre (cx, cy); for width 100, cx is 50.
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    Matrix3d m = kIdentity3d;
    if (scaleX != 1.0 || scaleY != 1.0 || stretchBefore != 1.0) {
        const double sx = scaleX * stretchBefore;
        // The translation (1 - sx) cx keeps the centre fixed: with sx = 2, tx = -50 and 50 * 2 -
        // 50 = 50.
        m = Multiply(m, Affine(sx, 0.0, 0.0, scaleY, (1.0 - sx) * cx, (1.0 - scaleY) * cy));
    }
    if (angle != 0.0) {
        const double radians = angle * kOXDegreesToRadians;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        // The translation is chosen so the centre maps to itself: x' = cx c - cy s + cy s + cx (1
        // - c) = cx, and likewise y' = cy.
        m = Multiply(m, Rotation(angle, cy * s + cx * (1.0 - c), (1.0 - c) * cy - s * cx));
    }
    if (stretchAfter != 1.0) {
        const double inverse = 1.0 / stretchAfter;
        // Divides widths about cx, undoing a stretch applied before the rotation; a stretchAfter
        // of 0 makes the factor infinite.
        m = Multiply(m, Affine(inverse, 0.0, 0.0, 1.0, (1.0 - inverse) * cx, 0.0));
    }
    // Always moved, also to (0, 0): the centre lands at (x, y) wherever that is.
    if (x != cx || y != cy) {
        m = Multiply(m, Affine(1.0, 0.0, 0.0, 1.0, x - cx, y - cy));
    }
    Narrow(m, *out);
    // Always returns 0.
    return 0;
}

// Same steps as the centred overload, but about the anchor: the anchor is moved to the origin,
// scaled, rotated, stretched and then placed at (x, y); with no scale or angle, anchor (10, 0) and
// (x, y) = (100, 100) send (10, 0) to (100, 100).
int Transform_matrix3x3(double x, double y, double scaleX, double scaleY, double angle, double anchorX,
                        double anchorY, double stretchBefore, double stretchAfter, OX_Matrix3x3* out) {
    Matrix3d m = kIdentity3d;
    if (anchorX != 0.0 || anchorY != 0.0) m = Multiply(m, Affine(1.0, 0.0, 0.0, 1.0, -anchorX, -anchorY));
    if (scaleX != 1.0 || scaleY != 1.0 || stretchBefore != 1.0) {
        m = Multiply(m, Affine(scaleX * stretchBefore, 0.0, 0.0, scaleY, 0.0, 0.0));
    }
    if (angle != 0.0) m = Multiply(m, Rotation(angle, 0.0, 0.0));
    if (stretchAfter != 1.0) m = Multiply(m, Affine(1.0 / stretchAfter, 0.0, 0.0, 1.0, 0.0, 0.0));
    if (x != 0.0 || y != 0.0) m = Multiply(m, Affine(1.0, 0.0, 0.0, 1.0, x, y));
    Narrow(m, *out);
    return 0;
}

// Matrix operations on the host's matrix types and the library's float matrix.
// Convention: points are row vectors multiplied on the left ((x, y, 1) . M, (x, y, 0, 1) . M), storage is
// row-major with the translation in the last row, so A . B means "apply A, then B". Builders take angles in
// degrees. Every function is pure, allocates nothing and is thread-safe.
#pragma once

#include "foundation/HostTypes.h"
#include "foundation/OX_Point.h"

/// Nine floats in the order of PF_FloatMatrix: mat[2][0] and mat[2][1] hold the x and y translation.
struct OX_Matrix3x3 {
    float mat[3][3];
};
static_assert(sizeof(OX_Matrix3x3) == 36);

/// Degrees to radians.
inline constexpr double kOXDegreesToRadians = 0.017453292519943295;

/// Narrows the host's double matrix to floats.
void AEMatrixToOXMatrix3x3(const PF_FloatMatrix& in, OX_Matrix3x3& out);
/// Widens to the host's double matrix.
void OXMatrixToAEMatrix3x3(const OX_Matrix3x3& in, PF_FloatMatrix& out);
/// The 2D projective part of a 4x4 matrix for z = 0: rows and columns 0, 1 and 3.
void AEMatrix4x4ToOXMatrix3x3(const A_Matrix4& in, OX_Matrix3x3& out);
A_Matrix4 IdentityMatrix4x4();
/// out = transpose of in; in and out must differ.
void SwapMatrix4x4(const A_Matrix4& in, A_Matrix4& out);
/// out = a . b; out may alias a or b.
void MultiplyMatrix4(const A_Matrix4* a, const A_Matrix4* b, A_Matrix4* out);
/// Cofactor inverse; out may alias in. A singular matrix (determinant 0) leaves out unchanged and returns
/// false.
bool InverseMatrix4(const A_Matrix4* in, A_Matrix4* out);
/// Adjugate over determinant; a singular matrix leaves out unchanged and returns false. out must differ
/// from in.
bool InverseMatrix3x3(const PF_FloatMatrix& in, PF_FloatMatrix& out);
/// The same in floats; the determinant and cofactors are computed in doubles.
bool InverseMatrix3x3(const OX_Matrix3x3& in, OX_Matrix3x3& out);
/// b becomes b . a (first b, then a).
void ConcatMatrix3x3(const OX_Matrix3x3* a, OX_Matrix3x3* b);
/// (x, y, 1) . M, divided by the weight only when it is neither 0 nor 1. out may alias in.
void TransformPoint3x3(const OX_PointTemplate<float>& in, const OX_Matrix3x3& m,
                       OX_PointTemplate<float>& out);
/// (x, y, 0, 1) . M in doubles, divided by the weight when it is not 0. out may alias in.
void Transform2DPoint4x4(const OX_PointTemplate<float>* in, const A_Matrix4* m, OX_PointTemplate<float>* out);
/// Field of view in radians: 2 atan(film size / 2 / focal length).
double CalcCameraFov(double focalLength, double filmSize);
/// Identity with [2][3] = 1 / distance, so that w = z / distance + 1. The other two arguments are unused.
A_Matrix4 CreatePerspectiveMatrix(double distance, double unused1 = 0.0, double unused2 = 0.0);
/// 3D placement: T(-pivot) . S . Rx . Ry . Rz . T(offset) . T(pivot); rotations in degrees.
A_Matrix4 TransformMatrix4x4(double pivotX, double pivotY, double pivotZ, double offsetX, double offsetY,
                             double offsetZ, double scaleX, double scaleY, double scaleZ, double rotationX,
                             double rotationY, double rotationZ);
/// 2D placement of a width x height image about its centre: scale (scaleX * stretchBefore, scaleY), turn by
/// angle degrees (clockwise on screen for y down), scale x by 1 / stretchAfter, then move the centre to
/// (x, y). Placing at (0, 0) moves the centre there too; to transform in place pass the centre itself.
/// Returns 0.
int Transform_matrix3x3(OX_Matrix3x3* out, double x, double y, double scaleX, double scaleY, double angle,
                        int width, int height, double stretchBefore, double stretchAfter);
/// 2D placement about an anchor: the anchor point of the image lands at (x, y). Returns 0.
int Transform_matrix3x3(double x, double y, double scaleX, double scaleY, double angle, double anchorX,
                        double anchorY, double stretchBefore, double stretchAfter, OX_Matrix3x3* out);

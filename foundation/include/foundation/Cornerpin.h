// Four-point projective transform (corner pin). 3x3 matrices are 9 doubles in row-major order and act on
// column vectors (x, y, 1); the 4x4 result of CornerpinToMatrix4 is transposed for row vectors.
// All functions are pure; outputs may alias inputs.
#pragma once

/// out = the adjugate of the 3x3 matrix m.
void adj(const double m[9], double out[9]);
/// out = a x b.
void multmm(const double a[9], const double b[9], double out[9]);
/// out = m x v for a 3-vector v.
void multmv(const double m[9], const double v[3], double out[3]);
/// The matrix mapping the basis points (1,0,0), (0,1,0), (0,0,1), (1,1,1) to the four points in
/// homogeneous form.
void basisToPoints(double out[9], double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4);
/// The (unnormalized) homography mapping source point k onto destination point k, k = 1..4.
void general2DProjection(double out[9], double x1s, double y1s, double x1d, double y1d, double x2s,
                         double y2s, double x2d, double y2d, double x3s, double y3s, double x3d, double y3d,
                         double x4s, double y4s, double x4d, double y4d);
/// Applies the homography m to (x, y) with the perspective divide.
void project(const double m[9], double x, double y, double out[2]);
/// 4x4 matrix for row vectors (x, y, z, 1) that maps the corners (0,0), (W,0), (0,H), (W,H) of the
/// rectangle size = {W, H} onto (x1, y1), (x2, y2), (x3, y3), (x4, y4); out holds 16 doubles.
void CornerpinToMatrix4(double out[16], const double size[2], double x1, double y1, double x2, double y2,
                        double x3, double y3, double x4, double y4);

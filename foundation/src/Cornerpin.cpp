/*
 * Builds a projective transform that carries a rectangle of a given size onto four corner points
 * and returns it as a 4x4 matrix. The 3x3 matrices are row-major arrays of nine doubles. adj,
 * multmm and multmv each build their result in a local array before copying it out, so the output
 * may be the same array as an input. basisToPoints makes a matrix that sends the homogeneous unit
 * basis to four points, general2DProjection composes the destination matrix with the adjugate of
 * the source one, and CornerpinToMatrix4 scales that result and widens it to 4x4.
 */
#include "foundation/Cornerpin.h"

#include <algorithm>

// The adjugate equals the inverse times the determinant, and projective matrices only matter up to
// scale, so callers use it as an inverse without dividing.
void adj(const double m[9], double out[9]) {
    const double r[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                         m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                         m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    std::copy(r, r + 9, out);
}

void multmm(const double a[9], const double b[9], double out[9]) {
    double r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Entry (i, j) is row i of a dotted with column j of b.
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    std::copy(r, r + 9, out);
}

void multmv(const double m[9], const double v[3], double out[3]) {
    const double r[3] = {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                         m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    std::copy(r, r + 3, out);
}

void basisToPoints(double out[9], double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4) {
    // The columns are the first three points in homogeneous form (x, y, 1).
    const double m[9] = {x1, x2, x3, y1, y2, y3, 1.0, 1.0, 1.0};
    double adjugate[9];
    adj(m, adjugate);
    const double fourth[3] = {x4, y4, 1.0};
    double w[3];
    // adj(m) times the fourth point gives w, equal to the determinant times the inverse of m
    // applied to that point, so w holds the fourth point's coordinates in the basis of the first
    // three columns.
    multmv(adjugate, fourth, w);
    const double scale[9] = {w[0], 0.0, 0.0, 0.0, w[1], 0.0, 0.0, 0.0, w[2]};
    // Scaling each column by its w makes the fourth point the sum of the three columns, so the
    // unit basis plus (1,1,1) lands on all four points.
    multmm(m, scale, out);
}

void general2DProjection(double out[9], double x1s, double y1s, double x1d, double y1d, double x2s,
                         double y2s, double x2d, double y2d, double x3s, double y3s, double x3d, double y3d,
                         double x4s, double y4s, double x4d, double y4d) {
    double source[9];
    double destination[9];
    basisToPoints(source, x1s, y1s, x2s, y2s, x3s, y3s, x4s, y4s);
    basisToPoints(destination, x1d, y1d, x2d, y2d, x3d, y3d, x4d, y4d);
    // Replacing source with its adjugate in place is possible because adj writes through a
    // temporary.
    adj(source, source);
    multmm(destination, source, out);
}

void project(const double m[9], double x, double y, double out[2]) {
    const double w = m[6] * x + m[7] * y + m[8];
    out[0] = (m[0] * x + m[1] * y + m[2]) / w;
    out[1] = (m[3] * x + m[4] * y + m[5]) / w;
}

void CornerpinToMatrix4(double out[16], const double size[2], double x1, double y1, double x2, double y2,
                        double x3, double y3, double x4, double y4) {
    const double w = size[0];
    const double h = size[1];
    double m[9];
    // Rectangle corners pair with the targets in this order: (0,0) to point 1, (w,0) to point 2,
    // (0,h) to point 3, (w,h) to point 4.
    general2DProjection(m, 0.0, 0.0, x1, y1, w, 0.0, x2, y2, 0.0, h, x3, y3, w, h, x4, y4);
    // Dividing every entry by m[8] makes the bottom-right entry 1; for example, if m[8] is 4, each
    // entry is divided by 4.
    const double weight = m[8];
    for (double& e : m) e /= weight;
    // Transposed for row vectors, with an identity z row and column inserted.
    const double r[16] = {m[0], m[3], 0.0, m[6], m[1], m[4], 0.0, m[7],
                          0.0,  0.0,  1.0, 0.0,  m[2], m[5], 0.0, m[8]};
    std::copy(r, r + 16, out);
}

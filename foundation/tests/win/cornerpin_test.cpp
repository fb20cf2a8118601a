/*
 * Checks the 3x3 helpers and the corner-pin conversion against values worked out by hand. It
 * covers the adjugate, matrix-matrix and matrix-vector products (including outputs that alias an
 * input), the projection through four point pairs, and the 4x4 matrix built from the four moved
 * corners of a rectangle.
 */
#include "foundation/Cornerpin.h"

#include <gtest/gtest.h>

namespace {

TEST(Cornerpin, AdjugateTimesMatrixIsDeterminantTimesIdentity) {
    const double m[9] = {2.0, 1.0, 0.5, -1.0, 3.0, 2.0, 0.25, 4.0, 1.0};
    double a[9];
    adj(m, a);
    double product[9];
    multmm(a, m, product);
    // Cofactor expansion along row 0: row 0 of m dotted with column 0 of the adjugate (a[0], a[3],
    // a[6]).
    const double det = m[0] * a[0] + m[1] * a[3] + m[2] * a[6];
    for (int i = 0; i < 9; ++i) {
        // In a row-major 3x3, i % 4 == 0 holds only for 0, 4 and 8, the diagonal, so the product
        // must be det times the identity.
        EXPECT_NEAR(product[i], (i % 4 == 0) ? det : 0.0, 1e-12) << i;
    }
}

TEST(Cornerpin, ProductsAcceptAliasedOutputs) {
    double m[9] = {1.0, 2.0, 3.0, 0.0, 1.0, 4.0, 5.0, 6.0, 0.0};
    const double copy[9] = {1.0, 2.0, 3.0, 0.0, 1.0, 4.0, 5.0, 6.0, 0.0};
    double expected[9];
    multmm(copy, copy, expected);
    // The output is both inputs, so the product must not read entries it has already overwritten.
    multmm(m, m, m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]);
    double v[3] = {1.0, 1.0, 1.0};
    // The output aliases the vector, so each result must come from the original v. Each result is
    // then a row sum of copy: 1+2+3 = 6, 0+1+4 = 5, 5+6+0 = 11.
    multmv(copy, v, v);
    EXPECT_EQ(v[0], 6.0);
    EXPECT_EQ(v[1], 5.0);
    EXPECT_EQ(v[2], 11.0);
}

TEST(Cornerpin, ProjectionMapsEachSourceCornerOntoItsDestination) {
    const double src[4][2] = {{0.0, 0.0}, {100.0, 0.0}, {0.0, 50.0}, {100.0, 50.0}};
    const double dst[4][2] = {{10.0, 20.0}, {130.0, 5.0}, {-5.0, 80.0}, {90.0, 100.0}};
    double h[9];
    general2DProjection(h, src[0][0], src[0][1], dst[0][0], dst[0][1], src[1][0], src[1][1], dst[1][0],
                        dst[1][1], src[2][0], src[2][1], dst[2][0], dst[2][1], src[3][0], src[3][1],
                        dst[3][0], dst[3][1]);
    for (int k = 0; k < 4; ++k) {
        double p[2];
        // Applying the projection to each source corner must give back its destination to 1e-9.
        project(h, src[k][0], src[k][1], p);
        EXPECT_NEAR(p[0], dst[k][0], 1e-9) << k;
        EXPECT_NEAR(p[1], dst[k][1], 1e-9) << k;
    }
}

TEST(Cornerpin, UnmovedCornersGiveTheIdentity) {
    const double size[2] = {640.0, 480.0};
    double m[16];
    // Destination corners equal to the rectangle's own corners (0,0), (640,0), (0,480), (640,480).
    CornerpinToMatrix4(m, size, 0.0, 0.0, 640.0, 0.0, 0.0, 480.0, 640.0, 480.0);
    for (int i = 0; i < 16; ++i) {
        // i % 5 == 0 picks 0, 5, 10 and 15, the diagonal of a row-major 4x4.
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;
    }
}

TEST(Cornerpin, Matrix4MapsCornersForRowVectors) {
    const double size[2] = {200.0, 100.0};
    const double dst[4][2] = {{12.0, 7.0}, {190.0, 30.0}, {-8.0, 120.0}, {210.0, 95.0}};
    const double src[4][2] = {{0.0, 0.0}, {200.0, 0.0}, {0.0, 100.0}, {200.0, 100.0}};
    double m[16];
    CornerpinToMatrix4(m, size, dst[0][0], dst[0][1], dst[1][0], dst[1][1], dst[2][0], dst[2][1], dst[3][0],
                       dst[3][1]);
    // The z row and column are left as in the identity, so m[10] and m[15] must be exactly 1.
    EXPECT_EQ(m[15], 1.0);
    EXPECT_EQ(m[10], 1.0);
    for (int k = 0; k < 4; ++k) {
        // (x, y, 0, 1) times the row-major 4x4.
        const double x = src[k][0];
        const double y = src[k][1];
        // With z = 0 only rows 0, 1 and 3 of the matrix contribute, and column 3 gives the weight.
        const double w = x * m[3] + y * m[7] + m[15];
        EXPECT_NEAR((x * m[0] + y * m[4] + m[12]) / w, dst[k][0], 1e-9) << k;
        EXPECT_NEAR((x * m[1] + y * m[5] + m[13]) / w, dst[k][1], 1e-9) << k;
    }
}

}  // namespace

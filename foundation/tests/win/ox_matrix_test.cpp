/*
 * Tests the matrix helpers over three layouts: OX_Matrix3x3 of floats, PF_FloatMatrix, and 4x4
 * A_Matrix4. Points are row vectors multiplied on the left, followed by a divide by the last
 * component, as Apply4 shows. Inversion must report singular inputs and leave the output alone,
 * and products and inverses must accept an output that aliases an input. Placement matrices built
 * from pivot or anchor, position, scale and rotation must move known points to hand-worked places.
 * Reducing a 4x4 matrix to 3x3 must agree with the 4x4 for points at zero depth.
 */
#include "foundation/OX_Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Wraps TransformPoint3x3 so a test can write the transformed point inline.
OX_PointTemplate<float> Apply(const OX_Matrix3x3& m, float x, float y) {
    OX_PointTemplate<float> out;
    TransformPoint3x3({x, y}, m, out);
    return out;
}

void ExpectPoint(const OX_PointTemplate<float>& p, double x, double y, double tolerance = 1e-5) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// (x, y, z, 1) . M with the perspective divide.
void Apply4(const A_Matrix4& m, const double in[3], double out[3]) {
    // Row vector (x, y, z, 1) times the matrix: component j uses column j, with row 3 as the
    // translation.
    double r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = in[0] * m.mat[0][j] + in[1] * m.mat[1][j] + in[2] * m.mat[2][j] + m.mat[3][j];
    }
    for (int j = 0; j < 3; ++j) out[j] = r[j] / r[3];
}

void ExpectIdentity4(const A_Matrix4& m, double tolerance = 1e-12) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.mat[i][j], i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
    }
}

// Arguments are pivot xyz, offset xyz, scale xyz, then rotation in degrees about x, y and z, as
// the placement cases below show. This general placement is shared by several tests.
const A_Matrix4 kPerspectiveLayer =
    TransformMatrix4x4(3.0, -2.0, 1.0, 40.0, 25.0, -5.0, 1.5, 0.75, 2.0, 20.0, -35.0, 60.0);

TEST(OXMatrix, SingularInversesAreReportedAndLeaveTheOutputAlone) {
    // Row 1 is twice row 0, so the determinant is 0.
    const PF_FloatMatrix singular = {{{1.0, 2.0, 0.0}, {2.0, 4.0, 0.0}, {5.0, 6.0, 1.0}}};
    PF_FloatMatrix out = {{{7.0, 7.0, 7.0}, {7.0, 7.0, 7.0}, {7.0, 7.0, 7.0}}};
    EXPECT_FALSE(InverseMatrix3x3(singular, out));
    EXPECT_EQ(out.mat[1][2], 7.0);

    OX_Matrix3x3 zeroScale{};
    // A zero x scale flattens the placement, so its inverse cannot exist.
    Transform_matrix3x3(&zeroScale, 10.0, 10.0, 0.0, 1.0, 30.0, 8, 8, 1.0, 1.0);
    OX_Matrix3x3 kept = {{{9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}}};
    EXPECT_FALSE(InverseMatrix3x3(zeroScale, kept));
    EXPECT_EQ(kept.mat[0][0], 9.0f);

    A_Matrix4 flat = IdentityMatrix4x4();
    // Zeroing the z scale makes the identity singular; memcmp then checks the output byte for
    // byte.
    flat.mat[2][2] = 0.0;
    A_Matrix4 out4 = kPerspectiveLayer;
    EXPECT_FALSE(InverseMatrix4(&flat, &out4));
    EXPECT_EQ(std::memcmp(&out4, &kPerspectiveLayer, sizeof out4), 0);
}

TEST(OXMatrix, InversesUndoTheirMatrix) {
    const PF_FloatMatrix m = {{{2.0, 0.5, 0.001}, {-1.0, 3.0, 0.002}, {10.0, 20.0, 1.0}}};
    PF_FloatMatrix inverse;
    ASSERT_TRUE(InverseMatrix3x3(m, inverse));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            // Each entry of m times its inverse must match the identity to 1e-12.
            for (int k = 0; k < 3; ++k) sum += m.mat[i][k] * inverse.mat[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
        }
    }
    OX_Matrix3x3 f;
    AEMatrixToOXMatrix3x3(m, f);
    OX_Matrix3x3 fInverse;
    ASSERT_TRUE(InverseMatrix3x3(f, fInverse));
    // Forward and back in float must return (3, 4) within 1e-4.
    ExpectPoint(Apply(fInverse, Apply(f, 3.0f, 4.0f).x, Apply(f, 3.0f, 4.0f).y), 3.0, 4.0, 1e-4);

    A_Matrix4 m4 = kPerspectiveLayer;
    // Adds a perspective term, so the inverse is not affine. The next call inverts with input and
    // output at the same address.
    m4.mat[2][3] = 0.01;
    A_Matrix4 inverse4 = m4;
    ASSERT_TRUE(InverseMatrix4(&inverse4, &inverse4));  // in place
    A_Matrix4 product;
    MultiplyMatrix4(&m4, &inverse4, &product);
    ExpectIdentity4(product);
}

TEST(OXMatrix, MultiplyMayWriteOverItsInputs) {
    A_Matrix4 a = kPerspectiveLayer;
    const A_Matrix4 b = TransformMatrix4x4(0, 0, 0, 1, 2, 3, 2, 2, 2, 0, 0, 45);
    A_Matrix4 expected;
    MultiplyMatrix4(&a, &b, &expected);
    // The output is the first input here, and it must match the product computed into a separate
    // matrix.
    MultiplyMatrix4(&a, &b, &a);
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0);
}

TEST(OXMatrix, SwapTransposes) {
    A_Matrix4 out;
    SwapMatrix4x4(kPerspectiveLayer, out);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out.mat[i][j], kPerspectiveLayer.mat[j][i]);
    }
}

TEST(OXMatrix, ConversionsKeepTheOrder) {
    const PF_FloatMatrix m = {{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 9.0}}};
    OX_Matrix3x3 f;
    AEMatrixToOXMatrix3x3(m, f);
    // Both layouts are row-major, so [2][0] holds 7 in each.
    EXPECT_EQ(f.mat[2][0], 7.0f);
    PF_FloatMatrix back;
    OXMatrixToAEMatrix3x3(f, back);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

TEST(OXMatrix, FourByFourReducedToThreeByThreeMapsLikeTheFourByFourAtZeroDepth) {
    A_Matrix4 layer = kPerspectiveLayer;
    const A_Matrix4 perspective = CreatePerspectiveMatrix(500.0);
    // The layer's placement, then the perspective (row vectors apply the left matrix first),
    // written back into layer.
    MultiplyMatrix4(&layer, &perspective, &layer);
    OX_Matrix3x3 reduced;
    // Only the x, y and weight parts are kept, so points with z = 0 must map as they do through
    // the full 4x4.
    AEMatrix4x4ToOXMatrix3x3(layer, reduced);
    const float points[][2] = {{0.0f, 0.0f}, {12.5f, -3.0f}, {100.0f, 60.0f}};
    for (const auto& p : points) {
        OX_PointTemplate<float> viaFour;
        const OX_PointTemplate<float> in = {p[0], p[1]};
        Transform2DPoint4x4(&in, &layer, &viaFour);
        const OX_PointTemplate<float> viaThree = Apply(reduced, p[0], p[1]);
        ExpectPoint(viaThree, viaFour.x, viaFour.y, 1e-3);
    }
}

TEST(OXMatrix, PointTransformsDivideOnlyByAMeaningfulWeight) {
    // Row 2 is the translation (2, 3), so (1, 1) goes to (3, 4).
    OX_Matrix3x3 m = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {2.0f, 3.0f, 1.0f}}};
    ExpectPoint(Apply(m, 1.0f, 1.0f), 3.0, 4.0);
    m.mat[2][2] = 0.0f;  // weight 0: undivided
    ExpectPoint(Apply(m, 1.0f, 1.0f), 3.0, 4.0);
    m.mat[2][2] = 2.0f;  // weight 2
    ExpectPoint(Apply(m, 1.0f, 1.0f), 1.5, 2.0);

    A_Matrix4 m4 = IdentityMatrix4x4();
    // x translation 2 and weight 4: ((2 + 2) / 4, 8 / 4) = (1, 2). The point is transformed in
    // place.
    m4.mat[3][0] = 2.0;
    m4.mat[3][3] = 4.0;
    OX_PointTemplate<float> p = {2.0f, 8.0f};
    Transform2DPoint4x4(&p, &m4, &p);
    ExpectPoint(p, 1.0, 2.0);
    m4.mat[3][3] = 0.0;
    p = {2.0f, 8.0f};
    Transform2DPoint4x4(&p, &m4, &p);
    // With weight 0 the point is translated but left undivided: (4, 8).
    ExpectPoint(p, 4.0, 8.0);
}

TEST(OXMatrix, ConcatAppliesTheSecondArgumentFirst) {
    OX_Matrix3x3 translate = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {5.0f, 0.0f, 1.0f}}};
    const OX_Matrix3x3 scale = {{{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    ConcatMatrix3x3(&scale, &translate);  // translate, then scale
    // (1, 1) + (5, 0) = (6, 1), then times 2 = (12, 2).
    ExpectPoint(Apply(translate, 1.0f, 1.0f), 12.0, 2.0);
}

TEST(OXMatrix, CameraHelpers) {
    // The expected field of view is pi/2, a right angle.
    EXPECT_NEAR(CalcCameraFov(18.0, 36.0), 3.14159265358979 / 2.0, 1e-12);
    const A_Matrix4 p = CreatePerspectiveMatrix(200.0, 99.0, 99.0);
    const double in[3] = {10.0, 20.0, 200.0};
    double out[3];
    Apply4(p, in, out);  // w = z / d + 1 = 2
    // Dividing by w = 2 halves x and z alike: 10 becomes 5 and 200 becomes 100.
    EXPECT_NEAR(out[0], 5.0, 1e-12);
    EXPECT_NEAR(out[2], 100.0, 1e-12);
}

TEST(OXMatrix, PlacementMatrix4NeutralAndPivotOnlyAreIdentity) {
    // With no offset, unit scale and no rotation, the pivot cancels out, whatever its value.
    ExpectIdentity4(TransformMatrix4x4(0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0));
    ExpectIdentity4(TransformMatrix4x4(12, -4, 7, 0, 0, 0, 1, 1, 1, 0, 0, 0));
}

struct Placement4Case {
    const char* name;
    A_Matrix4 matrix;
    double in[3];
    double out[3];
};

TEST(OXMatrix, PlacementMatrix4MovesPointsAsDocumented) {
    // The pivot is where scale and rotation are applied, and the offset moves that result. For
    // example, (11, 1, 0) is (1, 1) from the pivot (10, 0, 0); doubling gives (2, 2), hence (12,
    // 2, 0). In the last case, the 180-degree turn keeps the pivot fixed and the offset then moves
    // it to (6, 5, 0), not onto (1, 0, 0).
    const Placement4Case cases[] = {
        {"rotation z turns x into y",
         TransformMatrix4x4(0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 90),
         {1, 0, 0},
         {0, 1, 0}},
        {"rotation x turns y into z",
         TransformMatrix4x4(0, 0, 0, 0, 0, 0, 1, 1, 1, 90, 0, 0),
         {0, 1, 0},
         {0, 0, 1}},
        {"rotation y turns x into -z",
         TransformMatrix4x4(0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 90, 0),
         {1, 0, 0},
         {0, 0, -1}},
        {"scale about the pivot keeps it",
         TransformMatrix4x4(10, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0),
         {10, 0, 0},
         {10, 0, 0}},
        {"scale about the pivot",
         TransformMatrix4x4(10, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0),
         {11, 1, 0},
         {12, 2, 0}},
        {"offset moves", TransformMatrix4x4(0, 0, 0, 3, 4, 5, 1, 1, 1, 0, 0, 0), {1, 1, 1}, {4, 5, 6}},
        {"pivot does not land on the offset",
         TransformMatrix4x4(5, 5, 0, 1, 0, 0, 1, 1, 1, 0, 0, 180),
         {5, 5, 0},
         {6, 5, 0}},
    };
    for (const Placement4Case& c : cases) {
        double out[3];
        Apply4(c.matrix, c.in, out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 1e-12) << c.name;
    }
}

struct Placement3Case {
    const char* name;
    double x, y, scaleX, scaleY, angle;
    float in[2];
    double out[2];
};

TEST(OXMatrix, PlacementAboutTheCentre) {
    // An 8 x 4 image: centre (4, 2).
    const Placement3Case cases[] = {
        {"placed at (0, 0) moves the centre there", 0, 0, 1, 1, 0, {4, 2}, {0, 0}},
        {"placed at (0, 0) and turned", 0, 0, 1, 1, 90, {4, 2}, {0, 0}},
        {"placed at (1, 0)", 1, 0, 1, 1, 0, {4, 2}, {1, 0}},
        {"turned in place (clockwise, y down)", 4, 2, 1, 1, 90, {0, 0}, {6, -2}},
        {"scaled in place", 4, 2, 2, 3, 0, {0, 0}, {-4, -4}},
        {"scaled, turned and placed", 10, 20, 2, 2, 90, {8, 2}, {10, 28}},
    };
    for (const Placement3Case& c : cases) {
        OX_Matrix3x3 m;
        // The arguments after the matrix are position, x and y scale, angle in degrees, image
        // width and height. The call must return 0 for every case.
        EXPECT_EQ(Transform_matrix3x3(&m, c.x, c.y, c.scaleX, c.scaleY, c.angle, 8, 4, 1.0, 1.0), 0);
        ExpectPoint(Apply(m, c.in[0], c.in[1]), c.out[0], c.out[1]);
    }
}

TEST(OXMatrix, StretchBeforeIsUndoneAfterTheTurn) {
    OX_Matrix3x3 stretched;
    // At angle 0, with unit scale and the centre placed on itself, the final 2.0 arguments must
    // leave every point where it was.
    Transform_matrix3x3(&stretched, 4, 2, 1, 1, 0, 8, 4, 2.0, 2.0);
    ExpectPoint(Apply(stretched, 1.0f, 3.0f), 1.0, 3.0);
}

TEST(OXMatrix, PlacementAboutAnAnchorPutsTheAnchorAtThePosition) {
    OX_Matrix3x3 m;
    // This overload takes position, x and y scale, angle, then the anchor (3, 7); the anchor must
    // land on the position.
    EXPECT_EQ(Transform_matrix3x3(50.0, 60.0, 2.0, 0.5, 30.0, 3.0, 7.0, 1.0, 1.0, &m), 0);
    ExpectPoint(Apply(m, 3.0f, 7.0f), 50.0, 60.0, 1e-4);
    // One unit right of the anchor: scaled by 2, turned 30 degrees clockwise.
    const double radians = 30.0 * kOXDegreesToRadians;
    ExpectPoint(Apply(m, 4.0f, 7.0f), 50.0 + 2.0 * std::cos(radians), 60.0 + 2.0 * std::sin(radians), 1e-4);
}

}  // namespace

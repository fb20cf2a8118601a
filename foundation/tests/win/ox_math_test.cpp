/*
 * Tests the static helpers of OX_Math::Math, along with Vector2, Matrix2 and HmQuadToSqr. The
 * guarded functions must return fixed values outside their domains, and the fast approximations
 * must stay within a tolerance of the standard library over sampled ranges. Random numbers must
 * repeat for a seed. The vector and matrix tests check normalisation, orthonormalisation,
 * barycentrics, inverses, transposed products, rotation angles and eigen decomposition against
 * hand-worked numbers. Most tests are table-driven, with each case's name printed when it fails.
 */
#include "foundation/OX_Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using OX_Math::HmQuadToSqr;
using OX_Math::Math;
using OX_Math::Matrix2;
using OX_Math::Vector2;

namespace {

// std::function lets each case call a helper with its own signature and cast int results such as
// Sign(0) to double.
struct GuardCase {
    const char* name;
    std::function<double()> call;
    double expected;
};

TEST(OXMath, GuardedDomainsGiveTheirFixedValues) {
    // Out-of-domain inputs give fixed values: Log of a non-positive value is 0, and ACos and ASin
    // clamp to the end of their range. FMod by 0 and InvSqrt of 0 are 0, and Sqrt of a negative is
    // 0. Pow with a negative base returns the largest finite double.
    const GuardCase cases[] = {
        {"Log of 0", [] { return Math::Log(0.0); }, 0.0},
        {"Log of negative", [] { return Math::Log(-3.0); }, 0.0},
        {"Log2 of 8", [] { return Math::Log2(8.0); }, 3.0},
        {"Log10 of 1000", [] { return Math::Log10(1000.0); }, 3.0},
        {"ACos below -1", [] { return Math::ACos(-2.0); }, Math::kPi},
        {"ACos above 1", [] { return Math::ACos(1.5); }, 0.0},
        {"ASin below -1", [] { return Math::ASin(-7.0); }, -Math::kHalfPi},
        {"ASin above 1", [] { return Math::ASin(1.0); }, Math::kHalfPi},
        {"ATan2 of origin", [] { return Math::ATan2(0.0, 0.0); }, 0.0},
        {"ATan2 up", [] { return Math::ATan2(1.0, 0.0); }, Math::kHalfPi},
        {"FMod by 0", [] { return Math::FMod(5.0, 0.0); }, 0.0},
        {"FMod", [] { return Math::FMod(5.5, 2.0); }, 1.5},
        {"InvSqrt of 0", [] { return Math::InvSqrt(0.0); }, 0.0},
        {"InvSqrt of 4", [] { return Math::InvSqrt(4.0); }, 0.5},
        {"Pow of negative base", [] { return Math::Pow(-2.0, 2.0); }, 1.7976931348623157e308},
        {"Pow", [] { return Math::Pow(2.0, 10.0); }, 1024.0},
        {"Sqrt of negative", [] { return Math::Sqrt(-4.0); }, 0.0},
        {"Sqr", [] { return Math::Sqr(-3.0); }, 9.0},
        {"Sign of negative double", [] { return Math::Sign(-0.5); }, -1.0},
        {"Sign of 0 int", [] { return static_cast<double>(Math::Sign(0)); }, 0.0},
        {"Sign of positive int", [] { return static_cast<double>(Math::Sign(7)); }, 1.0},
        {"Clamp below", [] { return Math::Clamp(-1.0, 0.0, 2.0); }, 0.0},
        {"Clamp above", [] { return Math::Clamp(3.0, 0.0, 2.0); }, 2.0},
        {"Clamp inside", [] { return Math::Clamp(1.25, 0.0, 2.0); }, 1.25},
        {"Saturate below", [] { return Math::Saturate(-0.1); }, 0.0},
        {"Saturate above", [] { return Math::Saturate(1.1); }, 1.0},
        {"Saturate inside", [] { return Math::Saturate(0.3); }, 0.3},
    };
    for (const GuardCase& c : cases) {
        // The same absolute tolerance of 1e-12 applies to every case, including the one near the
        // largest double.
        EXPECT_NEAR(c.call(), c.expected, 1e-12) << c.name;
    }
}

// Both functions share the plain double(double) signature, so the exact side must be a single
// address.
struct ApproximationCase {
    const char* name;
    double (*fast)(double);
    double (*exact)(double);
    double from;
    double to;
    double tolerance;
};

// The wrappers below give the overloaded std functions one double(double) address each, so they
// fit the function pointer fields.
double NegExp(double x) {
    return std::exp(-x);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Tan(double x) {
    return std::tan(x);
}
double ASin(double x) {
    return std::asin(x);
}
double ACos(double x) {
    return std::acos(x);
}
double ATan(double x) {
    return std::atan(x);
}

TEST(OXMath, FastApproximationsStayCloseOnTheirRanges) {
    const double quarterPi = Math::kPi / 4.0;
    // The higher-numbered variant of each approximation is held to a tighter tolerance on the same
    // range: sin and cos over 0..pi/2, tan over 0..pi/4, the inverses over 0..1 (atan over -1..1),
    // and the negative exponential over 0..4.
    const ApproximationCase cases[] = {
        {"FastSin0", Math::FastSin0, Sin, 0.0, Math::kHalfPi, 2e-3},
        {"FastSin1", Math::FastSin1, Sin, 0.0, Math::kHalfPi, 1e-6},
        {"FastCos0", Math::FastCos0, Cos, 0.0, Math::kHalfPi, 1.5e-3},
        {"FastCos1", Math::FastCos1, Cos, 0.0, Math::kHalfPi, 1e-6},
        {"FastTan0", Math::FastTan0, Tan, 0.0, quarterPi, 1e-3},
        {"FastTan1", Math::FastTan1, Tan, 0.0, quarterPi, 1e-6},
        {"FastInvSin0", Math::FastInvSin0, ASin, 0.0, 1.0, 1e-4},
        {"FastInvSin1", Math::FastInvSin1, ASin, 0.0, 1.0, 1e-6},
        {"FastInvCos0", Math::FastInvCos0, ACos, 0.0, 1.0, 1e-4},
        {"FastInvCos1", Math::FastInvCos1, ACos, 0.0, 1.0, 1e-6},
        {"FastInvTan0", Math::FastInvTan0, ATan, -1.0, 1.0, 1e-4},
        {"FastInvTan1", Math::FastInvTan1, ATan, -1.0, 1.0, 1e-6},
        {"FastNegExp0", Math::FastNegExp0, NegExp, 0.0, 4.0, 1e-3},
        {"FastNegExp1", Math::FastNegExp1, NegExp, 0.0, 4.0, 1e-4},
        {"FastNegExp2", Math::FastNegExp2, NegExp, 0.0, 4.0, 1e-5},
        {"FastNegExp3", Math::FastNegExp3, NegExp, 0.0, 4.0, 1e-6},
    };
    for (const ApproximationCase& c : cases) {
        for (int i = 0; i <= 64; ++i) {
            // 65 evenly spaced points including both ends; for FastTan the step is (pi/4) / 64.
            const double x = c.from + (c.to - c.from) * i / 64.0;
            EXPECT_NEAR(c.fast(x), c.exact(x), c.tolerance) << c.name << " at " << x;
        }
    }
}

TEST(OXMath, RandomValuesAreRepeatableForASeedAndCoverTheWholeInterval) {
    // A seeded call followed by an unseeded one: reseeding with 1234 must reproduce both values in
    // order.
    const double first = Math::UnitRandom(1234);
    const double second = Math::UnitRandom();
    EXPECT_EQ(Math::UnitRandom(1234), first);
    EXPECT_EQ(Math::UnitRandom(), second);
    double largest = 0.0;
    // Every draw must stay within [0, 1].
    for (int i = 0; i < 2000; ++i) {
        const double u = Math::UnitRandom();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        largest = std::max(largest, u);
    }
    // Dividing by the generator's own maximum: values reach near 1 on every platform.
    EXPECT_GT(largest, 0.9);
    const double s = Math::SymmetricRandom(99);
    EXPECT_GE(s, -1.0);
    EXPECT_LE(s, 1.0);
    // The last argument is a seed here too; the result must lie within [10, 20].
    const double v = Math::IntervalRandom(10.0, 20.0, 5);
    EXPECT_GE(v, 10.0);
    EXPECT_LE(v, 20.0);
}

TEST(OXVector2, NormalizeTurnsTinyVectorsIntoZero) {
    // A length of 1e-9 is treated as zero, giving the zero vector rather than a huge unit vector.
    Vector2 tiny(1e-9, 0.0);
    tiny.Normalize();
    EXPECT_EQ(tiny, Vector2(0.0, 0.0));
    Vector2 v(3.0, 4.0);
    // Normalize returns the length it had before: |(3, 4)| = 5.
    EXPECT_DOUBLE_EQ(v.Normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
}

TEST(OXVector2, OrthonormalizeAndBasis) {
    Vector2 u(2.0, 0.0);
    Vector2 v(1.0, 3.0);
    // u becomes (1, 0). v loses its component along u, (1, 0), leaving (0, 3), which normalises to
    // (0, 1).
    Vector2::Orthonormalize(u, v);
    EXPECT_EQ(u, Vector2(1.0, 0.0));
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_NEAR(v.y, 1.0, 1e-15);
    Vector2 a;
    Vector2 b(0.0, 2.0);
    // b is normalised to (0, 1) and a comes out perpendicular to it as (1, -0).
    Vector2::GenerateOrthonormalBasis(a, b);
    EXPECT_EQ(b, Vector2(0.0, 1.0));
    EXPECT_EQ(a, Vector2(1.0, -0.0));
}

TEST(OXVector2, ComputeExtremes) {
    const Vector2 points[] = {{1.0, 5.0}, {-2.0, 7.0}, {4.0, -1.0}, {0.0, 0.0}};
    Vector2 min;
    Vector2 max;
    // The extremes are taken per coordinate, so min (-2, -1) combines x from one point and y from
    // another.
    Vector2::ComputeExtremes(4, points, min, max);
    EXPECT_EQ(min, Vector2(-2.0, -1.0));
    EXPECT_EQ(max, Vector2(4.0, 7.0));
}

TEST(OXVector2, BarycentricsReproduceThePointAndRejectFlatTriangles) {
    const Vector2 a(0.0, 0.0), b(4.0, 0.0), c(0.0, 2.0);
    const Vector2 p(1.0, 0.5);
    double w[3];
    // For p = (1, 0.5) the weights are 0.5, 0.25 and 0.25: b * 0.25 = (1, 0) and c * 0.25 = (0,
    // 0.5).
    ASSERT_TRUE(p.GetBarycentrics(a, b, c, w));
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-15);
    const Vector2 back = a * w[0] + b * w[1] + c * w[2];
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    // All three points lie on the x axis, so the triangle has no area; the call fails and zeroes
    // every weight.
    EXPECT_FALSE(p.GetBarycentrics(a, b, Vector2(8.0, 0.0), w, 1e-9));
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], 0.0);
}

TEST(OXMatrix2, ConstructorsFillAsDocumented) {
    const double e[4] = {1.0, 2.0, 3.0, 4.0};
    // true reads e row by row, so m[1] = e[1] = 2; false reads it column by column, so m[1] = e[2]
    // = 3.
    const Matrix2 rows(e, true);
    const Matrix2 columns(e, false);
    EXPECT_EQ(rows.m[1], 2.0);
    EXPECT_EQ(columns.m[1], 3.0);
    // With true the vectors become columns: (1, 2) fills m[0] and m[2].
    const Matrix2 fromColumns(Vector2(1.0, 2.0), Vector2(3.0, 4.0), true);
    EXPECT_EQ(fromColumns.m[0], 1.0);
    EXPECT_EQ(fromColumns.m[2], 2.0);
    // Tensor product u v^T: m[1] = 1 * 4 and m[2] = 2 * 3.
    const Matrix2 tensor(Vector2(1.0, 2.0), Vector2(3.0, 4.0));
    EXPECT_EQ(tensor.m[1], 4.0);
    EXPECT_EQ(tensor.m[2], 6.0);
    // Matrix2(true) gives the zero matrix and Matrix2(false) the identity.
    EXPECT_EQ(Matrix2(true).m[0], 0.0);
    EXPECT_EQ(Matrix2(false).m[3], 1.0);
}

TEST(OXMatrix2, InverseTimesMatrixIsIdentityAndSingularGivesZero) {
    const Matrix2 m(2.0, 1.0, 1.0, 3.0);
    // Determinant 2 * 3 - 1 * 1 = 5, so the inverse exists.
    const Matrix2 product = m * m.Inverse();
    EXPECT_NEAR(product.m[0], 1.0, 1e-15);
    EXPECT_NEAR(product.m[1], 0.0, 1e-15);
    EXPECT_NEAR(product.m[2], 0.0, 1e-15);
    EXPECT_NEAR(product.m[3], 1.0, 1e-15);
    // Row 1 is twice row 0, so the determinant is 0 and Inverse returns the zero matrix.
    const Matrix2 singular = Matrix2(1.0, 2.0, 2.0, 4.0).Inverse();
    for (double e : singular.m) EXPECT_EQ(e, 0.0);
    // Division by 0 gives kMaxReal in every entry rather than infinities.
    const Matrix2 divided = m / 0.0;
    for (double e : divided.m) EXPECT_EQ(e, Math::kMaxReal);
}

TEST(OXMatrix2, ProductsWithTransposes) {
    const Matrix2 a(1.0, 2.0, 3.0, 4.0);
    const Matrix2 b(5.0, 6.0, 7.0, 8.0);
    const Matrix2 expected = a.Transpose() * b.Transpose();
    const Matrix2 actual = a.TransposeTimesTranspose(b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(actual.m[i], expected.m[i]);
    // TransposeTimes multiplies columns of a by columns of b; TimesTranspose multiplies rows of a
    // by rows of b.
    EXPECT_EQ(a.TransposeTimes(b).m[0], 1.0 * 5.0 + 3.0 * 7.0);
    EXPECT_EQ(a.TimesTranspose(b).m[0], 1.0 * 5.0 + 2.0 * 6.0);
    // QForm(u, v) is u^T A v; with these unit vectors it picks the entry in row 0, column 1, which
    // is 2.
    EXPECT_EQ(a.QForm(Vector2(1.0, 0.0), Vector2(0.0, 1.0)), 2.0);
    // 1 * 4 - 2 * 3 = -2.
    EXPECT_EQ(a.Determinant(), -2.0);
}

TEST(OXMatrix2, RotationAngleRoundTrips) {
    double angle = 0.0;
    // Matrix2(double) builds a rotation by that angle, and ExtractAngle must recover it.
    Matrix2(0.75).ExtractAngle(angle);
    EXPECT_NEAR(angle, 0.75, 1e-15);
    Matrix2(true).ExtractAngle(angle);
    EXPECT_EQ(angle, 0.0);
}

TEST(OXMatrix2, OrthonormalizeKeepsAZeroColumnZero) {
    // Column 0, held in m[0] and m[2], is zero and must stay zero. Column 1, (1, 1), normalises to
    // sqrt(0.5) each.
    Matrix2 m(0.0, 1.0, 0.0, 1.0);
    m.Orthonormalize();
    EXPECT_EQ(m.m[0], 0.0);
    EXPECT_EQ(m.m[2], 0.0);
    EXPECT_NEAR(m.m[1], std::sqrt(0.5), 1e-15);
    Matrix2 skew(2.0, 1.0, 0.0, 1.0);
    skew.Orthonormalize();
    // After orthonormalising, the dot product of the two columns must vanish.
    EXPECT_NEAR(skew.m[0] * skew.m[1] + skew.m[2] * skew.m[3], 0.0, 1e-15);
}

TEST(OXMatrix2, EigenDecompositionReconstructsSymmetricMatrices) {
    const Matrix2 cases[] = {Matrix2(2.0, 1.0, 1.0, 3.0), Matrix2(5.0, -2.0, -2.0, 1.0),
                             Matrix2(4.0, 0.0, 0.0, 9.0)};
    for (const Matrix2& m : cases) {
        Matrix2 rotation;
        Matrix2 diagonal;
        m.EigenDecomposition(rotation, diagonal);
        // Rebuilding rotation * diagonal * rotation^T must give back m; the third case is already
        // diagonal.
        const Matrix2 back = rotation * diagonal.TimesTranspose(rotation);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.m[i], m.m[i], 1e-12);
    }
}

TEST(OXHmQuadToSqr, UnitSquareIsTheIdentity) {
    // Corners in the order p00, p10, p11, p01; for the unit square itself, Transform must leave
    // points where they are.
    const HmQuadToSqr h({0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0});
    EXPECT_EQ(h.T, Vector2(0.0, 0.0));
    EXPECT_EQ(h.G, Vector2(0.0, 0.0));
    EXPECT_EQ(h.D, Vector2(1.0, 1.0));
    const Vector2 p = h.Transform({0.3, 0.7});
    EXPECT_NEAR(p.x, 0.3, 1e-15);
    EXPECT_NEAR(p.y, 0.7, 1e-15);
}

TEST(OXHmQuadToSqr, MapsAQuadrilateralsCornersOntoTheUnitSquare) {
    const Vector2 p00(1.0, 1.0), p10(5.0, 2.0), p11(6.0, 7.0), p01(0.0, 4.0);
    const HmQuadToSqr h(p00, p10, p11, p01);
    const struct {
        Vector2 in;
        Vector2 out;
    } corners[] = {{p00, {0.0, 0.0}}, {p10, {1.0, 0.0}}, {p11, {1.0, 1.0}}, {p01, {0.0, 1.0}}};
    for (const auto& c : corners) {
        const Vector2 q = h.Transform(c.in);
        EXPECT_NEAR(q.x, c.out.x, 1e-12);
        EXPECT_NEAR(q.y, c.out.y, 1e-12);
    }
}

}  // namespace

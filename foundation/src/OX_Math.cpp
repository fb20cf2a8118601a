/*
 * Scalar helpers that keep standard math defined on bad input by returning fixed values, random
 * numbers from std::rand, and polynomial approximations of trigonometric, inverse trigonometric
 * and negative exponential functions evaluated by Horner's rule. Vector2 and Matrix2 add 2D vector
 * and 2×2 matrix algebra; Matrix2 keeps its elements row-major and multiplies column vectors.
 * Division of a matrix by zero and inversion of a near-singular matrix give kMaxReal elements or a
 * zero matrix instead of infinities. HmQuadToSqr does its setup in the constructor, so Transform
 * maps a quadrilateral onto the unit square with a few multiplies and one divide.
 */
#include "foundation/OX_Math.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace OX_Math {
namespace {

// Reciprocals of ln 2 and ln 10; multiplying a natural log by them gives base-2 and base-10 logs.
constexpr double kLn2Inverse = 1.4426950408889634;
constexpr double kLn10Inverse = 0.43429448190325176;
// Vectors at or below this length normalize to the zero vector.
constexpr double kTinyLength = 1e-8;

// Coefficients from the constant term up, evaluated by Horner's rule.
double Poly(double u, std::initializer_list<double> coefficients) {
    double sum = 0.0;
    // Walks from the highest coefficient down; e.g. {1, 2, 3} at u = 2: 3, then 3·2 + 2 = 8, then
    // 8·2 + 1 = 17.
    for (auto it = coefficients.end(); it != coefficients.begin();) {
        sum = sum * u + *--it;
    }
    return sum;
}

double RandomFraction(unsigned int seed) {
    // Seed 0 keeps the shared generator running; any other seed restarts it, so equal nonzero
    // seeds give equal values.
    if (seed != 0) {
        std::srand(seed);
    }
    // RAND_MAX rather than 2^31 - 1: the Windows generator stops at 32767.
    return static_cast<double>(std::rand()) / RAND_MAX;
}

double NegExpFromPoly(double p) {
    const double p2 = p * p;
    // The fourth power's reciprocal; e.g. p = 2 gives 1/16.
    return 1.0 / (p2 * p2);
}

// Shared with the sqrt(1 - x) factor in the FastInvSin and FastInvCos pairs.
double InvSinPoly0(double x) {
    return Poly(x, {1.5707288, -0.2121144, 0.074261, -0.0187293});
}

double InvSinPoly1(double x) {
    return Poly(x, {1.570796305, -0.2145988016, 0.0889789874, -0.0501743046, 0.030891881, -0.0170881256,
                    0.0066700901, -0.0012624911});
}

}  // namespace

double Math::Log(double x) {
    // Non-positive input gives 0 rather than NaN or -infinity; Log2 and Log10 do the same.
    return x > 0.0 ? std::log(x) : 0.0;
}
double Math::Log2(double x) {
    return x > 0.0 ? std::log(x) * kLn2Inverse : 0.0;
}
double Math::Log10(double x) {
    return x > 0.0 ? std::log(x) * kLn10Inverse : 0.0;
}

double Math::ACos(double x) {
    // Inputs outside [-1, 1] clamp to the end values instead of NaN; ASin does the same.
    if (x <= -1.0) return kPi;
    if (x >= 1.0) return 0.0;
    return std::acos(x);
}

double Math::ASin(double x) {
    if (x <= -1.0) return -kHalfPi;
    if (x >= 1.0) return kHalfPi;
    return std::asin(x);
}

double Math::ATan(double x) {
    return std::atan(x);
}
double Math::ATan2(double y, double x) {
    return (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
}
double Math::Ceil(double x) {
    return std::ceil(x);
}
double Math::Cos(double x) {
    return std::cos(x);
}
double Math::Exp(double x) {
    return std::exp(x);
}
double Math::FAbs(double x) {
    return std::fabs(x);
}
double Math::Floor(double x) {
    return std::floor(x);
}
double Math::FMod(double x, double y) {
    // A zero divisor returns 0.
    return y == 0.0 ? 0.0 : std::fmod(x, y);
}
double Math::InvSqrt(double x) {
    // Zero returns 0 instead of infinity.
    return x == 0.0 ? 0.0 : 1.0 / std::sqrt(x);
}
double Math::Pow(double base, double power) {
    // Any negative base gives kMaxReal, even for integral powers such as (-2)^2.
    return base >= 0.0 ? std::pow(base, power) : kMaxReal;
}
double Math::Sin(double x) {
    return std::sin(x);
}
double Math::Sqr(double x) {
    return x * x;
}
double Math::Sqrt(double x) {
    // Negative input gives 0.
    return x >= 0.0 ? std::sqrt(x) : 0.0;
}
double Math::Tan(double x) {
    return std::tan(x);
}
int Math::Sign(int x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}
double Math::Sign(double x) {
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

double Math::UnitRandom(unsigned int seed) {
    return RandomFraction(seed);
}
double Math::SymmetricRandom(unsigned int seed) {
    // Maps the [0, 1] fraction onto [-1, 1]; IntervalRandom maps it onto [min, max].
    return 2.0 * RandomFraction(seed) - 1.0;
}
double Math::IntervalRandom(double min, double max, unsigned int seed) {
    return min + (max - min) * RandomFraction(seed);
}

double Math::Clamp(double x, double min, double max) {
    // The lower bound is tested first, so with min above max, e.g. Clamp(5, 10, 0), the result is
    // min.
    if (x <= min) return min;
    if (max <= x) return max;
    return x;
}

double Math::Saturate(double x) {
    return x <= 0.0 ? 0.0 : (x < 1.0 ? x : 1.0);
}

double Math::FastSin0(double x) {
    // Odd function as x·P(x²); the 1 variants evaluate more terms than the 0 variants.
    return x * Poly(x * x, {1.0, -0.16605, 0.00761});
}
double Math::FastSin1(double x) {
    return x * Poly(x * x, {1.0, -0.1666666664, 0.0083333315, -0.000198409, 2.7526e-6, -2.39e-8});
}
double Math::FastCos0(double x) {
    return Poly(x * x, {1.0, -0.4967, 0.03705});
}
double Math::FastCos1(double x) {
    return Poly(x * x, {1.0, -0.4999999963, 0.0416666418, -0.0013888397, 2.47609e-5, -2.605e-7});
}
double Math::FastTan0(double x) {
    return x * Poly(x * x, {1.0, 0.31755, 0.2033});
}
double Math::FastTan1(double x) {
    return x * Poly(x * x,
                    {1.0, 0.3333314036, 0.1333923995, 0.0533740603, 0.0245650893, 0.002900525, 0.0095168091});
}
double Math::FastInvSin0(double x) {
    // π/2 minus the FastInvCos form; fabs keeps the root defined for x above 1. At x = 1 the
    // result is π/2.
    return kHalfPi - std::sqrt(std::fabs(1.0 - x)) * InvSinPoly0(x);
}
double Math::FastInvSin1(double x) {
    return kHalfPi - std::sqrt(std::fabs(1.0 - x)) * InvSinPoly1(x);
}
double Math::FastInvCos0(double x) {
    return std::sqrt(std::fabs(1.0 - x)) * InvSinPoly0(x);
}
double Math::FastInvCos1(double x) {
    return std::sqrt(std::fabs(1.0 - x)) * InvSinPoly1(x);
}
double Math::FastInvTan0(double x) {
    return x * Poly(x * x, {0.999866, -0.3302995, 0.180141, -0.085133, 0.0208351});
}
double Math::FastInvTan1(double x) {
    return x * Poly(x * x, {1.0, -0.3333314528, 0.1999355085, -0.1420889944, 0.1065626393, -0.07528964,
                            0.0429096138, -0.0161657367, 0.0028662257});
}
double Math::FastNegExp0(double x) {
    // Result is 1/P(x)^4.
    return NegExpFromPoly(Poly(x, {1.0, 0.2507213, 0.0292732, 0.0038278}));
}
double Math::FastNegExp1(double x) {
    return NegExpFromPoly(Poly(x, {1.0, 0.24991035, 0.03158565, 0.00227723, 0.00026695}));
}
double Math::FastNegExp2(double x) {
    return NegExpFromPoly(Poly(x, {1.0, 0.250010936, 0.031198056, 0.002673255, 0.000127992, 1.4876e-5}));
}
double Math::FastNegExp3(double x) {
    return NegExpFromPoly(
        Poly(x, {1.0, 0.2499986842, 0.0312575832, 0.0025913712, 0.000171562, 5.4302e-6, 6.906e-7}));
}

// ---- Vector2 ----

Vector2& Vector2::operator=(const Tuple& t) {
    x = t.x;
    y = t.y;
    return *this;
}

double Vector2::Length() const {
    return std::sqrt(x * x + y * y);
}

// Returns the length before scaling; a vector no longer than kTinyLength becomes zero.
double Vector2::Normalize() {
    const double length = Length();
    if (length > kTinyLength) {
        x /= length;
        y /= length;
    } else {
        x = y = 0.0;
    }
    return length;
}

// n ≤ 0 leaves min and max untouched. Both start at the first point, so no point can be below min
// and above max at once, which makes else-if enough.
void Vector2::ComputeExtremes(int n, const Vector2* points, Vector2& min, Vector2& max) {
    if (n <= 0) return;
    min = max = points[0];
    for (int i = 1; i < n; ++i) {
        const Vector2& p = points[i];
        if (p.x < min.x) {
            min.x = p.x;
        } else if (p.x > max.x) {
            max.x = p.x;
        }
        if (p.y < min.y) {
            min.y = p.y;
        } else if (p.y > max.y) {
            max.y = p.y;
        }
    }
}

// Gram-Schmidt: u becomes unit, v loses its part along u and is normalized; a v parallel to u ends
// as zero.
void Vector2::Orthonormalize(Vector2& u, Vector2& v) {
    u.Normalize();
    v = v - u * u.Dot(v);
    v.Normalize();
}

void Vector2::GenerateOrthonormalBasis(Vector2& u, Vector2& v) {
    v.Normalize();
    // v turned a quarter turn clockwise; e.g. v = (0, 1) gives u = (1, 0).
    u = Vector2(v.y, -v.x);
}

bool Vector2::GetBarycentrics(const Vector2& a, const Vector2& b, const Vector2& c, double out[3],
                              double epsilon) const {
    const Vector2 ac = a - c;
    const Vector2 bc = b - c;
    // Twice the signed area of the triangle; at or below epsilon it is degenerate and all three
    // weights are 0.
    const double det = ac.x * bc.y - ac.y * bc.x;
    if (std::fabs(det) <= epsilon) {
        out[0] = out[1] = out[2] = 0.0;
        return false;
    }
    const Vector2 d = *this - c;
    out[0] = (bc.y * d.x - bc.x * d.y) / det;
    out[1] = (ac.x * d.y - ac.y * d.x) / det;
    // E.g. a (1, 0), b (0, 1), c (0, 0) and point (0.25, 0.25): det 1, weights 0.25, 0.25 and 0.5.
    out[2] = 1.0 - out[0] - out[1];
    return true;
}

// ---- Matrix2 ----

Matrix2::Matrix2(bool zero) {
    if (zero) {
        MakeZero();
    } else {
        MakeIdentity();
    }
}

Matrix2::Matrix2(double m00, double m01, double m10, double m11) : m{m00, m01, m10, m11} {}

// rowMajor false reads e as columns, swapping the off-diagonal elements.
Matrix2::Matrix2(const double e[4], bool rowMajor)
    : m{e[0], rowMajor ? e[1] : e[2], rowMajor ? e[2] : e[1], e[3]} {}

Matrix2::Matrix2(const Vector2& u, const Vector2& v, bool columns)
    : m{u.x, columns ? v.x : u.y, columns ? u.y : v.x, v.y} {}

Matrix2::Matrix2(const Vector2 vectors[2], bool columns) : Matrix2(vectors[0], vectors[1], columns) {}

Matrix2::Matrix2(double d0, double d1) {
    MakeDiagonal(d0, d1);
}

Matrix2::Matrix2(double angle) {
    MakeRotation(angle);
}

Matrix2::Matrix2(const Vector2& u, const Vector2& v) {
    MakeTensorProduct(u, v);
}

void Matrix2::MakeZero() {
    MakeDiagonal(0.0, 0.0);
}
void Matrix2::MakeIdentity() {
    MakeDiagonal(1.0, 1.0);
}

void Matrix2::MakeDiagonal(double d0, double d1) {
    m[0] = d0;
    m[1] = m[2] = 0.0;
    m[3] = d1;
}

void Matrix2::MakeRotation(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    *this = Matrix2(c, -s, s, c);
}

void Matrix2::MakeTensorProduct(const Vector2& u, const Vector2& v) {
    *this = Matrix2(u.x * v.x, u.x * v.y, u.y * v.x, u.y * v.y);
}

Matrix2 Matrix2::operator+(const Matrix2& b) const {
    return Matrix2(*this) += b;
}
Matrix2 Matrix2::operator-(const Matrix2& b) const {
    return Matrix2(*this) -= b;
}
Matrix2 Matrix2::operator-() const {
    return *this * -1.0;
}
Matrix2 Matrix2::operator*(double s) const {
    return Matrix2(*this) *= s;
}
Matrix2 Matrix2::operator/(double s) const {
    return Matrix2(*this) /= s;
}

Matrix2& Matrix2::operator+=(const Matrix2& b) {
    for (int i = 0; i < 4; ++i) m[i] += b.m[i];
    return *this;
}

Matrix2& Matrix2::operator-=(const Matrix2& b) {
    for (int i = 0; i < 4; ++i) m[i] -= b.m[i];
    return *this;
}

Matrix2& Matrix2::operator*=(double s) {
    for (double& e : m) e *= s;
    return *this;
}

Matrix2& Matrix2::operator/=(double s) {
    // Division by zero sets every element to kMaxReal.
    for (double& e : m) e = (s == 0.0) ? Math::kMaxReal : e / s;
    return *this;
}

Vector2 Matrix2::operator*(const Vector2& v) const {
    return {m[0] * v.x + m[1] * v.y, m[2] * v.x + m[3] * v.y};
}

Matrix2 Matrix2::operator*(const Matrix2& b) const {
    return Matrix2(m[0] * b.m[0] + m[1] * b.m[2], m[0] * b.m[1] + m[1] * b.m[3],
                   m[2] * b.m[0] + m[3] * b.m[2], m[2] * b.m[1] + m[3] * b.m[3]);
}

Matrix2 Matrix2::Transpose() const {
    return Matrix2(m[0], m[2], m[1], m[3]);
}
Matrix2 Matrix2::TransposeTimes(const Matrix2& b) const {
    return Transpose() * b;
}
Matrix2 Matrix2::TimesTranspose(const Matrix2& b) const {
    return *this * b.Transpose();
}
Matrix2 Matrix2::TransposeTimesTranspose(const Matrix2& b) const {
    return Transpose() * b.Transpose();
}
double Matrix2::QForm(const Vector2& u, const Vector2& v) const {
    return u.Dot(*this * v);
}
double Matrix2::Determinant() const {
    return m[0] * m[3] - m[1] * m[2];
}
Matrix2 Matrix2::Adjoint() const {
    return Matrix2(m[3], -m[1], -m[2], m[0]);
}

Matrix2 Matrix2::Inverse(double epsilon) const {
    const double det = Determinant();
    // A near-singular matrix gives the zero matrix. Otherwise, e.g. diag(2, 4): det 8, adjoint
    // diag(4, 2), inverse diag(0.5, 0.25).
    if (std::fabs(det) <= epsilon) {
        return Matrix2(true);
    }
    return Adjoint() / det;
}

void Matrix2::ExtractAngle(double& angle) const {
    // Angle of the first column.
    angle = Math::ATan2(m[2], m[0]);
}

// Gram-Schmidt on the columns: column 0 (m[0], m[2]) is normalized, then column 1 loses its part
// along it and is normalized.
void Matrix2::Orthonormalize() {
    const double inv0 = Math::InvSqrt(m[0] * m[0] + m[2] * m[2]);
    m[0] *= inv0;
    m[2] *= inv0;
    const double dot = m[0] * m[1] + m[2] * m[3];
    m[1] -= dot * m[0];
    m[3] -= dot * m[2];
    const double inv1 = Math::InvSqrt(m[1] * m[1] + m[3] * m[3]);
    m[1] *= inv1;
    m[3] *= inv1;
}

// Only m[1] is read as the off-diagonal term, so the matrix is taken as symmetric. Eigenvalues
// come out ascending, and rotation's first column is the eigenvector of e0. E.g. {2, 1, 1, 2}:
// root 2, eigenvalues 1 and 3, first column (0.707, -0.707).
void Matrix2::EigenDecomposition(Matrix2& rotation, Matrix2& diagonal) const {
    const double diagonalSum = std::fabs(m[0]) + std::fabs(m[3]);
    // The off-diagonal term is below the diagonal's precision: the matrix is already diagonal.
    if (diagonalSum + std::fabs(m[1]) == diagonalSum) {
        rotation.MakeIdentity();
        diagonal.MakeDiagonal(m[0], m[3]);
        return;
    }
    const double difference = m[0] - m[3];
    const double root = std::sqrt(difference * difference + 4.0 * m[1] * m[1]);
    const double e0 = 0.5 * (m[0] + m[3] - root);
    const double e1 = 0.5 * (m[0] + m[3] + root);
    diagonal.MakeDiagonal(e0, e1);
    // Both branches give an eigenvector of e0; the sign of difference picks which formula is used.
    double c = difference >= 0.0 ? m[1] : e0 - m[3];
    double s = difference >= 0.0 ? e0 - m[0] : m[1];
    const double inv = Math::InvSqrt(c * c + s * s);
    c *= inv;
    s *= inv;
    rotation = Matrix2(c, -s, s, c);
}

// ---- HmQuadToSqr ----

HmQuadToSqr::HmQuadToSqr(const Vector2& p00, const Vector2& p10, const Vector2& p11, const Vector2& p01)
    : T(p00), M(Matrix2(p10 - p00, p01 - p00, true).Inverse()) {
    // M sends the edges p10 - p00 and p01 - p00 to (1, 0) and (0, 1), so c is p11 in that frame. G
    // and D are chosen so Transform sends p11 to (1, 1); a parallelogram has c = (1, 1), G = 0 and
    // D = (1, 1), which leaves the mapping affine.
    const Vector2 c = M * (p11 - p00);
    G = Vector2((c.y - 1.0) / c.x, (c.x - 1.0) / c.y);
    D = G + Vector2(1.0, 1.0);
}

Vector2 HmQuadToSqr::Transform(const Vector2& p) const {
    // Move p00 to the origin, change to the edge frame, then divide projectively; e.g. p10 gives q
    // = (1, 0), whose denominator equals D.x, so x = 1.
    const Vector2 q = M * (p - T);
    const double denominator = 1.0 + G.x * q.x + G.y * q.y;
    return {D.x * q.x / denominator, D.y * q.y / denominator};
}

}  // namespace OX_Math

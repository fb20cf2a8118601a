// Double-precision scalar helpers with guarded domains, fast polynomial approximations, and small 2D types
// (vector, 2x2 matrix, quadrilateral-to-square homography). All functions are pure and thread-safe except
// the random functions, which use and may reseed the C library generator.
#pragma once

namespace OX_Math {

/// Storage form of a 2D vector.
struct Tuple {
    double x;
    double y;
};

class Math {
  public:
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kHalfPi = kPi / 2.0;
    static constexpr double kMaxReal = 1.7976931348623157e308;

    /// Natural, base-2 and base-10 logarithms for x > 0; 0 otherwise.
    static double Log(double x);
    static double Log2(double x);
    static double Log10(double x);
    /// Arc cosine and arc sine with the argument's domain clamped to [-1, 1].
    static double ACos(double x);
    static double ASin(double x);
    static double ATan(double x);
    /// 0 when both arguments are 0.
    static double ATan2(double y, double x);
    static double Ceil(double x);
    static double Cos(double x);
    static double Exp(double x);
    static double FAbs(double x);
    static double Floor(double x);
    /// 0 when y is 0.
    static double FMod(double x, double y);
    /// 1 / sqrt(x); 0 for x = 0.
    static double InvSqrt(double x);
    /// pow(b, p) for b >= 0; kMaxReal for a negative base (never NaN).
    static double Pow(double base, double power);
    static double Sin(double x);
    static double Sqr(double x);
    /// sqrt(x) for x >= 0; 0 otherwise.
    static double Sqrt(double x);
    static double Tan(double x);
    static int Sign(int x);
    static double Sign(double x);
    /// Random values from the C library generator, reseeded first when seed is not 0.
    static double UnitRandom(unsigned int seed = 0);
    static double SymmetricRandom(unsigned int seed = 0);
    static double IntervalRandom(double min, double max, unsigned int seed = 0);
    /// min when x <= min, max when max <= x, x otherwise.
    static double Clamp(double x, double min, double max);
    /// x clamped to [0, 1].
    static double Saturate(double x);

    /// Polynomial approximations: the 0 forms are cheaper, the 1 forms closer. Valid near [-pi/2, pi/2]
    /// (trigonometric), [0, 1] (inverse sine and cosine), [-1, 1] (inverse tangent), x >= 0 (negative exp).
    static double FastSin0(double x);
    static double FastSin1(double x);
    static double FastCos0(double x);
    static double FastCos1(double x);
    static double FastTan0(double x);
    static double FastTan1(double x);
    static double FastInvSin0(double x);
    static double FastInvSin1(double x);
    static double FastInvCos0(double x);
    static double FastInvCos1(double x);
    static double FastInvTan0(double x);
    static double FastInvTan1(double x);
    static double FastNegExp0(double x);
    static double FastNegExp1(double x);
    static double FastNegExp2(double x);
    static double FastNegExp3(double x);
};

class Vector2 {
  public:
    double x = 0.0;
    double y = 0.0;

    Vector2() = default;
    Vector2(double x_, double y_) : x(x_), y(y_) {}
    Vector2(const Tuple& t) : x(t.x), y(t.y) {}
    Vector2& operator=(const Tuple& t);

    Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    Vector2 operator*(double s) const { return {x * s, y * s}; }
    bool operator==(const Vector2& v) const = default;
    double Dot(const Vector2& v) const { return x * v.x + y * v.y; }
    double Length() const;
    /// Scales to unit length; a vector not longer than 1e-8 becomes (0, 0). Returns the old length.
    double Normalize();

    /// Bounding box of n points (n >= 1).
    static void ComputeExtremes(int n, const Vector2* points, Vector2& min, Vector2& max);
    /// Gram-Schmidt: u normalized, v made orthogonal to u and normalized.
    static void Orthonormalize(Vector2& u, Vector2& v);
    /// v normalized, u = (v.y, -v.x).
    static void GenerateOrthonormalBasis(Vector2& u, Vector2& v);
    /// Barycentric coordinates of this point in triangle (a, b, c); false and all 0 when the triangle's
    /// determinant is not above epsilon in magnitude.
    bool GetBarycentrics(const Vector2& a, const Vector2& b, const Vector2& c, double out[3],
                         double epsilon = 0.0) const;
};

/// 2x2 matrix, row-major m00, m01, m10, m11; acts on column vectors (M v).
class Matrix2 {
  public:
    double m[4];

    explicit Matrix2(bool zero = true);
    Matrix2(double m00, double m01, double m10, double m11);
    /// Copies the array as rows when rowMajor is set, as columns otherwise.
    Matrix2(const double entries[4], bool rowMajor);
    /// The vectors become columns when columns is set, rows otherwise.
    Matrix2(const Vector2& u, const Vector2& v, bool columns);
    Matrix2(const Vector2 vectors[2], bool columns);
    /// Diagonal matrix.
    Matrix2(double d0, double d1);
    /// Rotation [cos, -sin; sin, cos] by an angle in radians.
    explicit Matrix2(double angle);
    /// Tensor product m_ij = u_i v_j.
    Matrix2(const Vector2& u, const Vector2& v);

    void MakeZero();
    void MakeIdentity();
    void MakeDiagonal(double d0, double d1);
    void MakeRotation(double angle);
    void MakeTensorProduct(const Vector2& u, const Vector2& v);

    Matrix2 operator+(const Matrix2& b) const;
    Matrix2 operator-(const Matrix2& b) const;
    Matrix2 operator-() const;
    Matrix2 operator*(double s) const;
    /// Every entry becomes Math::kMaxReal when s is 0.
    Matrix2 operator/(double s) const;
    Matrix2& operator+=(const Matrix2& b);
    Matrix2& operator-=(const Matrix2& b);
    Matrix2& operator*=(double s);
    Matrix2& operator/=(double s);
    Vector2 operator*(const Vector2& v) const;
    Matrix2 operator*(const Matrix2& b) const;

    Matrix2 Transpose() const;
    Matrix2 TransposeTimes(const Matrix2& b) const;           ///< A^T B
    Matrix2 TimesTranspose(const Matrix2& b) const;           ///< A B^T
    Matrix2 TransposeTimesTranspose(const Matrix2& b) const;  ///< A^T B^T
    double QForm(const Vector2& u, const Vector2& v) const;   ///< u . (M v)
    double Determinant() const;
    Matrix2 Adjoint() const;
    /// Adjoint over determinant; the zero matrix when |det| is not above epsilon.
    Matrix2 Inverse(double epsilon = 0.0) const;
    /// Rotation angle atan2(m10, m00), 0 when both are 0.
    void ExtractAngle(double& angle) const;
    /// Gram-Schmidt on the columns; a zero column stays zero.
    void Orthonormalize();
    /// For a symmetric matrix: this = rotation * diagonal * rotation^T.
    void EigenDecomposition(Matrix2& rotation, Matrix2& diagonal) const;
};

/// Homography mapping the quadrilateral p00, p10, p11, p01 onto the unit square's corners.
class HmQuadToSqr {
  public:
    Vector2 T;
    Vector2 G;
    Vector2 D;
    Matrix2 M;

    HmQuadToSqr(const Vector2& p00, const Vector2& p10, const Vector2& p11, const Vector2& p01);
    Vector2 Transform(const Vector2& p) const;
};

}  // namespace OX_Math

// Plain value types of the 3D host's API: numbers, vectors and affine matrices.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

using Int32 = int32_t;
using Int64 = int64_t;
using UInt32 = uint32_t;
using Float = double;
using Float32 = float;
using Bool = bool;
using String = std::string;  // UTF-8 text

struct Vector {
    Float x = 0, y = 0, z = 0;
    constexpr Vector() = default;
    constexpr Vector(Float ax, Float ay, Float az) : x(ax), y(ay), z(az) {}
    constexpr explicit Vector(Float all) : x(all), y(all), z(all) {}
    constexpr Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector operator-() const { return {-x, -y, -z}; }
    constexpr Vector operator*(Float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector operator/(Float s) const { return {x / s, y / s, z / s}; }
    Vector& operator+=(const Vector& o) { return *this = *this + o; }
    constexpr bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector& o) const { return !(*this == o); }
    constexpr Float Dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vector Cross(const Vector& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    constexpr Float SquaredLength() const { return Dot(*this); }
    Float GetLength() const { return std::sqrt(SquaredLength()); }
    Vector GetNormalized() const {
        const Float len = GetLength();
        return len > 0 ? *this / len : Vector();
    }
};

/// An affine transform: off is the translation, v1, v2, v3 the images of the x, y and z axes.
struct Matrix {
    Vector off, v1{1, 0, 0}, v2{0, 1, 0}, v3{0, 0, 1};
    constexpr Matrix() = default;
    constexpr Matrix(const Vector& o, const Vector& a, const Vector& b, const Vector& c)
        : off(o), v1(a), v2(b), v3(c) {}
    constexpr Vector operator*(const Vector& p) const { return off + v1 * p.x + v2 * p.y + v3 * p.z; }
    /// Applies only the linear part (directions).
    constexpr Vector TransformVector(const Vector& d) const { return v1 * d.x + v2 * d.y + v3 * d.z; }
    constexpr Matrix operator*(const Matrix& m) const {
        return {(*this) * m.off, TransformVector(m.v1), TransformVector(m.v2), TransformVector(m.v3)};
    }
};

/// The inverse of an affine matrix; a singular matrix gives the zero matrix.
inline Matrix Inverse(const Matrix& m) {
    const Float det = m.v1.Dot(m.v2.Cross(m.v3));
    if (det == 0) return Matrix(Vector(), Vector(), Vector(), Vector());
    // Rows of the inverse linear part are the cross products of the columns, over the determinant.
    const Vector r1 = m.v2.Cross(m.v3) / det, r2 = m.v3.Cross(m.v1) / det, r3 = m.v1.Cross(m.v2) / det;
    const Matrix lin(Vector(), {r1.x, r2.x, r3.x}, {r1.y, r2.y, r3.y}, {r1.z, r2.z, r3.z});
    return Matrix(-lin.TransformVector(m.off), lin.v1, lin.v2, lin.v3);
}

/// Rotation by heading (about y), pitch (about x) and bank (about z), in radians, applied bank first.
inline Matrix HPBToMatrix(const Vector& hpb) {
    const Float ch = std::cos(hpb.x), sh = std::sin(hpb.x);
    const Float cp = std::cos(hpb.y), sp = std::sin(hpb.y);
    const Float cb = std::cos(hpb.z), sb = std::sin(hpb.z);
    const Matrix h(Vector(), {ch, 0, -sh}, {0, 1, 0}, {sh, 0, ch});
    const Matrix p(Vector(), {1, 0, 0}, {0, cp, sp}, {0, -sp, cp});
    const Matrix b(Vector(), {cb, sb, 0}, {-sb, cb, 0}, {0, 0, 1});
    return h * p * b;
}

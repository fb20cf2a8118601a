#pragma once

/// A 2D point, x then y. `OX_PointTemplate<float>` is two 32-bit floats.
template <class T>
struct OX_PointTemplate {
    T x{};
    T y{};
};

static_assert(sizeof(OX_PointTemplate<float>) == 8);

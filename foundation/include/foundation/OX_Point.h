// A 2D point, x then y.
#pragma once

template <typename T>
struct OX_PointTemplate {
    T x;
    T y;
};

static_assert(sizeof(OX_PointTemplate<float>) == 8);

// Plain layouts of the three host types the image and matrix code works on.
// They are declared here until the host API headers exist; the layouts are the host's and must not change.
#pragma once

#include <cstddef>

#ifndef DAUBRIX_HOST_MATH_TYPES_DECLARED
#define DAUBRIX_HOST_MATH_TYPES_DECLARED

/// Float pixel of all software image work: straight (not premultiplied) colour, alpha first, range 0..1.
struct PF_PixelFloat {
    float alpha;
    float red;
    float green;
    float blue;
};

/// The host's 3x3 double matrix: row-major, row vectors multiplied on the left, translation in row 2.
struct PF_FloatMatrix {
    double mat[3][3];
};

/// The host's 4x4 double matrix: row-major, row vectors multiplied on the left, translation in row 3.
struct A_Matrix4 {
    double mat[4][4];
};

static_assert(sizeof(PF_PixelFloat) == 16 && offsetof(PF_PixelFloat, alpha) == 0 &&
              offsetof(PF_PixelFloat, blue) == 12);
static_assert(sizeof(PF_FloatMatrix) == 72);
static_assert(sizeof(A_Matrix4) == 128);

#endif

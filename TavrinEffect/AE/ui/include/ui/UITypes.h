#pragma once

#include <cstdint>

#include "foundation/OX_PointTemplate.h"

/// Integer rectangle of the user interface in window pixels. Containment is inclusive on all edges.
struct OX_Rect {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
};

static_assert(sizeof(OX_Rect) == 16);

/// A colour of four floats in 0..1, straight alpha.
struct OX_RGBA {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

static_assert(sizeof(OX_RGBA) == 16);

/// A window point of one event, 16-bit x then y.
using OX_WindowPoint = OX_PointTemplate<std::int16_t>;

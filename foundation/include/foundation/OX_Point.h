// A 2D point, x then y: one definition for the whole library.
#pragma once

#include "foundation/OX_PointTemplate.h"

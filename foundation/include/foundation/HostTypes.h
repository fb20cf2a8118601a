// The host types the image and matrix code works on (PF_PixelFloat, PF_FloatMatrix, A_Matrix4), from our
// declarations of the host API.
#pragma once

#include "ae/AE_Effect.h"

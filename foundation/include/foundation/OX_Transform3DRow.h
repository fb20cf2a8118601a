// Nearest-sample copy through a 4x4 matrix, one destination row at a time. Float pixels (PF_PixelFloat,
// straight colour). The matrix maps destination pixels to source pixels and is used as given.
#pragma once

#include "foundation/HostTypes.h"
#include "foundation/OX_GenericImageBuffer.h"

/// Row y, columns [left, right) of destination: where (x, y) maps inside the source, the source pixel at the
/// truncated position is copied and its alpha multiplied by opacity; other pixels keep their values.
void Transform3DRow(const OX_GenericImageBuffer& source, const OX_GenericImageBuffer& destination,
                    const A_Matrix4& matrix, int y, int left, int right, float opacity);

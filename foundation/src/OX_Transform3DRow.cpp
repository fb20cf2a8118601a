/*
 * Fills one destination row from x = left to right by mapping each pixel through the matrix and
 * copying the source pixel at the truncated position, with no filtering; it scales alpha by
 * opacity and leaves pixels that miss the source untouched.
 */
#include "foundation/OX_Transform3DRow.h"

#include "foundation/OX_Matrix.h"

void Transform3DRow(const OX_GenericImageBuffer& source, const OX_GenericImageBuffer& destination,
                    const A_Matrix4& matrix, int y, int left, int right, float opacity) {
    for (int x = left; x < right; ++x) {
        OX_PointTemplate<float> p{float(x), float(y)}, s{};
        Transform2DPoint4x4(&p, &matrix, &s);
        if (!(s.x >= 0 && s.y >= 0 && s.x < source.Width() && s.y < source.Height())) continue;
        PF_PixelFloat* d = destination.GetPixelAddress(x, y);
        *d = *source.GetPixelAddress(int(s.x), int(s.y));
        d->alpha *= opacity;
    }
}

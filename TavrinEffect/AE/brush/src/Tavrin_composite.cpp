/*
 * Blends top over bottom after scaling each one's alpha by its opacity.
 */
#include "brush/Tavrin_brush_services.h"
#include "foundation/OX_Transform2D.h"

// One "over" rule for the whole effect: the transform renderer's.
void CompositeNormal(const PF_PixelFloat& top, float topOpacity, const PF_PixelFloat& bottom,
                     float bottomOpacity, PF_PixelFloat& result) {
    const float a = top.alpha * topOpacity;
    const float b = bottom.alpha * bottomOpacity;
    // Zero only when both scaled alphas are zero; the result is then the all-zero pixel and no
    // blend is done.
    if (1.0f - (1.0f - b) * (1.0f - a) == 0.0f) {
        result = PF_PixelFloat{};
        return;
    }
    // Bottom's colour with its scaled alpha, in alpha, red, green, blue order.
    PF_PixelFloat out{b, bottom.red, bottom.green, bottom.blue};
    CompositeOverStraight(out, top, a);
    result = out;
}

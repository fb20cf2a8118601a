/*
 * Builds one preview output row by nearest-neighbour rescaling of the source and painting the
 * stroke's preview samples over it. RenderPreviewLine dispatches on pixel depth to PreviewLine.
 * PreviewLine walks the destination columns, steps through the source and the sample grid, and
 * copies the source pixel wherever no sample lies. Where a sample lies, PreviewPixel computes the
 * shown colour from the pass's draw mode and operation.
 */
#include "PreviewRender.h"

#include <algorithm>
#include <cmath>

#include "PixelIO.h"
#include "brush/Tavrin_brush_services.h"

namespace tavrin {

namespace {

template <class Pixel>
Pixel* Row(const FramePaintTarget& t, int64_t y) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(t.data) + t.rowBytes * y);
}

// The previewed pixel of a sample over source pixel S; false leaves the destination unchanged.
// A stroke sample previews with its weight as alpha and its coverage as strength.
bool PreviewPixel(const PreviewPass& pass, const TavrinSampleBasicData& s, const PF_PixelFloat& S,
                  const PF_PixelFloat& background, PF_PixelFloat& out) {
    constexpr const float* c = kGluePreviewColour;
    const float strength = s.alpha;
    // Draw modes 2 and 3 show the fixed glue colour at the sample's strength, whatever the
    // operation.
    if (pass.drawMode == 2 || pass.drawMode == 3) {
        const PF_PixelFloat glue{c[0], c[1], c[2], c[3]};
        if (pass.compositeOverInput)
            CompositeNormal(glue, strength, S, 1.0f, out);
        else
            out = glue;
        return true;
    }
    // The effective strength, for example previewOpacity 0.5 × sample alpha 0.8 = 0.4.
    const float E = pass.previewOpacity * strength;
    switch (pass.drawOperation) {
        case kDrawOpDraw:
            if (pass.compositeOverInput)
                CompositeNormal({s.weight, s.red, s.green, s.blue}, E, S, 1.0f, out);
            else
                out = {E * s.weight, s.red, s.green, s.blue};
            return true;
        // Erase and unpaint keep the source colour and only lower its alpha; without compositing
        // the pixel becomes fully transparent.
        case kDrawOpErase:
        case kDrawOpUnPaint:
            out = S;
            out.alpha = pass.compositeOverInput ? (1.0f - E) * S.alpha : 0.0f;
            return true;
        case kDrawOpRestore:
            if (pass.compositeOverInput) {
                // Restore blends the source toward the background pixel by E: with E 0.25, source
                // alpha 1 and background alpha 0, the alpha becomes 0.75.
                out = {(1 - E) * S.alpha + E * background.alpha, (1 - E) * S.red + E * background.red,
                       (1 - E) * S.green + E * background.green, (1 - E) * S.blue + E * background.blue};
            } else {
                out = S;
                out.alpha = E * S.alpha;
            }
            return true;
        // Unknown operations return false, so the caller writes nothing, not even the source
        // pixel.
        default:
            return false;
    }
}

template <class Pixel>
void PreviewLine(const PreviewPass& pass, int32_t y) {
    const FramePaintGridInfo& grid = *pass.grid;
    const FramePaintTarget &src = pass.source, &dst = pass.destination;
    // The source row is chosen by scaling: with a source height of 540 and a destination height of
    // 1080, row 101 gives sy 50.5, so source row 50.
    const float sy = float(y) * (float(src.height) / float(dst.height));
    // The test is against the grid height, not the source height.
    if (sy > float(grid.height)) return;
    const Pixel* in = Row<Pixel>(src, int64_t(std::floor(sy)));
    Pixel* out = Row<Pixel>(dst, y);
    const Pixel* back = Row<Pixel>(pass.background, y);
    // Samples exist only in the first grid.width / scanXStep columns; the max guards against a
    // step of 0.
    const int32_t columns = grid.width / std::max(1, grid.scanXStep);
    int64_t place =
        GetGridPlaceByCoordinatesWithStep(pass.background.originX, pass.background.originY + y, grid);
    // Destination pixels past the narrower width are not written.
    const int32_t n = std::min(src.width, dst.width);
    const float xScale = float(src.width) / float(dst.width);
    for (int32_t x = 0; x < n; ++x) {
        const TavrinSampleBasicData* s = x < columns ? pass.previewGrid.At(place) : nullptr;
        PF_PixelFloat result;
        if (s == nullptr)
            out[x] = *in;
        else if (PreviewPixel(pass, *s, PixelIO<Pixel>::Load(*in), PixelIO<Pixel>::Load(back[x]), result))
            PixelIO<Pixel>::ConvertResultPixelToOutput(out[x], result);
        in += int32_t(float(x + 1) * xScale) - int32_t(float(x) * xScale);
        place += grid.xStep;
    }
}

}  // namespace

void RenderPreviewLine(const PreviewPass& pass, int32_t y) {
    // A positive destination height also keeps the row scaling in PreviewLine from dividing by
    // zero.
    if (pass.grid == nullptr || pass.previewGrid.Empty() || pass.destination.height <= 0) return;
    switch (pass.destination.depth) {
        case 1:
            return PreviewLine<PF_Pixel>(pass, y);
        case 2:
            return PreviewLine<PF_Pixel16>(pass, y);
        case 3:
            return PreviewLine<PF_PixelFloat>(pass, y);
        default:
            return;
    }
}

}  // namespace tavrin

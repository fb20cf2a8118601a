/*
 * Turns an accepted payload into what rendering uses. Sample lists are cut down to one sample per
 * pixel, keeping the last one in file order. A brush texture is sized from the payload's own width
 * and height, then filled from its rows.
 */
#include "EntityDecode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "TavrinSamples.h"
#include "brush/TextureInfo.h"

namespace tavrin {

template <class Sample>
int32_t KeepLastSampleOfEachPixel(Sample* samples, int32_t count) {
    const auto before = [](const Sample& a, const Sample& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    // Grabs write row by row: samples in strictly rising (y, x) order are distinct without further work.
    if (std::adjacent_find(samples, samples + count, [&](const Sample& a, const Sample& b) {
            return !before(a, b);
        }) == samples + count)
        return count;
    // Sorting indices with stable_sort keeps samples of one pixel in file order, so each one but
    // the last in a run is shadowed. For example, samples 0:(1,1), 1:(0,0), 2:(1,1) sort to 1, 0,
    // 2, and sample 0 is dropped.
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) order[size_t(k)] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return before(samples[a], samples[b]); });
    std::vector<uint8_t> shadowed(static_cast<size_t>(count), 0);
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const Sample &a = samples[order[k]], &b = samples[order[k + 1]];
        if (a.x == b.x && a.y == b.y) shadowed[size_t(order[k])] = 1;
    }
    // Compacts in index order, so survivors keep file order; writing in place is sound because
    // kept never passes k.
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k)
        if (!shadowed[size_t(k)]) samples[kept++] = samples[k];
    return kept;
}

template int32_t KeepLastSampleOfEachPixel(TavrinFrameSampleData*, int32_t);
template int32_t KeepLastSampleOfEachPixel(TavrinFillSampleData*, int32_t);

PF_Err DecodeBrushTexture(const uint8_t* payload, TextureInfo& texture) {
    int32_t width = 0, height = 0;
    // Width sits at byte 4 and height at byte 8, with float pixel rows from byte 12; memcpy reads
    // them whatever their alignment.
    std::memcpy(&width, payload + 4, sizeof width);
    std::memcpy(&height, payload + 8, sizeof height);
    const PF_Err err = texture.Create(width, height);
    if (err != PF_Err_NONE) return err;
    // Each texture row receives Width() pixels from the payload's unpadded rows, one row per copy.
    const size_t rowBytes = size_t(texture.Width()) * sizeof(PF_PixelFloat);
    for (int32_t y = 0; y < texture.Height(); ++y)
        std::memcpy(texture.Row(y), payload + 12 + size_t(y) * rowBytes, rowBytes);
    return PF_Err_NONE;
}

}  // namespace tavrin

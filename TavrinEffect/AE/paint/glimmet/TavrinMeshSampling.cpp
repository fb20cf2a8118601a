// Reading paint off a built mesh: full resolution (bilinear between cells), between pyramid levels when
// the surface is seen smaller than painted, or from the live layer. Everything produced goes to the access
// record's sink or comes from its dispenser; the mesh is never written.
#include <cmath>

#include "glimmet/TavrinMesh.h"

using tavrin::MinimalSampleData;
using tavrin::TavrinGlimmetSampleData;

// Inline: it serves FillQuad alone.
inline void TavrinMesh::ColumnSamples(int32_t x, int32_t y, int32_t dx, bool down,
                                      const tavrin::TavrinMaterialID& material,
                                      const TavrinGlimmetSampleData* (&column)[2]) const {
    // A dense map is read straight from the quad's first cell: no bounds to test.
    const TextureMapPoint* at = m_map.DenseAt(x, y);
    const auto sample = [&](int32_t dy) {
        return GetMatchIDSample(at != nullptr ? at[dy * m_map.Width() + dx] : Cell(x + dx, y + dy), material);
    };
    column[0] = sample(0), column[1] = down ? sample(1) : nullptr;
}

const TavrinQuadCache& TavrinMesh::KeepQuad(int32_t x, int32_t y, bool right, bool down,
                                            TavrinMeshAccessData& access) const {
    FillQuad(x, y, right, down, access.material.materialId, access.quad, access.quad);
    return access.quad;
}

void TavrinMesh::FillQuad(int32_t x, int32_t y, bool right, bool down,
                          const tavrin::TavrinMaterialID& material, TavrinQuadCache& quad,
                          const TavrinQuadCache& before) const {
    const TavrinGlimmetSampleData* column[2];
    if (before.LeftOf(this, x, y, down, material)) {
        quad.TakeLeftColumn(before);
    } else {
        ColumnSamples(x, y, 0, down, material, column);
        quad.samples[0] = column[0], quad.samples[1] = column[1];
        quad.painted = 0, quad.lastPainted = nullptr;
        quad.KeepPaintOf(0), quad.KeepPaintOf(1);
    }
    column[0] = column[1] = nullptr;
    if (right) ColumnSamples(x, y, 1, down, material, column);
    quad.samples[2] = column[0], quad.samples[3] = column[1];
    quad.KeepPaintOf(2), quad.KeepPaintOf(3);
    quad.mesh = this, quad.x = x, quad.y = y, quad.right = right, quad.down = down, quad.material = material;
}

// Each painted sample added at its bilinear weight, in order.
const TavrinGlimmetSampleData* TavrinQuadCache::BlendSample(float fu, float fv,
                                                            TavrinGlimmetSampleData& blend) const {
    const float weights[4] = {(1 - fu) * (1 - fv), (1 - fu) * fv, fu * (1 - fv), fu * fv};
    tavrin::WeightedSums sums;
    float total = 0.0f;
    const TavrinGlimmetSampleData* last = nullptr;
    for (int i = 0; i < 4; ++i) {
        if ((painted & (1u << i)) == 0) continue;
        sums.Add(*samples[i], weights[i]);
        total += weights[i], last = samples[i];
    }
    if (total == 0.0f) return nullptr;
    // The sum of the samples above, with the last one's identity. The strength is not divided: it fades
    // where neighbours are missing or unpainted.
    sums.Into(blend);
    tavrin::TakeSampleIdentity(blend, *last);
    tavrin::MultSample(blend, 1.0f / total);
    blend.strength = sums.strength;
    return &blend;
}

const TavrinGlimmetSampleData* TavrinMesh::GetTopLevelSample(float u, float v, float distance,
                                                             TavrinMeshAccessData& access) const {
    if (!InsideMap(u, v)) return nullptr;
    TavrinGlimmetSampleData blend;
    const TavrinGlimmetSampleData* top = TopLevelSample(u, v, access, blend);
    if (top != &blend) return top;
    blend.distance = distance;
    return access.dispenserHolder->NewSample(&blend);
}

bool TavrinMesh::GetLevelSample(int32_t level, double x, double y, const tavrin::TavrinMaterialID& material,
                                MinimalSampleData& out) const {
    if (level < 1 || level > int32_t(m_glueMaps.levels.size())) return false;
    return m_glueMaps.levels[std::size_t(level - 1)]->GetSubpixel(float(x), float(y), material, out);
}

void TavrinMesh::GetSample(float u, float v, float distance, float scale,
                           TavrinMeshAccessData& access) const {
    if (m_liveLayerPaint) return GetSampleFromLiveLayer(u, v, distance, scale, access);
    // An empty mesh's map holds no position: this test leaves it too.
    if (!InsideMap(u, v)) return;
    if (!(scale >= 1.0f) && LevelCount() != 0) return GetSampleBetweenLevels(u, v, distance, scale, access);
    // Each read apart: this test, at every rendered pixel, then sets up no room that only one of them needs.
    if (access.sink != nullptr) return SinkTopLevelSample(u, v, distance, access, *access.sink);
    ProduceTopLevelSample(u, v, distance, access);
}

void TavrinMesh::ProduceTopLevelSample(float u, float v, float distance, TavrinMeshAccessData& access) const {
    TavrinGlimmetSampleData blend;
    const TavrinGlimmetSampleData* top = TopLevelSample(u, v, access, blend);
    if (top != nullptr) ProduceSample(access, *top, &top->red, top->strength, distance);
}

void TavrinMesh::GetSampleBetweenLevels(float u, float v, float distance, float scale,
                                        TavrinMeshAccessData& access) const {
    const int32_t levels = LevelCount();
    const double cellsPerPixel = 1.0 / double(scale);
    int32_t k = 1;
    if (cellsPerPixel >= 2.0) {
        while (k <= levels) {
            ++k;
            if (cellsPerPixel < std::ldexp(1.0, k)) break;
        }
    }
    TavrinGlimmetSampleData blend;
    const double lo = std::ldexp(1.0, k - 1), hi = std::ldexp(1.0, k);
    const double t = hi - lo > cellsPerPixel - lo ? (cellsPerPixel - lo) / (hi - lo) : 1.0;
    const TavrinGlimmetSampleData* top = k == 1 ? TopLevelSample(u, v, access, blend) : nullptr;
    if (k == 1 && t == 0.0 && top != nullptr)
        return ProduceSample(access, *top, &top->red, top->strength, distance);

    // The produced sample is the top-level one (else the mesh's first) with the levels' colour and strength.
    const TavrinGlimmetSampleData& model = top != nullptr ? *top : *m_samples[0];
    const tavrin::TavrinMaterialID& material = access.material.materialId;
    MinimalSampleData paint;
    if (t == 0.0 || k > levels) {
        if (!GetLevelSample(k - 1, u / lo, v / lo, material, paint)) return;
    } else {
        MinimalSampleData finer, coarser;
        bool hasFiner = false;
        if (k == 1) {
            if (top != nullptr)
                finer.red = top->red, finer.green = top->green, finer.blue = top->blue,
                finer.alpha = top->alpha, finer.strength = top->strength, hasFiner = true;
        } else {
            hasFiner = GetLevelSample(k - 1, u / lo - 0.5, v / lo - 0.5, material, finer);
        }
        const bool hasCoarser =
            GetLevelSample(k, (u / lo) * 0.5 - 0.5, (v / lo) * 0.5 - 0.5, material, coarser);
        float weight = 0.0f;
        if (hasFiner && finer.strength != 0.0f)
            tavrin::SumMinimalSamples(paint, finer, float(1.0 - t)), weight += float(1.0 - t);
        if (hasCoarser && coarser.strength != 0.0f)
            tavrin::SumMinimalSamples(paint, coarser, float(t)), weight += float(t);
        if (weight == 0.0f) return;
        const float strength = paint.strength;
        tavrin::MultMinimalSample(paint, 1.0f / weight);
        paint.strength = strength;
    }
    ProduceSample(access, model, &paint.red, paint.strength, distance);
}

void TavrinMesh::GetSampleFromLiveLayer(float u, float v, float distance, float scale,
                                        TavrinMeshAccessData& access) const {
    const OX_GenericImageBuffer& image = access.liveLayer;
    if (image.Width() == 0 || m_samples.empty()) return;
    const float x = (float(m_firstColumn) + u) * access.liveScaleX;
    const float y = (float(m_firstRow) + v) * access.liveScaleY;
    PF_PixelFloat pixel{};
    const float ratio = scale / access.liveScaleX;
    if (ratio >= 1.0f) {
        image.GetSubpixel(x, y, pixel);
    } else {
        // GetSurface's pixel i covers [i, i + 1), GetSubpixel's centre lies at i: the square centred on
        // the same point as the bilinear read starts half a pixel further on.
        const float side = 1.0f / ratio;
        image.GetSurface(x + 0.5f - side / 2, y + 0.5f - side / 2, side, side, pixel);
    }
    const float colour[4] = {pixel.red, pixel.green, pixel.blue, pixel.alpha};
    ProduceSample(access, *m_samples[0], colour, m_samples[0]->strength, distance);
}

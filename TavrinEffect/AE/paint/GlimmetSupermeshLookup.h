// Stage 1's lookup through a supermesh: each sample the lookup produces at a pixel is composited into the
// pixel's record at once, so that no sample is built in the dispenser and read back from a list.
#pragma once

#include "GlimmetStages.h"
#include "glimmet/TavrinSupermesh.h"

namespace tavrin {

/// Hands each produced sample to one pixel's composite.
class CompositingSink final : public TavrinSampleSink {
  public:
    explicit CompositingSink(GlimmetPixelComposite& pixel) : m_pixel(pixel) {}
    void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength,
              float distance) override {
        m_pixel.Add(model.operation, colour, strength, distance);
    }

  private:
    GlimmetPixelComposite& m_pixel;
};

/// The access record's sink for one lookup, taken away again on every path.
class SinkScope {
  public:
    SinkScope(TavrinMeshAccessData& access, TavrinSampleSink& sink) : m_access(access) {
        access.sink = &sink;
    }
    ~SinkScope() { m_access.sink = nullptr; }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

  private:
    TavrinMeshAccessData& m_access;
};

/// The lookup of one stage-1 pixel: the query's point, radius and material into the access record, and the
/// samples found there composited into the pixel.
inline void LookUpGlimmetPixel(const TavrinSupermesh& supermesh, TavrinMeshAccessData& access,
                               const GlimmetQuery& query, GlimmetPixelComposite& pixel) {
    access.x = query.u, access.y = query.v, access.z = query.w;
    access.searchRadius = query.radius;
    access.material.materialId = query.material, access.material.idAlpha = query.idAlpha;
    CompositingSink sink(pixel);
    const SinkScope scope(access, sink);
    supermesh.ProduceSamples(access);
}

}  // namespace tavrin

// Stage 1's lookup through a supermesh: each sample the lookup produces at a pixel is composited into the
// pixel's record at once, so that no sample is built in the dispenser and read back from a list.
#pragma once

#include <bit>
#include <cstdint>

#include "GlimmetDrawFour.h"
#include "GlimmetStages.h"
#include "glimmet/TavrinSupermesh.h"

namespace tavrin {

/// The lookups of one stage-1 row: each query's point and radius (and, with an ID pass, its object) into the
/// access record, and the samples found there composited into the query's pixel. What holds for the whole
/// row is set once, not at every pixel: the access record's sink, which stays set until the row's lookup
/// ends, and, without an ID pass, the object (none), which no query of such a row names.
class GlimmetRowLookup {
  public:
    /// `objects`: the row has an ID pass, so that its queries may name objects.
    GlimmetRowLookup(const TavrinSupermesh& supermesh, TavrinMeshAccessData& access, bool objects)
        : m_supermesh(supermesh), m_access(access), m_objects(objects) {
        access.sink = &m_sink;
        if (!objects) access.material = {};
    }
    ~GlimmetRowLookup() { m_access.sink = nullptr; }
    GlimmetRowLookup(const GlimmetRowLookup&) = delete;
    GlimmetRowLookup& operator=(const GlimmetRowLookup&) = delete;

    void operator()(const GlimmetQuery& query, GlimmetPixelComposite& pixel) {
        m_access.x = query.u, m_access.y = query.v, m_access.z = query.w;
        m_access.searchRadius = query.radius;
        if (m_objects)
            m_access.material.materialId = query.material, m_access.material.idAlpha = query.idAlpha;
        m_sink.pixel = &pixel;
        // The sink's type is known here: its Take is called straight, not through the interface.
        m_supermesh.ProduceSamples(m_access, m_sink);
    }
    /// The lookups of four queries of the row, each pixel's samples composited as operator() composites
    /// them. Four at once where the four name one object (or the row none); else one by one.
    void Four(const GlimmetQuery* queries, GlimmetPixelComposite (&pixels)[4]) {
        if (m_objects) {
            if (!OneObject(queries)) {
                for (int lane = 0; lane < 4; ++lane) (*this)(queries[lane], pixels[lane]);
                return;
            }
            m_access.material.materialId = queries[0].material,
            m_access.material.idAlpha = queries[0].idAlpha;
        }
        TavrinFourPoints points;
        for (int lane = 0; lane < 4; ++lane) {
            const GlimmetQuery& query = queries[lane];
            points.x[lane] = query.u, points.y[lane] = query.v, points.z[lane] = query.w;
            points.searchRadius[lane] = query.radius;
            m_sink.lanes[lane] = &pixels[lane];
        }
        m_supermesh.ProduceSamplesFour(m_access, points, m_sink);
    }

  private:
    /// The four queries name the very same object (bit for bit, its ID alpha too), so that one record's
    /// object serves them all.
    static bool OneObject(const GlimmetQuery* queries) {
        const auto same = [](const GlimmetQuery& a, const GlimmetQuery& b) {
            return a.material.flag == b.material.flag && SameBits(a.material.red, b.material.red) &&
                   SameBits(a.material.green, b.material.green) &&
                   SameBits(a.material.blue, b.material.blue) && SameBits(a.idAlpha, b.idAlpha);
        };
        return same(queries[0], queries[1]) && same(queries[0], queries[2]) && same(queries[0], queries[3]);
    }
    static bool SameBits(float a, float b) {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    }

    /// Hands each produced sample to the composite of the pixel looked up: straight from the full-resolution
    /// read, through the interface from any other.
    class CompositingSink final : public TavrinSampleSink {
      public:
        void Take(const TavrinGlimmetSampleData& model, const float colour[4], float strength,
                  float distance) override {
            pixel->Add(model.operation, colour, strength, distance);
        }
        /// Four full-resolution reads, one a lane: drawn in vector lanes where all four draw, else lane by
        /// lane.
        void TakeFour(const TavrinFourReads& reads) {
            if (!DrawFour(reads, lanes)) TakeReadsLaneByLane(reads, *this);
        }
        /// The pixel of lane `lane` of a lookup of four takes the next samples.
        void Lane(int lane) { pixel = lanes[lane]; }
        GlimmetPixelComposite* pixel = nullptr;
        GlimmetPixelComposite* lanes[4] = {};
    };

    const TavrinSupermesh& m_supermesh;
    TavrinMeshAccessData& m_access;
    const bool m_objects;
    CompositingSink m_sink;
};

}  // namespace tavrin

// The glimmet render's working memory kept by an instance between its renders: a 1080p frame's pixel
// records and its float stage image (the second intermediate image: stage 1 writes its rows there itself)
// are 99 MB, and mapping that afresh on every render costs about as much as the stages themselves. A render
// takes the kept set when it is large enough and gives it back when it ends, failed or not; each stage writes
// all it hands to the next, so no render sees another's leftovers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "GlimmetStages.h"
#include "ae/AE_Effect.h"
#include "foundation/OX_HostImageBuffer.h"

/// Room for the stages of frames up to `Capacity()` pixels: the records and a float image in plain host
/// memory, locked while the set lives.
class GlimmetScratch {
  public:
    GlimmetScratch(SPBasicSuite* basic, A_long width, A_long height);
    GlimmetScratch(const GlimmetScratch&) = delete;
    GlimmetScratch& operator=(const GlimmetScratch&) = delete;

    /// Whether the host gave the image.
    bool Usable() const { return m_second.Data() != nullptr; }
    int64_t Capacity() const { return m_capacity; }
    /// The records of a frame of `width` pixels a row, row by row (at least Capacity() of them).
    tavrin::GlimmetPixelRecord* Records() { return m_records.data(); }
    /// The result bits of a frame of width x height pixels, GlimmetResultWords(width) words a row, row by
    /// row: room made as the size needs it.
    uint64_t* Results(A_long width, A_long height) {
        m_results.resize(size_t(tavrin::GlimmetResultWords(width)) * size_t(height));
        return m_results.data();
    }
    /// The stage image seen as width x height with packed rows; the size must fit the capacity.
    PF_LayerDef Second(A_long width, A_long height) const { return View(m_second, width, height); }

  private:
    static PF_LayerDef View(const OX_HostImageBuffer& image, A_long width, A_long height);

    int64_t m_capacity;
    std::vector<tavrin::GlimmetPixelRecord> m_records;
    std::vector<uint64_t> m_results;
    OX_HostImageBuffer m_second;
};

/// The one set an instance keeps; renders that run at once each take their own. Thread-safe.
class GlimmetScratchCache {
  public:
    /// The kept set when it holds width x height pixels; else a new one (check Usable), and a kept set
    /// too small is freed.
    std::unique_ptr<GlimmetScratch> Take(SPBasicSuite* basic, A_long width, A_long height);
    /// Keeps the larger of `scratch` and the set already kept; the other is freed.
    void Keep(std::unique_ptr<GlimmetScratch> scratch) noexcept;
    /// The pixels the kept set holds (0: none kept).
    int64_t KeptPixels();

  private:
    std::mutex m_mutex;
    std::unique_ptr<GlimmetScratch> m_kept;
};

/*
 * Hands out reusable scratch space sized to a pixel count: each scratch holds one record per pixel
 * and a 32-bit host world. The cache keeps at most one scratch, which Take moves out under the
 * mutex so two callers never share it, and Keep stores back the larger of the returned and kept
 * ones.
 */
#include "shell/GlimmetScratch.h"

#include <utility>

GlimmetScratch::GlimmetScratch(SPBasicSuite* basic, A_long width, A_long height)
    : m_capacity(int64_t(width) * int64_t(height)),
      m_records(size_t(m_capacity)),
      m_second(basic, width, height, AEGP_WorldType_32, true) {}

// Row bytes are set for tightly packed float pixels of the given width, whatever the image's own
// row bytes are.
PF_LayerDef GlimmetScratch::View(const OX_HostImageBuffer& image, A_long width, A_long height) {
    PF_LayerDef view = image.Image();
    view.width = width, view.height = height;
    view.rowbytes = width * A_long(sizeof(PF_PixelFloat));
    return view;
}

std::unique_ptr<GlimmetScratch> GlimmetScratchCache::Take(SPBasicSuite* basic, A_long width, A_long height) {
    std::unique_ptr<GlimmetScratch> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        kept = std::move(m_kept);
    }
    // Compared in 64 bits: a kept 3840x2160 scratch (8,294,400 pixels) serves a 1920x1080 request,
    // while a smaller kept one is freed and replaced.
    if (kept && kept->Capacity() >= int64_t(width) * int64_t(height)) return kept;
    kept.reset();
    return std::make_unique<GlimmetScratch>(basic, width, height);
}

void GlimmetScratchCache::Keep(std::unique_ptr<GlimmetScratch> scratch) noexcept {
    if (!scratch || !scratch->Usable()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // After the swap the smaller scratch sits in the parameter and is freed when the call ends.
    if (!m_kept || m_kept->Capacity() < scratch->Capacity()) std::swap(scratch, m_kept);
}

int64_t GlimmetScratchCache::KeptPixels() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept ? m_kept->Capacity() : 0;
}

// The 2D transform renderer: draws a source view into a destination view through a 3x3 matrix, row by row,
// compositing with an opacity ("over") or erasing. Float pixels only (PF_PixelFloat, straight colour).
// Every row writes only its own destination row, so any driver gives the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/HostTypes.h"
#include "foundation/OX_GenericImageBuffer.h"
#include "foundation/OX_Mipmap.h"
#include "foundation/RowDriver.h"

enum OX_Transform2DMode : std::int32_t {
    kTransform2DComposite = 1,
    kTransform2DErase = 2,
};

/// One rendering job.
struct Transform2DInfo {
    const OX_GenericImageBuffer* source = nullptr;
    OX_GenericImageBuffer* destination = nullptr;
    /// Destination rectangle; right and bottom are exclusive. Parts outside the destination are skipped.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    /// Multiplies every sample's alpha.
    float opacity = 1.0f;
    /// kTransform2DComposite or kTransform2DErase; other values draw nothing.
    std::int32_t mode = kTransform2DComposite;
    /// Forward mapping from source to destination pixels (row vectors on the left); rendering replaces it
    /// by its inverse, so a job is rendered once.
    PF_FloatMatrix matrix{};
    /// Optional mipmap of the source, sampled when mipmapScale is not 0.
    const OX_Mipmap* mipmap = nullptr;
    float mipmapScale = 0.0f;
    /// 0: one sample per pixel; k >= 1: 2^k x 2^k samples (k is capped at kMaxSupersampling).
    std::int32_t supersampling = 0;
};

inline constexpr std::int32_t kMaxSupersampling = 8;

/// Renders on a temporary set of threads; returns when all rows are done. False, with nothing drawn, when
/// the job cannot be drawn: a view missing or not of float pixels, or a singular matrix (left as it was).
bool OX_RenderTransform2D(Transform2DInfo& job);
/// Renders through a row driver (the library's worker pool, the host's iteration); same checks and result.
bool OX_RenderTransform2D(Transform2DInfo& job, const RowDriver& rows);
/// Renders all rows in order on the calling thread; same checks and result.
bool OX_RenderTransform2DSingleThread(Transform2DInfo& job);

/// Checks a job and replaces its matrix by the inverse; false when it cannot be drawn (see above). The line
/// functions below expect a job prepared this way.
bool PrepareTransform2D(Transform2DInfo& job);
/// Draws destination row top + line of a prepared job (job is a Transform2DInfo*); returns 0. The host's
/// iteration callback form.
int Transform2DLine(void* job, int threadIndex, int line, int lineCount);
/// The same without a result: the worker pool's task form.
void Transform2DLineRaw(void* job, int threadIndex, int line, int lineCount);
/// Maps destination position (x, y) through the inverse matrix and samples the source there (through the
/// mipmap when scale is not 0); alpha 0 when the position lies outside the source.
void Transform2DPixel(const OX_GenericImageBuffer& source, double x, double y, const PF_FloatMatrix& inverse,
                      const OX_Mipmap* mipmap, float scale, PF_PixelFloat& out);

/// Sets the job's rectangle to the destination pixels that the source can reach through the job's forward
/// matrix (the whole footprint, rotated or not), clipped to the destination. Call before rendering.
/// False when nothing can be reached.
bool Transform2DCoverRect(Transform2DInfo& job);

/// Porter and Duff's "over" written for straight colour: a sample of alpha s over a destination of alpha d
/// gives alpha s + d (1 - s) and colour (sample s + dest d (1 - s)) / that alpha.
inline void CompositeOverStraight(PF_PixelFloat& dest, const PF_PixelFloat& sample, float s) {
    const float d = dest.alpha;
    if (d == 0.0f) {
        dest = {s, sample.red, sample.green, sample.blue};
        return;
    }
    const float alpha = 1.0f - (1.0f - d) * (1.0f - s);
    const float t = alpha != 0.0f ? s / alpha : 1.0f;
    // Each colour channel c becomes dest c (1 - t) + sample c t. All four lanes are mixed at once, each
    // rounded as a channel alone would be, and the alpha lane then takes the alpha: every painted glimmet
    // pixel mixes here, and one vector mix costs fewer instructions than three scalar ones.
    using Lanes = float __attribute__((vector_size(16)));
    static_assert(sizeof(Lanes) == sizeof(PF_PixelFloat));
    Lanes mixed, from;
    std::memcpy(&mixed, &dest, sizeof mixed);
    std::memcpy(&from, &sample, sizeof from);
    mixed = mixed * (1.0f - t) + from * t;
    mixed[0] = alpha;
    std::memcpy(&dest, &mixed, sizeof dest);
}

/// Erase: the destination's alpha is scaled by 1 - s; its colour stays.
inline void EraseStraight(PF_PixelFloat& dest, float s) {
    if (dest.alpha != 0.0f) dest.alpha *= 1.0f - s;
}

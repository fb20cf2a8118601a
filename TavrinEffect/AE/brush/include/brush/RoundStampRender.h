// The fast lane of the stamping pass: a plain round parametric tip composited "over" into the stroke raster
// without sampling the stamp image. The tip's alpha is computed per destination pixel from its distance to
// the tip's centre (the same linear falloff the stamp image holds, evaluated exactly instead of through
// bilinear samples), row by row over the span the ellipse covers, four or sixteen pixels at a time.
#pragma once

#include <cstdint>

#include "foundation/HostTypes.h"
#include "foundation/OX_Matrix.h"

/// A round tip of uniform colour as the stamp maker made it (stamp-pixel units).
struct RoundTip {
    float radius = 0;       ///< outer radius R of the tip in the stamp
    float innerRadius = 0;  ///< hardness radius: full alpha up to here
    /// Centre of the tip in stamp pixels: the stamp image puts it on the integer pixel (W / 2, H / 2).
    float centreX = 0, centreY = 0;
    PF_PixelFloat colour{};  ///< alpha is the fill's alpha
};

/// One round stamp: stamp-to-destination placement as the generic renderer gets it.
struct RoundStampJob {
    PF_PixelFloat* pixels = nullptr;  ///< destination, straight float ARGB
    std::int32_t rowPixels = 0, width = 0, height = 0;
    /// Destination rectangle (right and bottom exclusive), already clipped to the destination.
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    /// Destination pixel to tip coordinates (relative to the tip's centre): u = x a + y c + e, v = x b + y d
    /// + f.
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    /// Where the falloff ends (alpha 0) and its slope: alpha = min((radius - distance) x slope, 1). The ramp
    /// is at least one pixel of either image wide, so a hard tip keeps an antialiased edge.
    float radius = 0;
    float radiusSquared = 0;
    float slope = 0;
    PF_PixelFloat colour{};
    float opacity = 1;
};

/// Builds the job from the forward stamp-to-destination matrix; false when the matrix is singular or
/// projective (the generic renderer takes those) or nothing of the tip lands in the destination.
bool PrepareRoundStamp(const RoundTip& tip, const OX_Matrix3x3& forward, float opacity, PF_PixelFloat* pixels,
                       std::int32_t rowPixels, std::int32_t width, std::int32_t height, RoundStampJob& job);
/// The builds of the row kernel: four pixels at a time (any CPU), sixteen with AVX2 (two batches of eight)
/// or with AVX-512 (F, VL, BW, DQ) (x86-64 builds only), or the widest this CPU runs. Every build gives the
/// same bytes.
enum class RoundStampBuild { kWidest, kFour, kAvx2, kAvx512 };
/// Whether this CPU runs that build (kWidest and kFour: every CPU).
bool RoundStampBuildRuns(RoundStampBuild build);
/// Draws destination rows [top, bottom) of a prepared job: only the pixels inside the tip change. A build
/// this CPU does not run draws as kFour. Rows are independent: any split of them gives the same bytes.
void DrawRoundStampRows(const RoundStampJob& job, std::int32_t top, std::int32_t bottom,
                        RoundStampBuild build = RoundStampBuild::kWidest);

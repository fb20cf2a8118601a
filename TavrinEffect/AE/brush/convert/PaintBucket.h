// The bucket fill: a region grown from the clicked pixel over pixels whose paint alpha in a rendered image
// of the frame lies below the tolerance, so that the fill stops at strokes. PaintBucket writes the region
// into fill samples, PaintBucketPreview into a preview image. Pure: plain buffers, no host.
#pragma once

#include <cstdint>
#include <vector>

#include "FramePaintGrid.h"
#include "TavrinSamples.h"
#include "foundation/ClusterizerStackless2D.h"

namespace tavrin {

/// An image as the bucket reads or writes it: pixels alpha, red, green, blue (8-bit, 16-bit 0..32768
/// or float), `depth` 1, 2 or 3.
struct BucketImage {
    void* data = nullptr;
    int64_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
};

/// The fill colour: straight floats, red, green, blue, alpha.
struct BucketColor {
    float red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const BucketColor&) const = default;
};

/// What one fill or preview works on. The grids of `grid` are those of the new fill entity (the bucket
/// links new samples into its cells) and of the frame paint (read only: the frame samples the fill covers
/// are listed, never edited, so that stored paint is left as it is).
struct BucketFillContext {
    BucketImage test;     ///< the rendered paint; its alpha decides what joins
    BucketImage preview;  ///< the preview's output (preview only)
    FramePaintGridInfo* grid = nullptr;
    /// width x height new samples, row y from y x width, and one counter per row (fill only).
    TavrinFillSampleData* newSamples = nullptr;
    int32_t* rowCounts = nullptr;
    float tolerance = 0;  ///< "Fill Tolerance" / 100
    BucketColor color;
    bool hasFramePaint = false;
    /// Places of the frame samples under the fill whose unpaint and restore coverage the caller clears in
    /// its own copy of the frame paint.
    std::vector<int64_t> coveredFramePlaces;
};

/// The alpha of the test image at (x, y) as 0..1: 8-bit / 255, 16-bit / 32768, float as is; 0 for any
/// other depth.
float BucketTestValue(const BucketImage& image, int32_t x, int32_t y);

/// Joins when the test value is below the tolerance, or is 0 with a tolerance of 0.
bool BucketJoins(float testValue, float tolerance);

/// The fill's region grower over the test image's size, processing while growing.
class PaintBucket : public ClusterizerStackless2D {
  public:
    explicit PaintBucket(BucketFillContext& context);

  protected:
    bool CheckPixelJoinable(int x, int y, ClausterGroup* group) override;
    void ProcessPixel(int x, int y, ClusterizerBit* cell) override;
    /// Zeroed memory, on huge pages where they can be had: a frame-sized grid (32 bytes a pixel) is
    /// then neither walked through to clear it nor faulted in 4 KB at a time, and a small region
    /// touches only its own part of it. Freed by the base's `free`.
    void* AllocateMem(std::size_t size) override;

    BucketFillContext& m_context;
};

/// The preview: the same region written into the preview image.
class PaintBucketPreview : public PaintBucket {
  public:
    using PaintBucket::PaintBucket;

  protected:
    void ProcessPixel(int x, int y, ClusterizerBit* cell) override;
};

/// Writes (alpha, red, green, blue) into pixel (x, y) of the image at its depth: 8-bit values x 255 and
/// 16-bit values x 32768, truncated; floats as they are.
void WriteBucketPixel(const BucketImage& image, int32_t x, int32_t y, const float argb[4]);

}  // namespace tavrin

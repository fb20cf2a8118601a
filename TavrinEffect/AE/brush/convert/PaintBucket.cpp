/*
 * Reads and writes bucket images at their three depths and supplies the region grower's callbacks.
 * CheckPixelJoinable compares the test alpha with the tolerance. ProcessPixel either links a fill
 * sample into the new entity's grid, listing the frame samples it covers, or paints the preview
 * pixel.
 */
#include "PaintBucket.h"

#include "foundation/OX_HugePages.h"

namespace tavrin {

namespace {

constexpr float kInverse255f = 1.0f / 255.0f;
constexpr float kInverse32768f = 1.0f / 32768.0f;

template <class Channel>
Channel* PixelAt(const BucketImage& image, int32_t x, int32_t y) {
    // Byte offset of the row, then four channels of Channel per pixel; channel 0 is alpha, so
    // dereferencing reads alpha. Depth 2, x = 3: 12 uint16 values, 24 bytes into the row.
    return reinterpret_cast<Channel*>(static_cast<uint8_t*>(image.data) + image.rowBytes * y) +
           4 * int64_t(x);
}

}  // namespace

float BucketTestValue(const BucketImage& image, int32_t x, int32_t y) {
    switch (image.depth) {
        case 1:
            return float(*PixelAt<uint8_t>(image, x, y)) * kInverse255f;
        case 2:
            return float(*PixelAt<uint16_t>(image, x, y)) * kInverse32768f;
        case 3:
            return *PixelAt<float>(image, x, y);
        default:
            return 0.0f;
    }
}

bool BucketJoins(float testValue, float tolerance) {
    // With tolerance 0 only an alpha of exactly 0 joins. With 0.5, an alpha of 0.49 joins but 0.5
    // does not.
    return testValue < tolerance || (tolerance == 0.0f && testValue == 0.0f);
}

void WriteBucketPixel(const BucketImage& image, int32_t x, int32_t y, const float argb[4]) {
    for (int c = 0; c < 4; ++c) {
        if (image.depth == 1) PixelAt<uint8_t>(image, x, y)[c] = uint8_t(argb[c] * 255.0f);
        if (image.depth == 2) PixelAt<uint16_t>(image, x, y)[c] = uint16_t(argb[c] * 32768.0f);
        if (image.depth == 3) PixelAt<float>(image, x, y)[c] = argb[c];
    }
}

PaintBucket::PaintBucket(BucketFillContext& context)
    : ClusterizerStackless2D(context.test.width, context.test.height, true), m_context(context) {
    SetAllocatedMemCleared(true);
}

void* PaintBucket::AllocateMem(std::size_t size) {
    return OXAllocateZeroedBlock(size);
}

bool PaintBucket::CheckPixelJoinable(int x, int y, ClausterGroup*) {
    return BucketJoins(BucketTestValue(m_context.test, x, y), m_context.tolerance);
}

void PaintBucket::ProcessPixel(int x, int y, ClusterizerBit*) {
    BucketFillContext& c = m_context;
    FramePaintGridInfo& grid = *c.grid;
    const int64_t place = GetGridPlaceByCoordinates(x, y, grid);
    // Places outside the grid's range are grown through but get no sample.
    if (!grid.Contains(place)) return;
    const int64_t cell = place - grid.basePlace;
    if (c.hasFramePaint && grid.framePaintGrid != nullptr && grid.framePaintGrid[cell] != nullptr)
        c.coveredFramePlaces.push_back(place);
    auto* sample = const_cast<TavrinFillSampleData*>(grid.fillGrid[cell]);
    if (sample == nullptr) {
        // Row y's samples fill its own block (from y x width) in the order they are processed;
        // rowCounts[y] ends as their count.
        sample = c.newSamples + int64_t(y) * c.test.width + c.rowCounts[y]++;
        grid.fillGrid[cell] = sample;
        sample->x = int16_t(x);
        sample->y = int16_t(y);
    }
    // A sample already in the cell is recoloured, not duplicated. Test alpha 0.3 gives weight 0.7.
    sample->weight = 1.0f - BucketTestValue(c.test, x, y);
    sample->red = c.color.red;
    sample->green = c.color.green;
    sample->blue = c.color.blue;
    sample->alpha = c.color.alpha;
}

void PaintBucketPreview::ProcessPixel(int x, int y, ClusterizerBit*) {
    const BucketFillContext& c = m_context;
    // Preview alpha is the fill alpha times that same weight.
    const float argb[4] = {(1.0f - BucketTestValue(c.test, x, y)) * c.color.alpha, c.color.red, c.color.green,
                           c.color.blue};
    WriteBucketPixel(c.preview, x, y, argb);
}

}  // namespace tavrin

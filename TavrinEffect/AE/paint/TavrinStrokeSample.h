// The stroke sample: one converted pixel of the stroke raster, held in the render data's stroke and glue
// grids while a stroke is open. The brush engine writes them; the stroke preview reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

/// One converted stroke pixel. Colour straight, floats 0..1.
struct TavrinSampleBasicData {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float weight = 0.0f;  ///< 1.0 for brush paint
    int16_t x = 0;
    int16_t y = 0;
    float alpha = 0.0f;     ///< coverage of the paint
    int32_t operation = 0;  ///< draw operation of the stroke
};
static_assert(sizeof(TavrinSampleBasicData) == 28);
static_assert(offsetof(TavrinSampleBasicData, x) == 16);
static_assert(offsetof(TavrinSampleBasicData, alpha) == 20);
static_assert(offsetof(TavrinSampleBasicData, operation) == 24);

/// The stroke samples a render previews, as the stroke conversion left them: one cell per grid place
/// from basePlace (end exclusive), null where the stroke left nothing. A view: valid while the lock that
/// guards the conversion is held.
struct PreviewSampleGrid {
    const TavrinSampleBasicData* const* cells = nullptr;
    int64_t basePlace = 0;
    int64_t endPlace = 0;

    bool Empty() const { return cells == nullptr; }
    const TavrinSampleBasicData* At(int64_t place) const {
        return cells != nullptr && place >= basePlace && place < endPlace ? cells[place - basePlace]
                                                                          : nullptr;
    }
};

/// The draw operations of "Draw Operation" and of the samples' operation field.
enum TavrinDrawOperation : int32_t {
    kDrawOpDraw = 1,
    kDrawOpErase = 2,
    kDrawOpRestore = 3,
    kDrawOpUnPaint = 4,
    kDrawOpExpand = 5,
    kDrawOpContract = 6,
    kDrawOpStitch = 7,
    kDrawOpFill = 8,
    kDrawOpVideoFrame = 9,
};

}  // namespace tavrin

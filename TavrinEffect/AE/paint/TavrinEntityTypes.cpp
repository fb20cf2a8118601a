#include "TavrinEntityTypes.h"

#include <array>

#include "TavrinSamples.h"

namespace tavrin {
namespace {

constexpr int32_t kBrushPixelSize = 16;  // four floats: alpha, red, green, blue

// Raster paint: header flag at 4, width, height and count at 8, 12 and 16, samples from 20.
constexpr PayloadLayout RasterLayout(int32_t sampleSize) {
    return {4, 8, 12, 16, 20, sampleSize};
}

constexpr std::array<TavrinEntityKindInfo, 4> kKinds = {{
    {kTavrinFramePaint, ".tqf", FourCharCode("TQF_"), RasterLayout(sizeof(TavrinFrameSampleData))},
    {kTavrinFillPaint, ".tqp", FourCharCode("TQP_"), RasterLayout(sizeof(TavrinFillSampleData))},
    {kTavrinGlimmetPaint,
     ".tqg",
     FourCharCode("TQG_"),
     {4, kNoField, kNoField, 8, 12, int32_t(sizeof(TavrinGlimmetSampleData))}},
    {kTavrinBrush, ".tqb", FourCharCode("TQB_"), {kNoField, 4, 8, kNoField, 12, kBrushPixelSize}},
}};

}  // namespace

std::span<const TavrinEntityKindInfo> TavrinEntityKinds() {
    return kKinds;
}

const TavrinEntityKindInfo* FindEntityKind(int32_t kind) {
    for (const TavrinEntityKindInfo& row : kKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

std::optional<TavrinEntityTypes> EntityKindFromExtension(std::string_view extension) {
    for (const TavrinEntityKindInfo& row : kKinds) {
        if (row.extension == extension) return row.kind;
    }
    return std::nullopt;
}

}  // namespace tavrin

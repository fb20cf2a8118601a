/*
 * Describes the four kinds of stored paint in one constant table, each row giving the file
 * extension, the file-type code and the payload layout, and answers lookups by kind value or by
 * extension with linear scans over that table.
 */
#include "TavrinEntityTypes.h"

#include <array>
#include <cstddef>

#include "PaintPayloadHeaders.h"
#include "TavrinSamples.h"

namespace tavrin {
namespace {

// Every offset comes from the header structs, so the table and the structs cannot drift apart.
template <class Sample>
constexpr PayloadLayout RasterLayout() {
    using H = TavrinRasterPayloadHeader;
    // Frame and fill paint share this layout and differ only in element size, taken from their
    // sample type.
    return {int32_t(offsetof(H, headerFlag)),  int32_t(offsetof(H, width)), int32_t(offsetof(H, height)),
            int32_t(offsetof(H, sampleCount)), int32_t(sizeof(H)),          int32_t(sizeof(Sample))};
}

constexpr PayloadLayout GlimmetLayout() {
    using H = TavrinGlimmetPayloadHeader;
    // Glimmet payloads carry no width or height, so those offsets are kNoField.
    return {int32_t(offsetof(H, headerFlag)),  kNoField,           kNoField,
            int32_t(offsetof(H, sampleCount)), int32_t(sizeof(H)), int32_t(sizeof(TavrinGlimmetSampleData))};
}

constexpr PayloadLayout BrushLayout() {
    using H = TavrinBrushPayloadHeader;
    // Brush payloads have neither a header flag nor a count field; the count is width times
    // height.
    return {kNoField, int32_t(offsetof(H, width)), int32_t(offsetof(H, height)),
            kNoField, int32_t(sizeof(H)),          int32_t(sizeof(TavrinBrushPixel))};
}

// Rows stay in kind value order, 1 to 4, as TavrinEntityKinds promises its callers.
constexpr std::array<TavrinEntityKindInfo, 4> kKinds = {{
    {kTavrinFramePaint, ".tqf", FourCharCode("TQF_"), RasterLayout<TavrinFrameSampleData>()},
    {kTavrinFillPaint, ".tqp", FourCharCode("TQP_"), RasterLayout<TavrinFillSampleData>()},
    {kTavrinGlimmetPaint, ".tqg", FourCharCode("TQG_"), GlimmetLayout()},
    {kTavrinBrush, ".tqb", FourCharCode("TQB_"), BrushLayout()},
}};

}  // namespace

std::span<const TavrinEntityKindInfo> TavrinEntityKinds() {
    return kKinds;
}

// Points into the static table, so the pointer stays valid for the program's life.
const TavrinEntityKindInfo* FindEntityKind(int32_t kind) {
    for (const TavrinEntityKindInfo& row : kKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

std::optional<TavrinEntityTypes> EntityKindFromExtension(std::string_view extension) {
    // Exact, case-sensitive match that includes the dot: ".TQF" or "tqf" finds no kind.
    for (const TavrinEntityKindInfo& row : kKinds) {
        if (row.extension == extension) return row.kind;
    }
    return std::nullopt;
}

}  // namespace tavrin

// The brush parameters a brush remembers: one record per brush identifier, kept in the instance's
// gallery and saved with the project in the flattened sequence data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "BrushValues.h"

namespace tavrin {

/// `source` of a record made from a brush file chosen in the panel.
inline constexpr int32_t kBrushSourceFile = 1;
/// `kind` of a new record, and of the records the brush makers create for texture brushes.
inline constexpr int32_t kBrushKindDefault = 1;
inline constexpr int32_t kBrushKindTexture = 2;

/// The brush parameters of one brush. A plain value: copied as a whole, name included.
/// Default-constructed it is a new record: `uid` 0, `source` 0, `kind` 1, the defaults of the
/// brush value table in all three blocks and an empty name.
struct BrushParams {
    uint64_t uid = 0;
    int32_t source = 0;
    int32_t kind = kBrushKindDefault;
    /// One block per tool family, indexed by `BrushSlot` (the render data's `brushBlockIndex`).
    std::array<BrushBlock, kBrushSlotCount> blocks{};
    std::string name;

    bool operator==(const BrushParams&) const = default;
};

}  // namespace tavrin

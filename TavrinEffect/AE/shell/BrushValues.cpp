#include "BrushValues.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

int32_t TruncateToInt32(double number) {
    if (std::isnan(number)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (number <= kMin) return std::numeric_limits<int32_t>::min();
    if (number >= kMax) return std::numeric_limits<int32_t>::max();
    return int32_t(number);  // truncates toward zero
}

}  // namespace

double GetBrushValue(const BrushBlock& block, BrushValue value) {
    const BrushValueRow& row = BrushValueRowOf(value);
    return row.type == BrushValueType::FLOAT ? double(block.*row.floatMember) : double(block.*row.intMember);
}

void SetBrushValue(BrushBlock& block, BrushValue value, double number) {
    const BrushValueRow& row = BrushValueRowOf(value);
    if (row.type == BrushValueType::FLOAT) {
        block.*row.floatMember = float(number);
    } else {
        block.*row.intMember = TruncateToInt32(number);
    }
}

uint32_t GetBrushWord(const BrushBlock& block, BrushValue value) {
    const BrushValueRow& row = BrushValueRowOf(value);
    return row.type == BrushValueType::FLOAT ? std::bit_cast<uint32_t>(block.*row.floatMember)
                                             : std::bit_cast<uint32_t>(block.*row.intMember);
}

void SetBrushWord(BrushBlock& block, BrushValue value, uint32_t word) {
    const BrushValueRow& row = BrushValueRowOf(value);
    if (row.type == BrushValueType::FLOAT) {
        block.*row.floatMember = std::bit_cast<float>(word);
    } else {
        block.*row.intMember = std::bit_cast<int32_t>(word);
    }
}

}  // namespace tavrin

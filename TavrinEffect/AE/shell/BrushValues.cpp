/*
 * Turns the text of a panel or converter JSON key into a number, and reads or writes a block's
 * values through the member pointers of their table row. The conversion chosen by
 * ConvertBrushKeyText is one of three: a lookup of dynamics words, a choice between tint words, or
 * a saturating atoi. The value calls pick the float or the int member by the row's type. The
 * Get/Set value pair converts numbers, while the Get/Set word pair copies the four bytes
 * unchanged. Both integer paths clamp through TruncateToInt32.
 */
#include "BrushValues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

namespace tavrin {

namespace {

// NaN gives 0, anything at or beyond a limit gives that limit, and everything else truncates
// toward zero: 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647. Both int32 limits are exact
// in a double, so the comparisons are exact.
int32_t TruncateToInt32(double number) {
    if (std::isnan(number)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (number <= kMin) return std::numeric_limits<int32_t>::min();
    if (number >= kMax) return std::numeric_limits<int32_t>::max();
    return int32_t(number);  // truncates toward zero
}

struct ControlWord {
    std::string_view word;
    int32_t item;  // 1-based item of the dynamics popup
};

// The panel's words for the dynamics popup "None|Pen Pressure|...|Fade Loop".
constexpr ControlWord kControlWords[] = {
    {"Pressure", 2}, {"Pen Pressure", 2},      {"Inverted Pressure", 3}, {"Inverted Pen Pressure", 3},
    {"Tilt", 4},     {"Pen Tilt", 4},          {"Inverted Tilt", 5},     {"Inverted Pen Tilt", 5},
    {"Velocity", 6}, {"Inverted Velocity", 7}, {"Direction", 8},         {"Inverted Direction", 9},
    {"Fade In", 10}, {"Fade Out", 11},         {"Fade Loop", 12},
};
// Item returned for any word not in kControlWords, the empty text included.
constexpr int32_t kControlNone = 1;

constexpr int32_t kTintBlack = 1;
constexpr int32_t kTintWhite = 2;
constexpr int32_t kTintAll = 3;
constexpr std::string_view kWordTintWhite = "Tint White";
constexpr std::string_view kWordTintAll = "Tint All";

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// C atoi without its undefined overflow: saturates at the int32 limits.
int32_t AtoiSaturating(std::string_view text) {
    // Skips C whitespace, takes at most one sign, then reads digits until the first non-digit. So
    // "12.7" gives 12, "+-5" gives 0, and a lone "-" gives 0.
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2^32, above the int32 range, keeps the int64 from overflowing however many
        // digits follow. "99999999999" therefore ends at INT32_MAX and its negative at INT32_MIN.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), int64_t(1) << 32);
    }
    return TruncateToInt32(double(negative ? -magnitude : magnitude));
}

int32_t ControlItem(std::string_view text) {
    for (const ControlWord& control : kControlWords) {
        // Exact, case-sensitive match with the first row winning. Both the short and the "Pen"
        // forms map to the same item, for example 2 for "Pressure" and "Pen Pressure".
        if (control.word == text) return control.item;
    }
    return kControlNone;
}

int32_t TintModeItem(std::string_view text) {
    // Empty text or "Tint All" gives 3, "Tint White" gives 2, and every other text, such as "tint
    // white", gives 1.
    if (text.empty() || text == kWordTintAll) return kTintAll;
    return text == kWordTintWhite ? kTintWhite : kTintBlack;
}

}  // namespace

int32_t ConvertBrushKeyText(BrushKeyConversion conversion, std::string_view text) {
    switch (conversion) {
        case BrushKeyConversion::CONTROL:
            return ControlItem(text);
        case BrushKeyConversion::TINT:
            return TintModeItem(text);
        // INT, and any value outside the three named ones, parses as a number.
        default:
            return AtoiSaturating(text);
    }
}

double GetBrushValue(const BrushBlock& block, BrushValue value) {
    const BrushValueRow& row = BrushValueRowOf(value);
    // The row's type chooses the member pointer to follow. Each row sets only the pointer that
    // matches its type and leaves the other null.
    return row.type == BrushValueType::FLOAT ? double(block.*row.floatMember) : double(block.*row.intMember);
}

void SetBrushValue(BrushBlock& block, BrushValue value, double number) {
    const BrushValueRow& row = BrushValueRowOf(value);
    if (row.type == BrushValueType::FLOAT) {
        block.*row.floatMember = float(number);
    } else {
        // Integer fields go through the same clamping and truncation as parsed text, so 7.9 stores
        // 7.
        block.*row.intMember = TruncateToInt32(number);
    }
}

uint32_t GetBrushWord(const BrushBlock& block, BrushValue value) {
    const BrushValueRow& row = BrushValueRowOf(value);
    // The bits are copied unchanged, as float 1.0 to 0x3F800000 or int -1 to 0xFFFFFFFF.
    return row.type == BrushValueType::FLOAT ? std::bit_cast<uint32_t>(block.*row.floatMember)
                                             : std::bit_cast<uint32_t>(block.*row.intMember);
}

void SetBrushWord(BrushBlock& block, BrushValue value, uint32_t word) {
    const BrushValueRow& row = BrushValueRowOf(value);
    if (row.type == BrushValueType::FLOAT) {
        // Reverses GetBrushWord bit for bit, so a word read and written back restores the field
        // exactly, NaN payloads included.
        block.*row.floatMember = std::bit_cast<float>(word);
    } else {
        block.*row.intMember = std::bit_cast<int32_t>(word);
    }
}

}  // namespace tavrin

#include "foundation/OX_NumberText.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int kGeneralDigits = 6;  // the precision "%g" takes by default
constexpr int kMostDecimals = 17;  // enough for every digit a double holds
// The longest fixed text of a finite double: sign, 309 digits, point, the decimals.
constexpr std::size_t kFixedTextRoom = 1 + 309 + 1 + kMostDecimals;

// std::to_chars never reads the locale.
std::string NumberText(double value, std::chars_format format, int precision) {
    char text[kFixedTextRoom];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, format, precision);
    return std::string(text, written.ptr);
}

}  // namespace

std::string OX_NumberText(double value) {
    return NumberText(value, std::chars_format::general, kGeneralDigits);
}

std::string OX_FixedNumberText(double value, int decimals) {
    return NumberText(value, std::chars_format::fixed, std::clamp(decimals, 0, kMostDecimals));
}

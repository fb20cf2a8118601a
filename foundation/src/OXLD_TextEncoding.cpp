#include "foundation/OXLD_TextEncoding.h"

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char ContinuationByte(char32_t codePoint, int shift) {
    return static_cast<char>(0x80 | ((codePoint >> shift) & 0x3F));
}

}  // namespace

int SingleWideCharToUTF8(char32_t codePoint, std::array<char, 4>& out) {
    out = {};
    if (codePoint > kMaxCodePoint) {
        codePoint = kReplacementCodePoint;
    }
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = ContinuationByte(codePoint, 0);
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = ContinuationByte(codePoint, 6);
        out[2] = ContinuationByte(codePoint, 0);
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = ContinuationByte(codePoint, 12);
    out[2] = ContinuationByte(codePoint, 6);
    out[3] = ContinuationByte(codePoint, 0);
    return 4;
}

void AppendUTF8(char32_t codePoint, std::string& out) {
    std::array<char, 4> bytes;
    const int count = SingleWideCharToUTF8(codePoint, bytes);
    out.append(bytes.data(), static_cast<size_t>(count));
}

std::string OX_UTF16ToUTF8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t codePoint = unit;
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            codePoint = kReplacementCodePoint;
        }
        AppendUTF8(codePoint, out);
    }
    return out;
}

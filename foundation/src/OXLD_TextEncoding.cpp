/*
 * Converts text between UTF-16 and UTF-8 one code point at a time, passing through UTF-32 values.
 * Invalid input never stops a conversion. Lone surrogates, bad lead bytes, truncated or overlong
 * sequences and values above the Unicode maximum each become kReplacementCodePoint, and decoding
 * carries on from the next unit or byte.
 */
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

// Fills out from its first byte and returns a count of 1 to 4, chosen by the code point's range;
// e.g. U+00E9 is below 0x800, so it gives 0xC3 0xA9 and returns 2.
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
    // Each UTF-16 unit yields at least one byte, so the input length is a lower bound for the
    // output.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t codePoint = unit;
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then
            // skips the low unit.
            codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            codePoint = kReplacementCodePoint;
        }
        AppendUTF8(codePoint, out);
    }
    return out;
}

namespace {

// The length of the sequence a lead byte opens (0 for a byte that cannot lead) and the smallest code
// point that length may carry (shorter forms are overlong).
struct Utf8Lead {
    int length;
    char32_t minimum;
    // The lead byte's payload bits, which become the top bits of the code point.
    char32_t bits;
};

Utf8Lead LeadOf(unsigned char byte) {
    if (byte < 0x80) return {1, 0, byte};
    if ((byte & 0xE0) == 0xC0) return {2, 0x80, char32_t(byte & 0x1F)};
    if ((byte & 0xF0) == 0xE0) return {3, 0x800, char32_t(byte & 0x0F)};
    if ((byte & 0xF8) == 0xF0) return {4, 0x10000, char32_t(byte & 0x07)};
    return {0, 0, 0};
}

// Decodes one code point at text[i]; advances i past what was consumed (at least one byte).
char32_t DecodeUTF8(std::string_view text, size_t& i) {
    const Utf8Lead lead = LeadOf(static_cast<unsigned char>(text[i]));
    if (lead.length == 0) {
        ++i;
        return kReplacementCodePoint;
    }
    char32_t codePoint = lead.bits;
    for (int k = 1; k < lead.length; ++k) {
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            // Consumes the lead and the good continuation bytes seen so far, so the byte that
            // broke the sequence is decoded afresh as the next lead.
            i += static_cast<size_t>(k);
            return kReplacementCodePoint;
        }
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += static_cast<size_t>(lead.length);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Overlong forms are caught only after decoding: C0 80 yields 0, which is below the two-byte
    // minimum of 0x80.
    if (codePoint < lead.minimum || codePoint > kMaxCodePoint || surrogate) return kReplacementCodePoint;
    return codePoint;
}

}  // namespace

std::u16string OX_UTF8ToUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t codePoint = DecodeUTF8(text, i);
        // Code points above 0xFFFF are split into a surrogate pair; a decode never yields more
        // units than the bytes it consumed, so the output never outgrows the reserve.
        if (codePoint >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
    }
    return out;
}

// Counts units up to the terminating zero; a null pointer gives an empty view.
std::u16string_view OX_UTF16View(const char16_t* units) {
    if (units == nullptr) return {};
    size_t length = 0;
    while (units[length] != 0) ++length;
    return {units, length};
}

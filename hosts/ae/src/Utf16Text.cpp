/*
 * Converts text between UTF-8 and UTF-16. ToUtf16 decodes one code point at a time with
 * NextCodePoint, which turns bad, overlong, surrogate or out-of-range sequences into U+FFFD, and
 * splits code points above U+FFFF into surrogate pairs. ToUtf8 joins a high surrogate with a
 * following low one, replaces any lone surrogate with U+FFFD, and encodes through AppendUtf8.
 * Utf16View measures a zero-terminated buffer.
 */
#include "aehost/Utf16Text.h"

namespace aehost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from text[i]; i moves past what was read (at least one byte).
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // extra is the count of continuation bytes; a continuation byte (10xxxxxx) or a byte of 0xF8
    // and above as lead gives -1.
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // Advancing before any check means even an invalid lead consumes a byte, so the loop in
    // ToUtf16 always moves forward.
    ++i;
    if (extra < 0) return kReplacement;
    // 0x3F >> extra keeps the lead's payload bits: 0x1F for two-byte, 0x0F for three-byte, 0x07
    // for four-byte sequences.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k, ++i) {
        // The return comes before ++i, so i stays on the offending byte and it is decoded again as
        // the next lead.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, e.g. C0 80 decodes to 0, below the two-byte minimum 0x80.
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    const int extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static constexpr char32_t kLeadBits[] = {0, 0xC0, 0xE0, 0xF0};
    // Example: U+20AC has extra 2, giving lead 0xE0 | 0x02 = 0xE2, then 0x82 and 0xAC.
    out += static_cast<char>(kLeadBits[extra] | (code >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t code = NextCodePoint(utf8, i);
        if (code >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Reverses ToUtf16's split; ++i consumes the low surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        AppendUtf8(code, out);
    }
    return out;
}

std::u16string_view Utf16View(const char16_t* units) {
    // A null pointer gives an empty view.
    if (units == nullptr) return {};
    std::size_t length = 0;
    while (units[length] != 0) ++length;
    return {units, length};
}

}  // namespace aehost

#include "dbk/BufferNames.h"

#include <algorithm>

#include "dbk/text/CaseFold.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace dbk {

namespace {

// One decoded character: its code point (or -1 for a malformed byte) and its length in bytes.
struct Decoded {
    int32_t code = -1;
    size_t length = 1;
};

Decoded DecodeUtf8(const String& s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, 1};
    size_t n = lead >= 0xf0 && lead < 0xf8 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return {};
    int32_t code = lead & (0x3f >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xc0) != 0x80) return {};
        code = (code << 6) | (cont & 0x3f);
    }
    // Overlong forms and surrogates are not characters.
    static constexpr int32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
    return {code, n};
}

#ifdef _WIN32
// Letter classes come from the system's Unicode tables; characters past U+FFFF go as surrogate pairs.
bool IsUnicodeLetter(int32_t code) {
    wchar_t units[2] = {wchar_t(code), 0};
    int count = 1;
    if (code >= 0x10000) {
        units[0] = wchar_t(0xd800 + ((code - 0x10000) >> 10));
        units[1] = wchar_t(0xdc00 + ((code - 0x10000) & 0x3ff));
        count = 2;
    }
    WORD types[2] = {0, 0};
    return GetStringTypeW(CT_CTYPE1, units, count, types) && (types[0] & C1_ALPHA) != 0;
}
#else
// Letter classes come from a UTF-8 locale, whatever locale the host process runs in.
bool IsUnicodeLetter(int32_t code) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8 != locale_t(0) && iswalpha_l(wint_t(code), utf8);
}
#endif

bool IsAllowed(int32_t code) {
    if (code < 0) return false;
    if (code < 128)
        return code == ' ' || code == '_' || code == '-' || (code >= '0' && code <= '9') ||
               (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    return IsUnicodeLetter(code);
}

}  // namespace

bool ValidateBufferName(const String& name) {
    for (size_t i = 0; i < name.size();) {
        const Decoded d = DecodeUtf8(name, i);
        if (!IsAllowed(d.code)) return false;
        i += d.length;
    }
    return true;
}

String CleanBufferName(const String& name) {
    String out;
    for (size_t i = 0; i < name.size();) {
        const Decoded d = DecodeUtf8(name, i);
        out += IsAllowed(d.code) ? name.substr(i, d.length) : String("_");
        i += d.length;
    }
    return out;
}

namespace {

void AppendUtf8(String& out, int32_t code) {
    if (code < 0x80) {
        out += char(code);
        return;
    }
    const int n = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static constexpr unsigned char kLead[] = {0, 0, 0xc0, 0xe0, 0xf0};
    out += char(kLead[n] | (code >> (6 * (n - 1))));
    for (int k = n - 2; k >= 0; --k) out += char(0x80 | ((code >> (6 * k)) & 0x3f));
}

// Pass names become file names, and names that differ only in case name one file where the file system
// ignores case (Windows, macOS): every letter is compared by its Unicode simple case folding ("Ä" as
// "ä", "Σ" as "σ"). A malformed byte stays as it is.
String FileNameKey(const String& name) {
    String key;
    for (size_t i = 0; i < name.size();) {
        const Decoded d = DecodeUtf8(name, i);
        if (d.code < 0)
            key += name[i];
        else
            AppendUtf8(key, SimpleCaseFold(d.code));
        i += d.length;
    }
    return key;
}

}  // namespace

// A suffixed name can be another buffer's own name, so the suffix is added until the name is free.
std::vector<String> DistinctPassNames(const std::vector<ListViewEntry>& entries) {
    std::vector<String> names, keys;
    for (const ListViewEntry& e : entries) {
        String name = CleanBufferName(e.name);
        // Appended in two steps: GCC 12 takes `"_" + std::to_string(...)` for an overlapping copy.
        while (std::find(keys.begin(), keys.end(), FileNameKey(name)) != keys.end()) {
            name += '_';
            name += std::to_string(e.id);
        }
        names.push_back(name);
        keys.push_back(FileNameKey(name));
    }
    return names;
}

bool ClashesWithBuffer(const String& name, const ListViewData& list, Int32 exceptId) {
    const String cleaned = CleanBufferName(name);
    for (const ListViewEntry& e : list.entries)
        if (e.id != exceptId && CleanBufferName(e.name) == cleaned) return true;
    return false;
}

}  // namespace dbk

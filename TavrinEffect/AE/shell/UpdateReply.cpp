/*
 * Extracts a version number from the update service's reply by narrowing one string view in steps:
 * past "downloads", then past the key, then to the text before the next "}", then between
 * version":" and the next quote. The text is then split at its dots and each field is read as a
 * number. It also builds the proxy text.
 */
#include "UpdateReply.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tavrin {

namespace {

constexpr std::string_view kDownloadsMark = "downloads";
constexpr std::string_view kVersionMark = "version\":\"";

// The text from the first occurrence of `mark` on; false when there is none.
bool From(std::string_view& text, std::string_view mark) {
    const size_t at = text.find(mark);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at);
    return true;
}

// Dots that are leading, trailing or doubled give no field: "2..10." yields "2" and "10", and
// empty text yields none.
std::vector<std::string> DotFields(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = std::min(text.find('.', start), text.size());
        if (dot > start) fields.emplace_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return fields;
}

// C atoi, held to the int32 range: a reply's digits are outside input.
int32_t FieldNumber(const std::string& field) {
    // Leading non-digits read as 0 and trailing text is ignored, so "3beta" gives 3. Values past
    // the int32 range are clamped to its bounds.
    const long long number = std::strtoll(field.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(number, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool ReadVersionReply(std::string_view reply, std::string_view key, VersionInfo& version) {
    std::string_view text = reply;
    if (!From(text, kDownloadsMark) || !From(text, key)) return false;
    // With no "}" the find returns npos and the whole rest is kept.
    text = text.substr(0, text.find('}'));
    if (!From(text, kVersionMark)) return false;
    text.remove_prefix(kVersionMark.size());
    text = text.substr(0, text.find('"'));
    const std::vector<std::string> fields = DotFields(text);
    int32_t* targets[] = {&version.major, &version.minor, &version.patch};
    // Fewer than three fields leave the remaining members of version as they were.
    for (size_t i = 0; i < fields.size() && i < 3; ++i) *targets[i] = FieldNumber(fields[i]);
    return true;
}

std::string ProxyText(int enabled, std::string_view host, int port) {
    // A zero or negative flag, or an empty host, gives empty text. The port is used as given.
    if (enabled <= 0 || host.empty()) return {};
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace tavrin

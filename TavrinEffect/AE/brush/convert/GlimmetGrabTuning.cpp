#include "GlimmetGrabTuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavrin {
namespace {

// Wider areas cost (2r)^2 cells per sample and say nothing more about a radius.
constexpr int32_t kMaxScanRadius = 64;

// The text right after the first occurrence of the key (as the other preferences are found), white space
// skipped; empty when the key is absent.
std::string_view ValueTextAfter(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = text.substr(at + key.size());
    while (!rest.empty() &&
           (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' || rest.front() == '\n'))
        rest.remove_prefix(1);
    return rest;
}

// from_chars does not take the leading '+' that the file's readers have always accepted.
std::string_view WithoutPlus(std::string_view text) {
    return !text.empty() && text.front() == '+' ? text.substr(1) : text;
}

void ReadScanRadius(std::string_view text, std::string_view key, int32_t& value) {
    const std::string_view rest = WithoutPlus(ValueTextAfter(text, key));
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed);
    if (error == std::errc() && end != rest.data() && parsed >= 0 && parsed <= kMaxScanRadius) value = parsed;
}

void ReadFactor(std::string_view text, std::string_view key, float& value) {
    const std::string_view rest = WithoutPlus(ValueTextAfter(text, key));
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed);
    if (error == std::errc() && end != rest.data() && std::isfinite(parsed) && parsed >= 0.0f) value = parsed;
}

}  // namespace

GlimmetGrabTuning ParseGlimmetGrabTuning(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), kGlimmetGrabTuningReadLimit));
    GlimmetGrabTuning tuning;
    ReadScanRadius(text, kTuneOverreachScanRadius, tuning.overreachScanRadius);
    ReadFactor(text, kTuneOverreachMinToMaxRatio, tuning.overreachMinToMaxRatio);
    ReadFactor(text, kTuneOverreachSecondToMaxRatio, tuning.overreachSecondToMaxRatio);
    ReadScanRadius(text, kTuneMfdScanRadius, tuning.mfdScanRadius);
    ReadFactor(text, kTuneMfdLimitFactor, tuning.mfdLimitFactor);
    ReadFactor(text, kTuneRadiusMultiplier, tuning.radiusMultiplier);
    return tuning;
}

}  // namespace tavrin

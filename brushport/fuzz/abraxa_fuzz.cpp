// Fuzz target of the brush-file reader: any bytes must give a defined result, no output on failure,
// and tips whose pixel count matches their size.

#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "abraxa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<abraxa::brush> tips;
    std::vector<abraxa::SettingsList> settings;
    int version = 0;
    std::ostringstream log;
    // The tint option is taken from the first byte so that both pixel paths run.
    const std::string options = size > 0 && (data[0] & 1) ? "-i" : "";
    int result = abraxa::LoadAbrBytes({data, size}, "fuzz.abr", options, tips, settings, version, log);
    const bool defined =
        result == abraxa::kAbrOk || result == abraxa::kAbrUnsupported || result == abraxa::kAbrCorrupted;
    if (!defined || (result != abraxa::kAbrOk && (!tips.empty() || !settings.empty()))) std::abort();
    for (const auto& tip : tips)
        if (tip.pixels.size() != static_cast<size_t>(tip.width) * static_cast<size_t>(tip.height) * 4)
            std::abort();
    return 0;
}

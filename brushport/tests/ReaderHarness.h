#pragma once
// Runs the reader over bytes in memory and keeps everything it gave back.

#include <sstream>
#include <string>
#include <vector>

#include "AbrFixtureWriter.h"
#include "abraxa.h"

namespace abrtest {

struct ReadResult {
    int result = 0;
    int version = 0;
    std::vector<abraxa::brush> tips;
    std::vector<abraxa::SettingsList> settings;
    std::string log;
};

inline ReadResult Read(const Bytes& bytes, const std::string& options = "") {
    ReadResult r;
    std::ostringstream log;
    r.result = abraxa::LoadAbrBytes(bytes, "t.abr", options, r.tips, r.settings, r.version, log);
    r.log = log.str();
    return r;
}

/// The alpha channel of a tip's pixels.
inline Bytes Alpha(const abraxa::brush& tip) {
    Bytes alpha;
    for (size_t i = 3; i < tip.pixels.size(); i += 4) alpha.push_back(tip.pixels[i]);
    return alpha;
}

}  // namespace abrtest

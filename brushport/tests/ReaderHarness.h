#pragma once
// Runs the reader over bytes in memory and keeps everything it gave back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <thread>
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

inline constexpr auto kTimeLimit = std::chrono::seconds(20);

/// Reads on a second thread; a read that never ends fails the test and ends the program.
inline ReadResult ReadWithin(const Bytes& bytes, const std::string& options = "") {
    // The task owns copies: after a time-out the thread outlives this call.
    std::packaged_task<ReadResult()> task([bytes, options] { return Read(bytes, options); });
    auto done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(kTimeLimit) != std::future_status::ready) {
        ADD_FAILURE() << "the reader did not end";
        std::_Exit(1);
    }
    return done.get();
}

inline void ExpectDefined(const ReadResult& r) {
    EXPECT_TRUE(r.result == abraxa::kAbrOk || r.result == abraxa::kAbrUnsupported ||
                r.result == abraxa::kAbrCorrupted)
        << r.result;
    EXPECT_FALSE(r.log.empty());
    if (r.result != abraxa::kAbrOk) {
        EXPECT_TRUE(r.tips.empty());
        EXPECT_TRUE(r.settings.empty());
    }
    for (const auto& tip : r.tips)
        EXPECT_EQ(tip.pixels.size(), static_cast<size_t>(tip.width) * static_cast<size_t>(tip.height) * 4);
}

}  // namespace abrtest

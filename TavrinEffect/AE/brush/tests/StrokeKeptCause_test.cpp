/*
 * Checks the user-facing text for each cause that keeps or loses a stroke. For every listed cause,
 * StrokeKeptMessage(cause, lost) must return a distinct non-null text in both cases. Kept texts
 * must promise storage at the next press and lost texts must say the stroke is lost.
 */
#include "brush/StrokeKeptCause.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Only the causes listed here are checked by the loop below.
constexpr StrokeKeptCause kCauses[] = {
    StrokeKeptCause::kHostStopped,         StrokeKeptCause::kOutOfMemory,
    StrokeKeptCause::kHostError,           StrokeKeptCause::kGridOutOfMemory,
    StrokeKeptCause::kKeyframesUnreadable, StrokeKeptCause::kGlimmetGrabFailed,
};

// Each cause has its own words, kept and lost alike: the user can tell them apart.
TEST(StrokeKeptMessage, EachCauseHasItsOwnKeptAndLostWords) {
    std::set<std::string> messages;
    for (const StrokeKeptCause cause : kCauses) {
        SCOPED_TRACE(static_cast<int>(cause));
        const char* kept = StrokeKeptMessage(cause, false);
        const char* lost = StrokeKeptMessage(cause, true);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(lost, nullptr);
        // All causes and both flags share one set, so any repeated text fails, including a kept
        // text equal to a lost one.
        EXPECT_TRUE(messages.insert(kept).second) << kept;
        EXPECT_TRUE(messages.insert(lost).second) << lost;
        EXPECT_NE(std::string(kept).find("stored again at your next press"), std::string::npos) << kept;
        EXPECT_NE(std::string(lost).find("the stroke is lost"), std::string::npos) << lost;
    }
}

// Pins three causes to their named message constants.
TEST(StrokeKeptMessage, TheCausesOfAFrameThatCannotBeHadSayWhatFailed) {
    EXPECT_STREQ(StrokeKeptMessage(StrokeKeptCause::kGridOutOfMemory, false),
                 kStrokeKeptGridOutOfMemoryMessage);
    EXPECT_STREQ(StrokeKeptMessage(StrokeKeptCause::kKeyframesUnreadable, true),
                 kStrokeLostKeyframesUnreadableMessage);
    EXPECT_STREQ(StrokeKeptMessage(StrokeKeptCause::kGlimmetGrabFailed, true),
                 kStrokeLostGlimmetGrabFailedMessage);
}

}  // namespace

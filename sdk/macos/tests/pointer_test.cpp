// The pointer stand-in: values a driver sets reach every reader of the session, and only that session.

#include "macos/Pointer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "SessionForTest.h"

namespace {

using macos::PointerLocation;

TEST(SystemPointer, StartsAtRestAndReportsWhatTheDriverSets) {
    SessionForTest session;
    const auto& pointer = macos::SystemPointer();
    EXPECT_EQ(pointer.PressedMouseButtons(), 0u);
    EXPECT_EQ(pointer.ModifierFlags(), 0u);
    macos::SetSystemPointerLocation({-12.5f, 640.25f});
    macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit | macos::kThirdButtonBit);
    macos::SetSystemModifierFlags(macos::kShiftKeyFlag | macos::kCommandKeyFlag);
    EXPECT_EQ(pointer.Location().x, -12.5f);
    EXPECT_EQ(pointer.Location().y, 640.25f);
    EXPECT_EQ(pointer.PressedMouseButtons(), macos::kPrimaryButtonBit | macos::kThirdButtonBit);
    EXPECT_EQ(pointer.ModifierFlags(), macos::kShiftKeyFlag | macos::kCommandKeyFlag);
}

// The headless host and the plug-in it loads keep separate copies of this library, and a driver may be
// another program: the state must live outside the process.
TEST(SystemPointer, AnotherProcessOfTheSessionSetsIt) {
    SessionForTest session;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        macos::SetSystemPointerLocation({3.0f, 4.0f});
        macos::SetSystemPressedMouseButtons(macos::kSecondaryButtonBit);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(macos::SystemPointer().Location().x, 3.0f);
    EXPECT_EQ(macos::SystemPointer().Location().y, 4.0f);
    EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), macos::kSecondaryButtonBit);
}

TEST(SystemPointer, SessionsDoNotShareIt) {
    {
        SessionForTest first;
        macos::SetSystemPressedMouseButtons(macos::kPrimaryButtonBit);
        ASSERT_EQ(macos::SystemPointer().PressedMouseButtons(), macos::kPrimaryButtonBit);
    }
    SessionForTest second;
    EXPECT_EQ(macos::SystemPointer().PressedMouseButtons(), 0u);
}

// A reader never sees the x of one location with the y of another.
TEST(PointerStandIn, LocationIsNeverTorn) {
    macos::PointerStandIn pointer;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) pointer.SetLocation({float(i), float(-i)});
        done = true;
    });
    int torn = 0;
    while (!done) {
        const PointerLocation location = pointer.Location();
        if (location.y != -location.x) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(pointer.Location().x, 19999.0f);
}

}  // namespace

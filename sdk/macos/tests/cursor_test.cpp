// The cursor stand-in: an image cursor set by any process of the session is what the desktop shows.

#include "macos/Cursor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SessionForTest.h"

namespace {

macos::ImageRef TwoPixels() {
    const std::uint8_t pixels[] = {255, 255, 128, 0, 0, 0, 0, 0};
    return macos::ImageCreateWithBitmap(pixels, 2, 1, 8);
}

// The host and the plug-in it loads keep separate copies of this library: the cursor must reach the host.
TEST(Cursor, AnImageCursorSetInAnotherProcessIsShownToTheSession) {
    SessionForTest session;
    EXPECT_EQ(macos::PublishedCursor(), nullptr) << "a fresh session shows no image cursor";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        macos::CursorSet(macos::CursorCreateWithImage(TwoPixels(), 1, 0));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const macos::CursorRef shown = macos::PublishedCursor();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->image, nullptr);
    EXPECT_EQ(shown->image->pixels, TwoPixels()->pixels);
    EXPECT_EQ(shown->hotX, 1);
    EXPECT_EQ(shown->hotY, 0);
    EXPECT_EQ(macos::CurrentCursor(), nullptr) << "this process set nothing itself";
    macos::CursorSet(macos::CrosshairCursor());
    EXPECT_EQ(macos::PublishedCursor(), nullptr) << "the crosshair hides the image";
}

}  // namespace

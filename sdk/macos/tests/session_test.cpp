// The user's runtime folder and session-scoped names.

#include "macos/Session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "SessionForTest.h"

namespace {

TEST(Session, ScopedNameCarriesTheTag) {
    SessionForTest session;
    // The tag is appended as it stands, with no separator.
    EXPECT_EQ(macos::SessionScopedName("name"), "name" + session.Tag());
}

// Guards a tag steering a path: only plain characters may reach socket and object names.
TEST(Session, TagWithPathCharactersIsRefused) {
    // A parent step, a slash and a space, then a 34-character tag of plain digits: refused, so the
    // tag's length is bounded too.
    for (const char* tag : {"../up", "a/b", "with space", "0123456789012345678901234567890123"}) {
        SCOPED_TRACE(tag);
        setenv(macos::kSessionTagVariable, tag, 1);
        EXPECT_THROW(macos::SessionScopedName("name"), std::invalid_argument);
    }
    unsetenv(macos::kSessionTagVariable);
    // With the variable unset, the name comes back unchanged.
    EXPECT_EQ(macos::SessionScopedName("name"), "name");
}

// Guards sockets placed where other users can reach them.
TEST(Session, RuntimeFolderMustBePrivate) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("daubrix-runtime-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The previous value is kept so the variable can be restored at the end.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    // With 0755 others can enter the folder, so UserRuntimeFolder must choose another; with 0700
    // it accepts this one.
    chmod(folder.c_str(), 0755);
    EXPECT_NE(macos::UserRuntimeFolder(), folder) << "a folder others can enter is not used";
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(macos::UserRuntimeFolder(), folder);
    struct stat info {};
    ASSERT_EQ(stat(macos::UserRuntimeFolder().c_str(), &info), 0);
    // Whatever folder is returned has no group or other permission bits.
    EXPECT_EQ(info.st_mode & 077, 0u);

    if (previous) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

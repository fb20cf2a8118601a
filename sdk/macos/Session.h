#pragma once
// The user's login session: where its private sockets live and how names are scoped to it.

#include <filesystem>
#include <string>
#include <string_view>

namespace macos {

/// Environment variable that scopes connection names, event monitors and shared-memory names to one
/// session of this machine. Unset (the normal case) means the user's single session, as on macOS;
/// tests set it so that parallel runs never meet.
inline constexpr const char* kSessionTagVariable = "DAUBRIX_MACOS_SESSION";

/// The private folder for this user's sockets and locks: $XDG_RUNTIME_DIR when it is a folder owned by
/// this user and closed to others, else /tmp/daubrix-<uid>, created with mode 0700. Throws
/// std::system_error when neither can be had (a folder that others can enter is never used).
std::filesystem::path UserRuntimeFolder();

/// `name` followed by the session tag. The tag may hold letters, digits, '_' and '-', up to 32
/// characters; any other tag throws std::invalid_argument rather than steer a path.
std::string SessionScopedName(std::string_view name);

}  // namespace macos

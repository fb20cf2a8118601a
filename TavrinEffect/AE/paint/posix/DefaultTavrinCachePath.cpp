// The default data folder on POSIX systems: a root chosen by the environment variable DAUBRIX_DATA_HOME,
// else the user's data folder ($XDG_DATA_HOME, else ~/.local/share), followed by "Daubrix/FrameCache".
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "DataFilePath.h"

namespace tavrin {
namespace {

constexpr char kDataRootVariable[] = "DAUBRIX_DATA_HOME";
constexpr char kUserDataVariable[] = "XDG_DATA_HOME";
constexpr char kUserDataUnderHome[] = ".local/share";
constexpr char kCacheFolderUnderRoot[] = "Daubrix/FrameCache";

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvironmentText("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

std::string DataRoot() {
    for (const char* variable : {kDataRootVariable, kUserDataVariable}) {
        std::string root = EnvironmentText(variable);
        if (!root.empty()) return root;
    }
    return JoinDataFilePath(HomeFolder(), kUserDataUnderHome);
}

}  // namespace

std::string DefaultTavrinCachePath() {
    const std::string folder = JoinDataFilePath(DataRoot(), kCacheFolderUnderRoot);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

}  // namespace tavrin

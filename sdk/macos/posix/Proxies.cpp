/*
 * Keeps proxy settings in a per-session text file in the user's runtime folder, one "key kind
 * value" line per setting. CopyProxies feeds each line to ReadLine, which drops lines it cannot
 * parse, so it returns nothing only when the file cannot be opened. SetProxies with no settings
 * removes the file. Otherwise it checks every key and text and builds all lines in memory first.
 * It then writes them to a process-named file beside the target and renames that file over it.
 */
#include "macos/Proxies.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "macos/Session.h"

namespace macos {

namespace {

constexpr char kNumberKind[] = "number";
constexpr char kTextKind[] = "text";

std::filesystem::path ProxiesFile() {
    return UserRuntimeFolder() / SessionScopedName("proxies");
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// "key kind value": the value is the rest of the line (a text may hold spaces).
bool ReadLine(const std::string& line, ProxySettings& settings) {
    const size_t keyEnd = line.find(' ');
    // A key end at 0 means an empty key, and npos means the line has no space at all. For example,
    // "host text a b" splits into key "host", kind "text" and text "a b".
    if (keyEnd == 0 || keyEnd == std::string::npos) return false;
    const size_t kindEnd = line.find(' ', keyEnd + 1);
    if (kindEnd == std::string::npos) return false;
    const std::string kind = line.substr(keyEnd + 1, kindEnd - keyEnd - 1);
    ProxySetting setting;
    setting.text = line.substr(kindEnd + 1);
    // A kind word other than these two still stores the setting: its text is kept and its kind is
    // left as ProxySetting sets it.
    if (kind == kNumberKind) {
        char* end = nullptr;
        errno = 0;
        setting.number = std::strtoll(setting.text.c_str(), &end, 10);
        // strtoll leaves end at the first character it did not parse, so "12x" fails. An empty
        // text yields 0 with nothing parsed and is checked apart. An out-of-range number sets
        // errno.
        if (setting.text.empty() || *end != '\0' || errno != 0) return false;
        setting.kind = ProxySetting::Kind::kNumber;
        setting.text.clear();
    } else if (kind == kTextKind) {
        setting.kind = ProxySetting::Kind::kText;
    }
    // A key repeated in the file keeps the setting from its later line.
    settings[line.substr(0, keyEnd)] = std::move(setting);
    return true;
}

std::string KindWord(ProxySetting::Kind kind) {
    if (kind == ProxySetting::Kind::kNumber) return kNumberKind;
    if (kind == ProxySetting::Kind::kText) return kTextKind;
    return "other";
}

}  // namespace

std::optional<ProxySettings> CopyProxies() {
    std::ifstream file(ProxiesFile());
    if (!file) return std::nullopt;
    ProxySettings settings;
    for (std::string line; std::getline(file, line);) ReadLine(line, settings);
    return settings;
}

bool SetProxies(const std::optional<ProxySettings>& settings) {
    const std::filesystem::path path = ProxiesFile();
    std::error_code error;
    if (!settings) {
        std::filesystem::remove(path, error);
        // Removing a file that does not exist sets no error, so clearing settings that were never
        // stored succeeds.
        return !error;
    }
    std::ostringstream text;
    for (const auto& [key, setting] : *settings) {
        // A space in a key, or a line break in a key or text, would split the line when it is read
        // back. The check runs before anything is written, so a rejected set leaves the stored
        // file as it was.
        if (key.empty() || key.find(' ') != std::string::npos || HasLineBreak(key) ||
            HasLineBreak(setting.text))
            return false;
        text << key << ' ' << KindWord(setting.kind) << ' '
             << (setting.kind == ProxySetting::Kind::kNumber ? std::to_string(setting.number) : setting.text)
             << '\n';
    }
    // Written aside and renamed into place: a reader sees the old settings or the new, never a part.
    const std::filesystem::path aside = path.string() + ".new" + std::to_string(getpid());
    {
        std::ofstream file(aside, std::ios::trunc);
        file << text.str();
        if (!file.flush()) return false;
    }
    std::filesystem::rename(aside, path, error);
    return !error;
}

}  // namespace macos

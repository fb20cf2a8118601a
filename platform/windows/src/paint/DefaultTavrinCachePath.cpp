// The default data folder on Windows: the folder that ALLUSERSPROFILE names (C:\ProgramData when it is
// not set), then "Daubrix" and "FrameCache" under it, each created when missing. Creation errors, an
// existing folder included, are not reported here: writing into the folder reports them.
#include <windows.h>

#include <string>

#include "DataFilePath.h"
#include "platform/OX_WideText.h"

namespace tavrin {
namespace {

constexpr wchar_t kRootVariable[] = L"ALLUSERSPROFILE";
constexpr char kRootWhenUnset[] = "C:\\ProgramData";
constexpr const char* kCacheFolders[] = {"Daubrix", "FrameCache"};

// The variable's value, read wide so that a profile folder outside the ANSI code page keeps its name;
// empty when it is not set (or changed between the two calls).
std::wstring EnvironmentText(const wchar_t* name) {
    const DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
    if (units == 0) return {};
    std::wstring value(units, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), units);
    if (written == 0 || written >= units) return {};
    value.resize(written);
    return value;
}

std::string CacheRoot() {
    const std::string root = WideToNarrow(EnvironmentText(kRootVariable));
    return root.empty() ? std::string(kRootWhenUnset) : root;
}

}  // namespace

std::string DefaultTavrinCachePath() {
    std::string folder = CacheRoot();
    for (const char* name : kCacheFolders) {
        folder = JoinDataFilePath(folder, name);
        CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
    }
    return folder;
}

}  // namespace tavrin

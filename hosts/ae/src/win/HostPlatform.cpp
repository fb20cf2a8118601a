#include "aehost/HostPlatform.h"

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/OX_WideText.h"

namespace aehost {

// _wputenv_s changes the C runtime's copy and the process block both, so a plug-in reading either sees it.
void SetHostEnvironment(const std::string& name, const std::string& value, bool replace) {
    const std::wstring wideName = Utf8ToWide(name);
    if (!replace && GetEnvironmentVariableW(wideName.c_str(), nullptr, 0) != 0) return;
    _wputenv_s(wideName.c_str(), Utf8ToWide(value).c_str());
    // An empty value removes the variable from the C runtime's copy; the process block keeps it set.
    SetEnvironmentVariableW(wideName.c_str(), Utf8ToWide(value).c_str());
}

void UnsetHostEnvironment(const std::string& name) {
    const std::wstring wideName = Utf8ToWide(name);
    _wputenv_s(wideName.c_str(), L"");
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
}

std::vector<std::string> HostArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(WideToNarrow(wide[i]));
    LocalFree(wide);
    return args;
}

std::string HostExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return WideToNarrow(path);
        }
        path.resize(path.size() * 2);
    }
}

long HostProcessId() {
    return long(GetCurrentProcessId());
}

bool HostStandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

std::uint64_t HostAvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::uint64_t(status.ullAvailPhys) : 0;
}

}  // namespace aehost

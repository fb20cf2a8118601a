// Both platforms hand the bytes to system(). Its result keeps the meaning the platform gives it: on POSIX
// (the macOS body) the raw wait status, the exit code times 256 for a normal exit; on Windows cmd.exe's
// return code, with the text read in the process's current code page. Only Windows has a wide path:
// UTF-8 converted to UTF-16 for _wsystem.
#include "SystemCommand.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <new>
#include <string>
#endif

namespace {

int RunBytes(const char* text) {
    if (std::system(nullptr) == 0) {
        return kCommandNotRun;
    }
    return std::system(text);
}

#ifdef _WIN32
// Measures first, then converts. Empty text gives an empty command; invalid UTF-8 becomes U+FFFD, as
// MultiByteToWideChar does without flags. Returns false when the conversion itself fails.
bool WideFromUtf8(const char* text, std::wstring& wide) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.assign(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length) != length) {
        return false;
    }
    wide.resize(static_cast<size_t>(length) - 1);  // drop the terminator that -1 counted
    return true;
}

int RunWide(const char* text) {
    if (_wsystem(nullptr) == 0) {
        return kCommandNotRun;
    }
    std::wstring command;
    try {
        if (!WideFromUtf8(text, command)) {
            return kCommandNotRun;
        }
    } catch (const std::bad_alloc&) {
        return kCommandNotRun;  // a command that cannot be built fails to start, like any other
    }
    return _wsystem(command.c_str());
}
#endif

}  // namespace

int RunSystemCommand(const char* text, CommandEncoding encoding) {
#ifdef _WIN32
    if (encoding == CommandEncoding::Wide) {
        return RunWide(text);
    }
#endif
    return RunBytes(text);
}

#include "foundation/OX_FileOpen.h"

#include <windows.h>

#include <string>

#include "platform/OX_WideText.h"

// A path or mode that is not valid UTF-8 converts to nothing, and nothing is opened or removed.
std::FILE* fopenUTF(const char* path, const char* mode) {
    const std::wstring widePath = Utf8ToWide(path);
    const std::wstring wideMode = Utf8ToWide(mode);
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool removeUTF(const char* path) {
    const std::wstring widePath = Utf8ToWide(path);
    return !widePath.empty() && DeleteFileW(widePath.c_str()) != 0;
}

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

// MoveFileEx with REPLACE_EXISTING replaces the target in one step on the same volume.
bool renameUTF(const char* from, const char* to) {
    const std::wstring wideFrom = Utf8ToWide(from);
    const std::wstring wideTo = Utf8ToWide(to);
    if (wideFrom.empty() || wideTo.empty()) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

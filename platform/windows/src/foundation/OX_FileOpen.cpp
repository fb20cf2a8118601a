#include "foundation/OX_FileOpen.h"

#include <windows.h>

#include <string>

namespace {
// Empty result for text that is not valid UTF-8 (or empty), so that no wrong file is opened.
std::wstring WideFromUtf8(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units - 1));
    return wide;
}
}  // namespace

std::FILE* fopenUTF(const char* path, const char* mode) {
    const std::wstring widePath = WideFromUtf8(path);
    const std::wstring wideMode = WideFromUtf8(mode);
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

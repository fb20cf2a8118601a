/*
 * Converts between UTF-16 and byte text with the Win32 conversion calls, each in two passes. The
 * first pass, with no buffer, learns the length, and the second writes into a string of exactly
 * that size.
 */
#include "WideText.h"

#include <windows.h>

#include <stdexcept>

std::string Utf8FromWide(const std::wstring& wide) {
    // Empty input returns early, because the API reports a zero length for it, which would be
    // taken as a failure below.
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) {
        throw std::runtime_error("UTF-16 text does not convert to UTF-8");
    }
    std::string text(static_cast<size_t>(length), '\0');
    // The second call writes exactly the length the first one measured into the presized string;
    // its result is not checked.
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

std::wstring WideFromBytes(const std::string& bytes, unsigned codePage) {
    if (bytes.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) {
        throw std::runtime_error("text does not convert from code page " + std::to_string(codePage));
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return wide;
}

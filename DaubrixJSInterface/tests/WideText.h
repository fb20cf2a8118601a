// Windows text conversions the tests need to name files the way cmd.exe names them.
#pragma once

#include <string>

/// UTF-16 to UTF-8.
std::string Utf8FromWide(const std::wstring& wide);

/// Bytes read in the given code page, as the narrow Windows calls read them.
std::wstring WideFromBytes(const std::string& bytes, unsigned codePage);
